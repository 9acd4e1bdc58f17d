#include "terminals/exchange/ExchangeLaunch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;
using namespace std::chrono_literals;

TEST(ExeRunning, ComparesTheFileNameWithLatinLettersInAnyCase) {
  struct Case {
    std::u16string executable, name;
    bool full_path, want;
  };
  const Case cases[] = {
      {u"C:\\1C\\Kestrel.exe", u"Kestrel.exe", false, true},
      {u"C:\\1C\\KESTREL.EXE", u"Kestrel.exe", false, true},
      {u"kestrel.exe", u"Kestrel.exe", false, true},
      {u"/opt/wine/kestrel.EXE", u"Kestrel.exe", false, true},
      {u"C:\\1C\\Kestrel.exe.bak", u"Kestrel.exe", false, false},
      {u"C:\\1C\\MyKestrel.exe", u"Kestrel.exe", false, false},
      {u"C:\\Kestrel.exe\\other.exe", u"Kestrel.exe", false, false},
      {u"C:\\1C\\Kestrel.exe", u"Kestrel.exe", true, false},
      {u"c:\\1c\\kestrel.exe", u"C:\\1C\\Kestrel.exe", true, true},
      {u"C:\\1С\\Kestrel.exe", u"C:\\1с\\Kestrel.exe", true, false},  // Cyrillic letters keep their case
      {u"", u"Kestrel.exe", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExeMatches(c.executable, c.name, c.full_path), c.want) << common::ToUtf8(c.executable);
  EXPECT_TRUE(EXE_Running({u"a.exe", u"b.exe", u"C:\\x\\KESTREL.exe"}, u"Kestrel.exe", false));
  EXPECT_FALSE(EXE_Running({}, u"Kestrel.exe", false));
}

class ExchangeLaunch : public ::testing::Test, public ExchangeFixture {};

TEST_F(ExchangeLaunch, AServerThatEndsWithinTheFirstSecondIsCheckedOnce) {
  component.State().Currec = 5;
  RunExchange(component, 1);
  EXPECT_EQ(env.checks, 1);
  EXPECT_EQ(env.pauses, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(env.CountLog(u"EXE_Running(Kestrel.exe, False) пока работает"), 0);
  EXPECT_EQ(component.State().Currec, 0);
}

TEST_F(ExchangeLaunch, ALongJobIsWaitedForWithOneLogLinePerSecond) {
  env.server_checks = 10;
  component.State().Memo = {u"?keep"};
  RunExchange(component, 1);
  EXPECT_EQ(env.CountLog(u"EXE_Running(Kestrel.exe, False) пока работает"), 10);
  EXPECT_EQ(env.checks, 11);
  EXPECT_EQ(env.pauses, std::vector<std::chrono::milliseconds>(11, 1000ms));
  EXPECT_EQ(env.log.back(), u"Конец выполнения обмена");
  EXPECT_EQ(component.State().Memo, std::vector<std::u16string>{u"?keep"});  // a send leaves the report alone
  EXPECT_TRUE(env.shown.empty());
}

TEST_F(ExchangeLaunch, TheJobGoesIntoConfigIniKeepingTheOtherSettings) {
  std::ofstream(folder.Folder() / "config.ini") << "[operation]\r\nvalue=1\r\n[paths]\r\ntsd=\\Dev\\\r\n";
  RunExchange(component, 0);
  EXPECT_EQ(OperationValue(), 0);
  const common::IniFile ini(folder.Folder() / "config.ini");
  EXPECT_EQ(ini.ReadString(u"paths", u"tsd", u""), u"\\Dev\\");
}

TEST_F(ExchangeLaunch, AnUnwritableConfigIniStartsNothing) {
  std::filesystem::create_directory(folder.Folder() / "config.ini");
  try {
    RunExchange(component, 1);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(e.Text().find(u"config.ini"), std::u16string::npos);
  }
  EXPECT_TRUE(env.opened.empty());
  EXPECT_EQ(env.checks, 0);
}

}  // namespace
}  // namespace terminals
