#include "terminals/exchange/CommControlFailures.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

constexpr char16_t kNotInstalled[] =
    u"Не найден компонент связи с терминалом сбора данных (OseComm): он не установлен или не зарегистрирован в "
    u"системе. Установите программное обеспечение терминала и повторите.";

TEST(CommControlFailures, OnlyMissingRegistrationsOrFilesMeanNotInstalled) {
  const struct {
    std::uint32_t hresult;
    bool not_installed;
  } cases[] = {
      {0x80040154, true},   // class not registered
      {0x80040150, true},   // registry unreadable
      {0x800401F8, true},   // server DLL not found
      {0x8007007E, true},   // module not found
      {0x80070002, true},   // file not found
      {0x00000000, false},  // success without an object
      {0x80004005, false},  // unspecified failure
      {0x80004002, false},  // no such interface
      {0x80070005, false},  // access denied: installed, but refused
      {0x8007000E, false},  // out of memory
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeansNotInstalled(c.hresult), c.not_installed) << std::hex << c.hresult;
    const Error failure = CreationFailure(c.hresult);
    EXPECT_EQ(failure.Kind() == ErrorKind::ControlMissing, c.not_installed) << std::hex << c.hresult;
    const std::u16string text = failure.Text();
    if (c.not_installed)
      EXPECT_EQ(text, kNotInstalled) << std::hex << c.hresult;
    else
      EXPECT_EQ(text, u"Не удалось создать компонент связи с терминалом сбора данных (OseComm) (" +
                          HresultText(c.hresult) + u").")
          << std::hex << c.hresult;
  }
}

TEST(CommControlFailures, CodesShowAsEightUpperCaseHexDigits) {
  EXPECT_EQ(HresultText(0), u"0x00000000");
  EXPECT_EQ(HresultText(0x1A), u"0x0000001A");
  EXPECT_EQ(HresultText(0x80020009), u"0x80020009");
  EXPECT_EQ(HresultText(0xFFFFFFFF), u"0xFFFFFFFF");
}

TEST(CommControlFailures, CallsTellTheControlsOwnWordsOrTheCode) {
  EXPECT_EQ(CallFailure(u"StartProtocol", u"Порт занят", 0x80020009).Text(),
            u"Ошибка терминала сбора данных при вызове StartProtocol: Порт занят");
  EXPECT_EQ(CallFailure(u"StartProtocol", u"", 0x80020009).Text(),
            u"Ошибка терминала сбора данных при вызове StartProtocol (0x80020009).");
  EXPECT_EQ(MissingMethod(u"StopProtocol", 0x80020006).Text(),
            u"В установленной версии: компонент связи с терминалом сбора данных (OseComm) нет метода StopProtocol "
            u"(0x80020006).");
  EXPECT_EQ(EventConnectionFailure(0x80040200).Text(),
            u"Не удалось подключиться к событиям: компонент связи с терминалом сбора данных (OseComm) (0x80040200).");
}

}  // namespace
}  // namespace terminals
