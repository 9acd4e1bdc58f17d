// The driver's device work on the component's environment: the exchange server's jobs with their
// exit codes and logged reasons, the run's settings in its job file and config.ini never written, the batch
// terminal through a scripted control, the device test and the additional actions.
#include "terminals/driver/ComponentDeviceWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/exchange_lock.h"
#include "common/exchange_result.h"
#include "common/job_file.h"
#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "terminals/driver/TerminalSetupObserver.h"
#include "terminals/driver/TerminalsDriver.h"
#include "terminals/exchange/RunLog.h"
#include "terminals/exchange/SettingsDialog.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals::driver {
namespace {

using terminals::testing::ComponentFolderFixture;
using terminals::testing::FakeBatchPorts;
using terminals::testing::FakeExchange;
using terminals::testing::ScriptedEvent;

// What the administrator keeps in config.ini; [operation] already holds the send job, so that a
// send leaves the file byte for byte as it was.
const std::string kAdminConfig =
    "; shared settings\r\n[operation]\r\nvalue=1\r\n[paths]\r\ntsd=\\Admin\\Folder\\\r\n"
    "[exportparams]\r\nclear=0\r\nkontragent=0\r\n[additional]\r\nshowmsg=1\r\n";

// Settings on disk whose n-th write (from 1) fails; `fail_once` makes only that one fail.
class FlakySettings final : public Settings {
 public:
  explicit FlakySettings(Settings& disk) : disk_(disk) {}
  int fail_write = 0;
  int writes = 0;
  std::optional<common::IniFile> Read(const std::u16string& path) override { return disk_.Read(path); }
  bool WriteInteger(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                    std::int32_t value) override {
    return Next() && disk_.WriteInteger(path, section, key, value);
  }
  bool WriteText(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) override {
    return Next() && disk_.WriteText(path, section, key, value);
  }
  bool RemoveKey(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                 bool drop_empty_section) override {
    return Next() && disk_.RemoveKey(path, section, key, drop_empty_section);
  }

 private:
  bool Next() { return ++writes != fail_write; }
  Settings& disk_;
};

class ScriptedSetup final : public TerminalSetupObserver {
 public:
  WindowsTerminalFacts facts;
  std::u16string asked_for;
  WindowsTerminalFacts Observe(const std::u16string& exchange_folder) override {
    asked_for = exchange_folder;
    return facts;
  }
};

class WindowsKindTest : public ::testing::Test {
 protected:
  WindowsKindTest() {
    std::ofstream(folder.Folder() / "config.ini", std::ios::binary) << kAdminConfig;
    settings.device_folder = u"\\Program Files\\Shop\\";
  }
  Environment::Ports Ports() {
    Environment::Ports ports = fake.Ports();
    ports.settings = &flaky;
    ports.terminal_setup = &setup;
    return ports;
  }

  std::string ConfigBytes() const {
    std::ifstream in(folder.Folder() / "config.ini", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::u16string Config(const char16_t* section, const char16_t* key) const {
    return common::IniFile(folder.Folder() / "config.ini").ReadString(section, key, u"(none)");
  }
  std::u16string File(const char16_t* name) const { return env.ComponentFolder() + name; }
  // The values the exchange server found in its job file when it started.
  void RecordJobAtStart(std::vector<std::pair<const char16_t*, const char16_t*>> keys,
                        const std::u16string& folder_path = {}) {
    fake.on_open = [this, keys, folder_path] {
      const auto job = common::ParseJobFile(fake.files[(folder_path.empty() ? env.ComponentFolder() : folder_path) +
                                                       u"exchange-job.ini"]);
      for (const auto& [section, key] : keys) {
        std::u16string value = u"(none)";
        for (const auto& s : job.settings.value_or(std::vector<common::JobSetting>{}))
          if (s.section == section && s.key == key) value = s.value;
        at_start.push_back(std::u16string(section) + u"/" + key + u"=" + value);
      }
    };
  }
  // A run of the server that fails: it logs its reason as the exchange server does.
  void FailRunWith(const std::u16string& reason) {
    fake.exit_code = 1;
    fake.files[File(u"exelog.txt")] =
        common::EncodeAnsi(u"03.05 10:00:00: Приложение инициализируется\r\n03.05 10:00:01: " +
                           common::FailureLogMessage(u"прежняя причина") + u"\r\n");
    fake.on_open = [this, reason] {
      fake.files[File(u"exelog.txt")] += common::EncodeAnsi(u"03.05 11:00:00: Приложение инициализируется\r\n03.05 11:00:02: " +
                                                            common::FailureLogMessage(reason) + u"\r\n");
    };
  }

  ComponentFolderFixture folder;
  FakeExchange fake;
  FlakySettings flaky{fake.settings};
  ScriptedSetup setup;
  Environment env{Ports(), folder.Load(u"C:\\Temp")};
  ComponentDeviceWork work{env};
  DriverSettings settings;
  std::vector<std::u16string> at_start;
};

TEST_F(WindowsKindTest, SendWritesInTsdAndRunsTheSendJobWithItsSettingsInItsJobFile) {
  settings.full_load_clears.warehouses = true;
  RecordJobAtStart({{u"operation", u"value"}, {u"paths", u"tsd"}, {u"exportparams", u"clear"},
                       {u"exportparams", u"nomenklatura"}, {u"exportparams", u"kontragent"},
                       {u"exportparams", u"sklad"}, {u"exportparams", u"documenty"}});
  fake.server_checks = 2;
  const WorkResult r = work.SendGoods(settings, "@1;4600;0;10;Хлеб;;\r\n", true);
  ASSERT_TRUE(r.ok) << common::ToUtf8(r.text);
  EXPECT_EQ(fake.files[File(u"in.tsd")], "@1;4600;0;10;Хлеб;;\r\n");
  EXPECT_EQ(fake.started, std::vector<std::u16string>{File(u"Kestrel.exe")});
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"operation/value=1", u"paths/tsd=\\Program Files\\Shop\\",
                                                   u"exportparams/clear=1", u"exportparams/nomenklatura=1",
                                                   u"exportparams/kontragent=0", u"exportparams/sklad=1",
                                                   u"exportparams/documenty=0"}));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
  EXPECT_EQ(flaky.writes, 0) << "config.ini is never written";
  EXPECT_EQ(fake.parameters, std::vector<std::u16string>{u"/job \"" + File(u"exchange-job.ini") + u"\""});
  EXPECT_FALSE(fake.files.contains(File(u"exchange-job.ini"))) << "the job file goes after the run";
  EXPECT_EQ(fake.pauses.size(), 3u) << "waited until the process ended";
}

TEST_F(WindowsKindTest, LoadWithoutClearingAddsAndUpdatesAndLogsTheServersCounts) {
  settings.full_load_clears = {true, true, true, true, true};
  const auto exelog = File(u"exelog.txt");
  // An earlier run's counts are not this run's.
  fake.files[exelog] = common::EncodeAnsi(u"03.05 10:00:00: Приложение инициализируется\r\n03.05 10:00:01: " +
                                          common::GoodsUpdateLogMessage({7, 7}) + u"\r\n");
  RecordJobAtStart({{u"exportparams", u"clear"}, {u"exportparams", u"nomenklatura"}, {u"exportparams", u"user"},
                       {u"exportparams", u"update"}});
  const auto at_open = fake.on_open;
  fake.on_open = [&, at_open] {
    at_open();
    fake.files[exelog] += common::EncodeAnsi(u"03.05 11:00:00: Приложение инициализируется\r\n03.05 11:00:01: " +
                                             common::GoodsUpdateLogMessage({1, 2}) + u"\r\n");
  };
  ASSERT_TRUE(work.SendGoods(settings, "@1;1;0;1;a;;\r\n", false).ok);
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"exportparams/clear=0", u"exportparams/nomenklatura=1",
                                                   u"exportparams/user=0", u"exportparams/update=1"}));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
  EXPECT_NE(std::find(fake.log.begin(), fake.log.end(), u"Выгрузка без очистки: товаров добавлено 1, обновлено 2"),
            fake.log.end());

  // A run that logged no counts (the conversion skipped) says so.
  fake.on_open = [] {};
  ASSERT_TRUE(work.SendGoods(settings, "@1;1;0;1;a;;\r\n", false).ok);
  EXPECT_EQ(fake.log.back(), u"Выгрузка без очистки: сервер обмена не сообщил, сколько товаров добавлено и обновлено");
}

TEST_F(WindowsKindTest, AFullLoadAndAClearNeverAskForTheUpdate) {
  // An administrator's update=1 left by hand would keep the goods a full load replaces.
  std::string config = kAdminConfig;
  config.insert(config.find("kontragent=0\r\n"), "update=1\r\n");
  std::ofstream(folder.Folder() / "config.ini", std::ios::binary) << config;
  RecordJobAtStart({{u"exportparams", u"clear"}, {u"exportparams", u"update"}});
  ASSERT_TRUE(work.SendGoods(settings, "@1;1;0;1;a;;\r\n", true).ok);
  ASSERT_TRUE(work.ClearGoods(settings).ok);
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"exportparams/clear=1", u"exportparams/update=0",
                                                   u"exportparams/clear=1", u"exportparams/update=0"}));
  EXPECT_EQ(ConfigBytes(), config);
}

TEST_F(WindowsKindTest, FailedRunAnswersThisRunsReasonFromTheServerLog) {
  FailRunWith(u"Нет связи с ТСД");
  const WorkResult r = work.SendGoods(settings, "@1;1;0;1;a;;\r\n", true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find(u"Нет связи с ТСД"), std::u16string::npos) << common::ToUtf8(r.text);
  EXPECT_EQ(r.text.find(u"прежняя причина"), std::u16string::npos) << "an earlier run's reason is not this one's";
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

// The reason is read from where the run began, also when the log was rotated during the run (here
// after the reason, so that the fresh file holds only the run's last line), and only the end of
// what the run added is read, however large the log.
TEST_F(WindowsKindTest, FailedRunFindsItsReasonAcrossARotationReadingOnlyTheRunsEnd) {
  const std::u16string exelog = File(u"exelog.txt"), previous = File(u"exelog.old.txt");
  std::string earlier;
  for (int n = 0; earlier.size() < 4 * kRunLogTail; ++n)
    earlier += common::EncodeAnsi(u"03.05 10:00:01: Строка прежнего запуска " + common::ToU16(static_cast<long long>(n)) + u"\r\n");
  earlier += common::EncodeAnsi(u"03.05 10:00:02: " + common::FailureLogMessage(u"прежняя причина") + u"\r\n");
  fake.files[exelog] = earlier;
  fake.exit_code = 1;
  fake.on_open = [&] {
    fake.files[exelog] += common::EncodeAnsi(u"03.05 11:00:00: Приложение инициализируется\r\n03.05 11:00:02: " +
                                             common::FailureLogMessage(u"Нет связи с ТСД") + u"\r\n");
    fake.files[previous] = fake.files[exelog];
    fake.files[exelog] = common::EncodeAnsi(u"03.05 11:05:00: Окно закрыто\r\n");
  };
  fake.largest_read = 0;
  const WorkResult r = work.SendGoods(settings, "@1;1;0;1;a;;\r\n", true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, u"Сервер обмена не выполнил задание: Нет связи с ТСД");
  EXPECT_LE(fake.largest_read, kRunLogTail);
}

// A log line that cannot be written fails no job: the work's own outcome is the answer.
TEST_F(WindowsKindTest, ALogThatCannotBeWrittenFailsNoJob) {
  fake.fail_log = true;
  fake.server_checks = 2;
  WorkResult sent;
  EXPECT_NO_THROW(sent = work.SendGoods(settings, "@1;1;0;1;a;;\r\n", true));
  EXPECT_TRUE(sent.ok) << common::ToUtf8(sent.text);
  EXPECT_EQ(fake.pauses.size(), 3u) << "waited until the process ended";
  fake.on_open = [&] { fake.files[File(u"out.tsd")] = "|1;Приход;\r\n"; };
  FileResult fetched;
  EXPECT_NO_THROW(fetched = work.FetchDocuments(settings));
  EXPECT_TRUE(fetched.ok) << common::ToUtf8(fetched.error);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(WindowsKindTest, FailedRunWithoutLoggedReasonTellsTheExitCode) {
  fake.exit_code = 3;
  const WorkResult r = work.SendGoods(settings, "", true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find(u"код 3"), std::u16string::npos) << common::ToUtf8(r.text);
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

// Another job holds the exchange folder: every job of the driver is refused at once with the
// text, writes nothing and starts nothing; the folder's earlier files stay as they were.
TEST_F(WindowsKindTest, AHeldFolderRefusesEveryJobAtOnceAndTouchesNothing) {
  fake.files[File(u"in.tsd")] = "@first;\r\n";
  fake.files[File(u"out.tsd")] = "|1;first;\r\n";
  fake.locks.held.insert(env.ExchangeFolderPath());
  const std::u16string busy = common::ExchangeBusyText(env.ExchangeFolderPath());
  const WorkResult sent = work.SendGoods(settings, "@second;\r\n", true);
  const WorkResult cleared = work.ClearGoods(settings);
  const FileResult fetched = work.FetchDocuments(settings);
  EXPECT_FALSE(sent.ok || cleared.ok || fetched.ok);
  EXPECT_EQ(sent.text, busy);
  EXPECT_EQ(cleared.text, busy);
  EXPECT_EQ(fetched.error, busy);
  EXPECT_TRUE(fake.started.empty());
  EXPECT_TRUE(fake.removed.empty());
  EXPECT_EQ(fake.files[File(u"in.tsd")], "@first;\r\n");
  EXPECT_EQ(fake.files[File(u"out.tsd")], "|1;first;\r\n");
  EXPECT_FALSE(fake.files.contains(File(u"exchange-job.ini")));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);

  fake.locks.held.clear();
  ASSERT_TRUE(work.SendGoods(settings, "@second;\r\n", true).ok) << "the next job runs once the folder is free";
  EXPECT_EQ(fake.locks.shared_with[env.ExchangeFolderPath()].size(), 1u) << "the server shares the hold";
  EXPECT_TRUE(fake.locks.held.empty());
}

TEST_F(WindowsKindTest, WithoutConfigIniTheJobStillRunsAndCreatesNone) {
  std::filesystem::remove(folder.Folder() / "config.ini");
  ASSERT_TRUE(work.SendGoods(settings, "", true).ok);
  EXPECT_FALSE(std::filesystem::exists(folder.Folder() / "config.ini"));
}

TEST_F(WindowsKindTest, UnwritableInTsdStartsNothingAndKeepsTheOldFile) {
  fake.files[File(u"in.tsd")] = "@old;\r\n";
  fake.fail_writes = true;
  const WorkResult r = work.SendGoods(settings, "@new;\r\n", true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find(u"in.tsd"), std::u16string::npos);
  EXPECT_EQ(fake.files[File(u"in.tsd")], "@old;\r\n");
  EXPECT_TRUE(fake.started.empty());
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

TEST_F(WindowsKindTest, ServerThatDoesNotStartIsAFailureWithTheSystemsReason) {
  fake.fail_start = true;
  const WorkResult r = work.SendGoods(settings, "", true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, u"Не удалось запустить сервер обмена " + File(u"Kestrel.exe") + u": Не найден указанный файл.");
  EXPECT_FALSE(fake.files.contains(File(u"exchange-job.ini")));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

TEST_F(WindowsKindTest, ClearSendsNoGoodsAndClearsOnlyTheGoods) {
  settings.full_load_clears = {true, true, true, true, true};
  fake.files[File(u"in.tsd")] = "@1;old;\r\n";
  RecordJobAtStart({{u"exportparams", u"clear"}, {u"exportparams", u"nomenklatura"},
                       {u"exportparams", u"kontragent"}, {u"exportparams", u"sklad"},
                       {u"exportparams", u"user"}, {u"exportparams", u"documenty"}});
  ASSERT_TRUE(work.ClearGoods(settings).ok);
  EXPECT_EQ(fake.files[File(u"in.tsd")], "");
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"exportparams/clear=1", u"exportparams/nomenklatura=1",
                                                   u"exportparams/kontragent=0", u"exportparams/sklad=0",
                                                   u"exportparams/user=0", u"exportparams/documenty=0"}));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

TEST_F(WindowsKindTest, FetchAnswersTheFetchedOutTsdWithTheServersPickerClosed) {
  RecordJobAtStart({{u"operation", u"value"}, {u"additional", u"formatout"}, {u"paths", u"tsd"}});
  const auto record = fake.on_open;
  fake.on_open = [this, record] {
    record();
    fake.files[File(u"out.tsd")] = "|1;Накладная;\r\n";
  };
  const FileResult r = work.FetchDocuments(settings);
  ASSERT_TRUE(r.ok) << common::ToUtf8(r.error);
  EXPECT_EQ(r.bytes, "|1;Накладная;\r\n");
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"operation/value=0", u"additional/formatout=0",
                                                   u"paths/tsd=\\Program Files\\Shop\\"}));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

// An earlier fetch's out.tsd is never answered for this one's, and is never removed either: it may
// hold documents nobody has read.
TEST_F(WindowsKindTest, FetchWithoutANewOutTsdFails) {
  fake.files[File(u"out.tsd")] = "|1;earlier fetch;\r\n";
  const FileResult r = work.FetchDocuments(settings);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, u"Сервер обмена не получил с терминала новый файл документов " + File(u"out.tsd") + u".");
  EXPECT_EQ(fake.files[File(u"out.tsd")], "|1;earlier fetch;\r\n");

  FailRunWith(u"Файл out.tsd не найден на ТСД");
  const FileResult failed = work.FetchDocuments(settings);
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.error.find(u"Файл out.tsd не найден на ТСД"), std::u16string::npos);
}

TEST_F(WindowsKindTest, ChooseDocumentAsksTheOperator) {
  fake.operator_choice = [](const std::vector<std::u16string>& e) { return std::optional<std::size_t>(e.size() - 1); };
  EXPECT_EQ(work.ChooseDocument({u"a", u"b"}), std::optional<std::size_t>(1));
  EXPECT_EQ(fake.shown.size(), 1u);
}

TEST_F(WindowsKindTest, DeviceTestLinesFromWhatTheComputerShows) {
  setup.facts = {true, true, ServiceState::kRunning, ServiceState::kRunning};
  const WorkResult well = work.Test(settings);
  EXPECT_TRUE(well.ok);
  EXPECT_EQ(setup.asked_for, env.ComponentFolder());
  EXPECT_EQ(well.text.find(u"\r\n"), std::u16string::npos) << "one line when all is well";

  setup.facts = {false, true, ServiceState::kStopped, ServiceState::kRunning};
  const WorkResult ill = work.Test(settings);
  EXPECT_FALSE(ill.ok);
  EXPECT_NE(ill.text.find(u"Kestrel.exe"), std::u16string::npos);
  EXPECT_NE(ill.text.find(u"\r\nСлужба RapiMgr"), std::u16string::npos) << common::ToUtf8(ill.text);
}

TEST_F(WindowsKindTest, ShowLogOpensTheDriverLogOnlyWhenThereIsOne) {
  EXPECT_FALSE(work.RunAction(AdditionalAction::ShowLog).ok);
  EXPECT_TRUE(fake.opened.empty());
  work.Log(u"строка журнала");
  fake.files[File(u"log.txt")] = "x";
  EXPECT_TRUE(work.RunAction(AdditionalAction::ShowLog).ok);
  EXPECT_EQ(fake.opened, std::vector<std::u16string>{File(u"log.txt")});
  EXPECT_EQ(fake.log.back(), u"строка журнала");
}

TEST_F(WindowsKindTest, TheDriverAnswersTheServersReasonThroughGetLastError) {
  TerminalsDriver driver(work, {u"1.0.0", File(u"log.txt")});
  std::u16string id;
  ASSERT_TRUE(driver.ConnectEquipment(id, u"ТерминалСбораДанных", u""));
  FailRunWith(u"Ошибка при конвертации данных!");
  EXPECT_FALSE(driver.UploadTable(id, u"<Table FullLoad=\"true\"><Record BarCode=\"46\" Name=\"a\"/></Table>", u"last"));
  std::u16string text;
  driver.GetLastError(text);
  EXPECT_NE(text.find(u"Ошибка при конвертации данных!"), std::u16string::npos) << common::ToUtf8(text);
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

// The driver's ExchangeFolder: the server, config.ini and the exchange files are that folder's,
// and the component's own folder is not touched.
TEST_F(WindowsKindTest, TheExchangeFolderParameterServesUploadDownloadAndTheDeviceTest) {
  ComponentFolderFixture other;
  const std::u16string there = other.Load().component_folder;
  std::ofstream(other.Folder() / "config.ini", std::ios::binary) << kAdminConfig;
  const auto other_config = [&other](const char16_t* section, const char16_t* key) {
    return common::IniFile(other.Folder() / "config.ini").ReadString(section, key, u"(none)");
  };
  settings.exchange_folder = there;
  RecordJobAtStart({{u"operation", u"value"}, {u"paths", u"tsd"}}, there);
  const auto record = fake.on_open;
  fake.on_open = [&, record] {
    record();
    fake.files[there + u"out.tsd"] = "|1;Накладная;\r\n";
    ++fake.replaced[there + u"out.tsd"];  // written anew by each run
  };
  const WorkResult sent = work.SendGoods(settings, "@1;4600;0;10;Хлеб;;\r\n", true);
  ASSERT_TRUE(sent.ok) << common::ToUtf8(sent.text);
  EXPECT_EQ(fake.files[there + u"in.tsd"], "@1;4600;0;10;Хлеб;;\r\n");
  const FileResult fetched = work.FetchDocuments(settings);
  ASSERT_TRUE(fetched.ok) << common::ToUtf8(fetched.error);
  EXPECT_EQ(fetched.bytes, "|1;Накладная;\r\n");
  EXPECT_EQ(fake.started, (std::vector<std::u16string>{there + u"Kestrel.exe", there + u"Kestrel.exe"}));
  EXPECT_EQ(at_start, (std::vector<std::u16string>{u"operation/value=1", u"paths/tsd=\\Program Files\\Shop\\",
                                                   u"operation/value=0", u"paths/tsd=\\Program Files\\Shop\\"}));
  EXPECT_EQ(other_config(u"paths", u"tsd"), u"\\Admin\\Folder\\");
  EXPECT_EQ(fake.locks.asked, (std::vector<std::u16string>{there, there}));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
  EXPECT_FALSE(fake.files.contains(File(u"in.tsd")));

  setup.facts = {true, true, ServiceState::kRunning, ServiceState::kRunning};
  EXPECT_TRUE(work.Test(settings).ok);
  EXPECT_EQ(setup.asked_for, there);
  EXPECT_EQ(fake.CountLog(u"Папка обмена - " + there + u" (параметр драйвера ExchangeFolder)"), 3);
}

TEST_F(WindowsKindTest, AMissingServerFailsEveryJobNamingTheFolderAndTouchesNothing) {
  fake.server_everywhere = false;
  for (const bool parameter : {false, true}) {
    SCOPED_TRACE(parameter ? "the driver's folder" : "the component's folder");
    settings.exchange_folder = parameter ? u"D:\\Обмен\\" : u"";
    const std::u16string folder = parameter ? u"D:\\Обмен\\" : env.ExchangeFolderPath();
    const WorkResult sent = work.SendGoods(settings, "@1;1;0;1;a;;\r\n", true);
    const WorkResult cleared = work.ClearGoods(settings);
    const FileResult fetched = work.FetchDocuments(settings);
    EXPECT_FALSE(sent.ok || cleared.ok || fetched.ok);
    for (const std::u16string& text : {sent.text, cleared.text, fetched.error}) {
      EXPECT_TRUE(text.starts_with(u"Не удалось запустить сервер обмена " + folder + u"Kestrel.exe: Kestrel.exe нет в папке"))
          << common::ToUtf8(text);
    }
    setup.facts = {false, true, ServiceState::kRunning, ServiceState::kRunning};
    const WorkResult tested = work.Test(settings);
    EXPECT_FALSE(tested.ok);
    EXPECT_NE(tested.text.find(u"его нет в папке"), std::u16string::npos) << common::ToUtf8(tested.text);
    EXPECT_NE(tested.text.find(folder), std::u16string::npos) << common::ToUtf8(tested.text);
  }
  EXPECT_TRUE(fake.started.empty());
  EXPECT_TRUE(fake.removed.empty()) << "an earlier out.tsd is left alone";
  EXPECT_FALSE(fake.files.contains(File(u"in.tsd")));
  EXPECT_EQ(ConfigBytes(), kAdminConfig);
}

// --- the batch kind ------------------------------------------------------------------------------

class BatchKindTest : public ::testing::Test {
 protected:
  BatchKindTest() {
    settings.kind = TerminalKind::Batch;
    settings.port_number = 4;
    settings.baud_rate = 9600;
    settings.form_number = 2;
    settings.time_limit = 3;
  }
  ComponentFolderFixture folder;
  FakeBatchPorts ports;
  Environment env{ports.Ports(), folder.Load()};
  ComponentDeviceWork work{env};
  DriverSettings settings;

  bool Called(const std::string& call) const {
    return std::find(ports.record.calls.begin(), ports.record.calls.end(), call) != ports.record.calls.end();
  }
};

TEST_F(BatchKindTest, ReceivesTheFormsReportWithTheDriversPort) {
  ports.terminal_files[u"22.txt"] = "4600;2\r\n4601;5\r\n";
  ports.script = {{200, ScriptedEvent::Deliver}, {300, ScriptedEvent::Status, 180, u" готово"}};
  const FileResult r = work.ReceiveReport(settings);
  ASSERT_TRUE(r.ok) << common::ToUtf8(r.error);
  EXPECT_EQ(r.bytes, "4600;2\r\n4601;5\r\n");
  EXPECT_TRUE(Called("Comport 4"));
  EXPECT_TRUE(Called("Baudrate 9600"));
  EXPECT_EQ(ports.record.terminal_file, u"22.txt");
  EXPECT_FALSE(ports.progress_visible);
}

TEST_F(BatchKindTest, ReceiveGivesUpAfterTheSetTimeLimit) {
  const FileResult r = work.ReceiveReport(settings);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, kTimeLimitText);
  EXPECT_GE(ports.waited_ms, 4000);  // more than three whole seconds
  EXPECT_LT(ports.waited_ms, 5000);

  ports.script = {{100, ScriptedEvent::Status, kStatusFileMissing, u""}};
  const FileResult missing = work.ReceiveReport(settings);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find(kFileMissingText), std::u16string::npos);
}

TEST_F(BatchKindTest, DeleteFetchesTheClearFileAsClearDoes) {
  ports.terminal_files[u"2.txt"] = "";
  ports.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 180, u""}};
  const WorkResult r = work.DeleteReport(settings);
  EXPECT_TRUE(r.ok) << common::ToUtf8(r.text);
  EXPECT_EQ(ports.record.terminal_file, u"2.txt");
  EXPECT_FALSE(std::filesystem::exists(common::ToPath(ports.record.pc_file)));

  ports.record = {};
  ports.script = {{100, ScriptedEvent::Status, 180, u""}};  // done, but nothing arrived to delete
  EXPECT_FALSE(work.DeleteReport(settings).ok);
}

TEST_F(BatchKindTest, FormsWithoutClearAndADisabledDeviceAreRefusedWithoutTheTerminal) {
  settings.form_number = 5;
  EXPECT_FALSE(work.DeleteReport(settings).ok);
  settings.form_number = 1;
  settings.device_enabled = false;
  EXPECT_FALSE(work.DeleteReport(settings).ok);
  EXPECT_FALSE(work.ReceiveReport(settings).ok);
  EXPECT_EQ(ports.record.controls_created, 0);
}

TEST_F(BatchKindTest, DeviceTestIsTheSettingsDialogsConnectionTest) {
  ports.time_date_answer = 1;
  const WorkResult up = work.Test(settings);
  EXPECT_TRUE(up.ok);
  EXPECT_EQ(up.text, kLinkUpText);
  EXPECT_TRUE(Called("Comport 4"));
  ports.time_date_answer = 0;
  const WorkResult down = work.Test(settings);
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.text, kLinkDownText);
}

TEST_F(BatchKindTest, SettingsActionShowsTheBatchTerminalsDialog) {
  EXPECT_TRUE(work.RunAction(AdditionalAction::ShowBatchSettings).ok);
  EXPECT_EQ(ports.settings_shown, 1);
}

}  // namespace
}  // namespace terminals::driver
