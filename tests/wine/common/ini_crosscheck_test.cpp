#include <gtest/gtest.h>
#include <windows.h>

#include "common/ini.h"
#include "common/text.h"
#include "tests/wine/lib/wintest.h"

namespace {

std::wstring ToW(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring SystemRead(const std::filesystem::path& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buffer[1024] = {};
  GetPrivateProfileStringW(section, key, L"<default>", buffer, 1024, file.wstring().c_str());
  return buffer;
}

struct Lookup {
  const wchar_t* section;
  const wchar_t* key;
};

struct FileCase {
  const char* what;
  std::string bytes;
  std::vector<Lookup> lookups;
};

}  // namespace

TEST(IniCrossCheck, TextValuesAgreeWithTheSystem) {
  const std::vector<FileCase> cases = {
      {"blanks around names and values", "  [ sec ]  \r\n  key  =  value with blanks  \r\n\tTab\t=\tx\t\r\n",
       {{L"sec", L"key"}, {L"sec", L"tab"}, {L"sec", L"missing"}}},
      {"letter case", "[Operation]\r\nVALUE=1\r\n", {{L"operation", L"value"}, {L"OPERATION", L"Value"}}},
      {"repeated keys", "[a]\r\nk=first\r\nk=second\r\n", {{L"a", L"k"}}},
      {"repeated sections", "[a]\r\nk=first\r\n[b]\r\nx=1\r\n[a]\r\nk=second\r\nonly=later\r\n",
       {{L"a", L"k"}, {L"b", L"x"}}},
      {"empty values", "[a]\r\nempty=\r\nblank=   \r\n", {{L"a", L"empty"}, {L"a", L"blank"}}},
      {"comments", "; [a]\r\n;k=commented\r\n[a]\r\n;k=no\r\nk=yes\r\n", {{L"a", L"k"}}},
      {"no final line break", "[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\", {{L"paths", L"tsd"}}},
      {"lone LF and CR", "[a]\nx=1\ry=2\n", {{L"a", L"x"}, {L"a", L"y"}}},
      {"UTF-8 mark", "\xEF\xBB\xBF[a]\r\nname=\xD0\x98\xD0\xBC\xD1\x8F\r\n", {{L"a", L"name"}}},
      {"Cyrillic in the code page", "[\xD0\xE0\xE7\xE4\xE5\xEB]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n",
       {{L"Раздел", L"Ключ"}}},  // same letter case: Wine folds only Latin letters
      {"quoted values", "[a]\r\nd=\"  quoted  \"\r\ns='single'\r\nhalf=\"open\r\n", {{L"a", L"d"}, {L"a", L"s"}, {L"a", L"half"}}},
      {"equals sign in value", "[a]\r\nk=x=y\r\n", {{L"a", L"k"}}},
  };
  wintest::TempFolder folder(L"ini");
  for (const auto& c : cases) {
    const auto file = folder.path() / L"config.ini";
    wintest::WriteBytes(file, c.bytes);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.wstring().c_str());  // drop the system's cache
    common::IniFile ours(file);
    for (const auto& l : c.lookups) {
      const std::u16string section(l.section, l.section + wcslen(l.section));
      const std::u16string key(l.key, l.key + wcslen(l.key));
      EXPECT_EQ(ToW(ours.ReadString(section, key, u"<default>")), SystemRead(file, l.section, l.key))
          << c.what << ": [" << common::ToUtf8(section) << "] " << common::ToUtf8(key);
    }
  }
}

TEST(IniCrossCheck, WholeNumbersAreStricterThanTheSystemsDigitPrefix) {
  wintest::TempFolder folder(L"ini");
  const auto file = folder.path() / L"config.ini";
  wintest::WriteBytes(file, "[n]\r\nplain=42\r\nprefix=12abc\r\nneg=-3\r\n");
  common::IniFile ours(file);
  EXPECT_EQ(ours.ReadInteger(u"n", u"plain", 7), 42);
  EXPECT_EQ(GetPrivateProfileIntW(L"n", L"plain", 7, file.wstring().c_str()), 42u);
  EXPECT_EQ(ours.ReadInteger(u"n", u"neg", 7), -3);
  // The system reads the leading digits; a value that is not a whole number reads as the default.
  EXPECT_EQ(GetPrivateProfileIntW(L"n", L"prefix", 7, file.wstring().c_str()), 12u);
  EXPECT_EQ(ours.ReadInteger(u"n", u"prefix", 7), 7);
}

TEST(IniCrossCheck, WhatWeWriteTheSystemReadsBack) {
  wintest::TempFolder folder(L"ini");
  const auto file = folder.path() / L"config.ini";
  wintest::WriteBytes(file, "; shared settings\r\n[PortParams]\r\nPortNumber=3\r\n\r\n[operation]\r\nvalue=1\r\n");
  common::IniFile ours(file);
  ASSERT_TRUE(ours.WriteInteger(u"operation", u"value", 0));
  ASSERT_TRUE(ours.WriteString(u"paths", u"tsd", u"\\Program Files\\Терминал\\"));
  ASSERT_TRUE(ours.WriteInteger(u"PortParams", u"BaudRate", 115200));
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.wstring().c_str());
  EXPECT_EQ(SystemRead(file, L"operation", L"value"), L"0");
  EXPECT_EQ(SystemRead(file, L"paths", L"tsd"), L"\\Program Files\\Терминал\\");
  EXPECT_EQ(SystemRead(file, L"PortParams", L"PortNumber"), L"3");
  EXPECT_EQ(SystemRead(file, L"PortParams", L"BaudRate"), L"115200");
}
