#include "terminals/exchange/ExchangeLaunch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class ExchangeLaunch : public ::testing::Test, public ExchangeFixture {};

// The log refuses its lines once the server runs (the disk filled, the folder was made read-only):
// the wait goes on until the server has ended, and the upload answers as its work went.
TEST_F(ExchangeLaunch, ALogThatStopsTakingLinesNeverEndsTheWait) {
  env.server_checks = 10;
  env.on_open = [this] { env.fail_log = true; };
  AddRow(u"1", u"a", u"1", u"");
  EXPECT_EQ(Call(kDownLoadTable), Value::Integer(0));
  EXPECT_EQ(env.pauses.size(), 11u) << "ten waits while it ran, one that saw its end";
  EXPECT_EQ(env.log.back(), component.ComponentFolder() + u"Kestrel.exe") << "the last line before the refusal";
  EXPECT_TRUE(env.boxes.empty());
}

TEST_F(ExchangeLaunch, TheJobGoesIntoConfigIniKeepingTheOtherSettings) {
  std::ofstream(folder.Folder() / "config.ini") << "[operation]\r\nvalue=1\r\n[paths]\r\ntsd=\\Dev\\\r\n";
  env.on_open = [this] { PutOutTsd(u"|1;a;\r\n"); };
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
  EXPECT_TRUE(env.started.empty());
}

// Kestrel.exe gone from the exchange folder: told before anything is written or started, and an
// out.tsd of an earlier fetch does not pass for this one's documents.
TEST_F(ExchangeLaunch, AMissingServerIsToldWithTheFolderAndStartsNothing) {
  env.server_everywhere = false;
  PutOutTsd(u"|1;earlier;\r\n?1;2;3;4;5;111;\r\n");
  env.operator_choice = [](const std::vector<std::u16string>&) { return std::optional<std::size_t>(0); };
  try {
    RunExchange(component, 0);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::ServerMissing);
    EXPECT_EQ(e.Text(), MissingServerText(component.Exchange()));
    EXPECT_NE(e.Text().find(component.ComponentFolder()), std::u16string::npos);
    EXPECT_EQ(env.log.back(), e.Text());
  }
  EXPECT_TRUE(env.started.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.Folder() / "config.ini"));
  EXPECT_TRUE(env.shown.empty());
  EXPECT_TRUE(component.State().Memo.empty());

  // Through the members: the host sees the reason.
  Call(kGetCountRecord);
  EXPECT_EQ(o.g_ResultDescription, MissingServerText(component.Exchange()));
  EXPECT_FALSE(component.State().ReportOpen);
  o.g_ResultDescription.clear();
  EXPECT_THROW(Call(kDownLoadTable), Error);
  EXPECT_EQ(o.g_ResultDescription, MissingServerText(component.Exchange()));
}

// The component lies apart from the server: the job, the server and out.tsd are the installed
// folder's, the log with them.
TEST(ExchangeLaunchApart, TheInstalledFolderServesTheWholeJob) {
  ComponentFolderFixture module, installed;
  FakeExchange env;
  env.server_everywhere = false;
  const std::u16string server = installed.Load().component_folder + u"Kestrel.exe";
  env.files[server] = "MZ";
  env.on_open = [&] { env.files[installed.Load().component_folder + u"out.tsd"] = "|1;Приход;\r\n?1;2;3;4;5;111;\r\n"; };
  env.operator_choice = [](const std::vector<std::u16string>&) { return std::optional<std::size_t>(0); };
  LoadState load = module.Load();
  load.exchange = {installed.Load().component_folder, ExchangeFolder::Source::Installer,
                   {{ExchangeFolder::Source::ModuleFolder, load.component_folder},
                    {ExchangeFolder::Source::Installer, installed.Load().component_folder}},
                   std::nullopt};
  Environment component(env.Ports(), load);
  RunExchange(component, 0);
  EXPECT_EQ(env.started, std::vector<std::u16string>{server});
  EXPECT_EQ(common::IniFile(installed.Folder() / "config.ini").ReadInteger(u"operation", u"value", -1), 0);
  EXPECT_FALSE(std::filesystem::exists(module.Folder() / "config.ini"));
  EXPECT_EQ(component.State().Memo, std::vector<std::u16string>{u"?1;2;3;4;5;111;"});
  EXPECT_EQ(component.LogFilePath(), installed.Load().component_folder + u"log.txt");
  EXPECT_EQ(component.ConfigFile(), installed.Load().component_folder + u"config.ini");
}

}  // namespace
}  // namespace terminals
