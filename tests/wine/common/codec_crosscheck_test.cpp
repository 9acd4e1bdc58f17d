#include <gtest/gtest.h>
#include <windows.h>

#include "common/text.h"

TEST(CodecCrossCheck, SystemCodePageIsRussian) { EXPECT_EQ(GetACP(), 1251u); }

TEST(CodecCrossCheck, AllBytesDecodeAsTheSystemDoes) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t system = 0;
    ASSERT_EQ(MultiByteToWideChar(1251, 0, &byte, 1, &system, 1), 1) << b;
    EXPECT_EQ(common::DecodeAnsi(std::string(1, byte)), std::u16string(1, static_cast<char16_t>(system))) << b;
  }
}

TEST(CodecCrossCheck, AllCharactersOfTheCodePageEncodeAsTheSystemDoes) {
  for (int b = 0; b < 256; ++b) {
    const std::u16string ours = common::DecodeAnsi(std::string(1, static_cast<char>(b)));
    const wchar_t wc = static_cast<wchar_t>(ours[0]);
    char system = 0;
    ASSERT_EQ(WideCharToMultiByte(1251, 0, &wc, 1, &system, 1, nullptr, nullptr), 1) << b;
    EXPECT_EQ(common::EncodeAnsi(ours), std::string(1, system)) << b;
  }
}

TEST(CodecCrossCheck, MissingCharactersBecomeTheSystemsSubstitute) {
  for (wchar_t wc : {L'\u00E9', L'\u4E2D', L'\u0101', L'\u2603'}) {
    char system = 0;
    BOOL used_default = FALSE;
    ASSERT_EQ(WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &wc, 1, &system, 1, nullptr, &used_default), 1);
    EXPECT_TRUE(used_default);
    EXPECT_EQ(common::EncodeAnsi(std::u16string(1, static_cast<char16_t>(wc))), std::string(1, system));
  }
}
