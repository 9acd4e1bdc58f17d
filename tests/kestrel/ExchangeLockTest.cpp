// One exchange per folder on the server's side, and the run's job file read over config.ini: a
// job or an operator's step started here holds the folder's lock and is refused at once while
// another job has it; a run the component started (its job file named) works under its starter's
// hold; the job file's keys win over config.ini's, and a bad one runs nothing.
#include <gtest/gtest.h>

#include "FakeOperations.h"
#include "TestFolder.h"
#include "common/exchange_lock.h"
#include "common/job_file.h"
#include "common/text.h"
#include "kestrel/Failure.h"
#include "kestrel/LaunchSettings.h"
#include "kestrel/LocalFiles.h"
#include "kestrel/MainForm.h"
#include "tests/support/FakeEnvironment.h"

namespace kestrel {
namespace {

using testing::Dialog;
using testing::FakeEnvironment;
using testing::FakeOperations;
using testing::TestFolder;
using Lines = std::vector<std::u16string>;

class ServerLock : public ::testing::Test {
 protected:
  ServerLock() {
    env.LogInto(folder.path());
    env.params.program_folder = folder.ProgramFolder();
  }
  TestFolder folder;
  FakeEnvironment env;
  FakeOperations ops;
};

// Started by hand with config.ini: the job holds the folder while it runs; another job's folder
// refuses it at once, shown and closed as a failure with the text, no operation run.
TEST_F(ServerLock, AJobStartedHereHoldsTheFolderOrIsRefusedAtOnce) {
  bool held_while_running = false;
  ops.on_call = [&] { held_while_running = env.fake_locks.Held(folder.ProgramFolder()); };
  EXPECT_EQ(RunStartupJob(env, env.Inputs(), ops), common::JobOutcome::kSucceeded);
  EXPECT_TRUE(held_while_running);
  EXPECT_FALSE(env.fake_locks.Held(folder.ProgramFolder()));

  ops.calls.clear();
  env.fake_ui.dialogs.clear();
  env.end_requests = 0;
  env.fake_locks.held.insert(folder.ProgramFolder());
  const std::u16string busy = common::ExchangeBusyText(folder.ProgramFolder());
  EXPECT_EQ(RunStartupJob(env, env.Inputs(), ops), common::JobOutcome::kFailed);
  EXPECT_TRUE(ops.calls.empty());
  ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
  EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Error);
  EXPECT_EQ(env.fake_ui.dialogs[0].text, busy);
  EXPECT_EQ(common::LastFailureText(common::DecodeAnsi(common::ReadFileBytes(folder.path() / "exelog.txt").value())),
            busy);
  EXPECT_EQ(env.end_requests, 0) << "the window stays for the operator";
}

// A run the component started: its starter holds the folder, so the job works under that hold,
// and so do the steps repeated by hand after a failure.
TEST_F(ServerLock, ARunWhoseStarterHoldsTheFolderWorksUnderItsHold) {
  env.params.lock_held = true;
  env.fake_locks.held.insert(folder.ProgramFolder());  // the starter's
  EXPECT_EQ(RunStartupJob(env, env.Inputs(), ops), common::JobOutcome::kSucceeded);
  Button6Click(env, env.Inputs(), ops);
  EXPECT_EQ(ops.calls, (Lines{u"convert", u"send " + folder.ProgramFolder() + u"|", u"receive"}));
  EXPECT_TRUE(env.fake_locks.Held(folder.ProgramFolder()));
}

// A job file whose starter holds nothing (run by hand, or its host killed before it shared its
// hold): the run takes the folder itself, so a second job cannot run beside it.
TEST_F(ServerLock, AJobFileWithoutItsStartersHoldTakesTheFolderItself) {
  env.params.lock_held = true;
  bool held_while_running = false;
  ops.on_call = [&] { held_while_running = env.fake_locks.Held(folder.ProgramFolder()); };
  EXPECT_EQ(RunStartupJob(env, env.Inputs(), ops), common::JobOutcome::kSucceeded);
  EXPECT_TRUE(held_while_running);
  EXPECT_FALSE(env.fake_locks.Held(folder.ProgramFolder())) << "let go after the job";
}

// Each of the operator's buttons holds the folder for its step and is refused while another job
// has it.
TEST_F(ServerLock, EveryButtonIsRefusedWhileAnotherJobHoldsTheFolder) {
  using Click = void (*)(Environment&, const JobInputs&, Operations&);
  const Click clicks[] = {ConvertInToSDFClick, Button1Click, Button6Click, Button7Click};
  env.fake_locks.held.insert(folder.ProgramFolder());
  for (const Click click : clicks) click(env, env.Inputs(), ops);
  EXPECT_TRUE(ops.calls.empty());
  ASSERT_EQ(env.fake_ui.dialogs.size(), 4u);
  for (const Dialog& d : env.fake_ui.dialogs) EXPECT_EQ(d.text, common::ExchangeBusyText(folder.ProgramFolder()));

  env.fake_locks.held.clear();
  std::vector<bool> held;
  ops.on_call = [&] { held.push_back(env.fake_locks.Held(folder.ProgramFolder())); };
  for (const Click click : clicks) click(env, env.Inputs(), ops);
  EXPECT_EQ(held, std::vector<bool>(4, true));
  EXPECT_TRUE(env.fake_locks.held.empty());
}

TEST(CommandLine, SwitchesAndTheJobFile) {
  struct Case {
    Lines words;
    bool manual;
    std::optional<std::u16string> job;
    Lines unknown;
  };
  const Case cases[] = {
      {{}, false, std::nullopt, {}},
      {{u"/manual"}, true, std::nullopt, {}},
      {{u"/MANUAL"}, true, std::nullopt, {}},
      {{u"/job", u"C:\\Обмен\\exchange-job.ini"}, false, u"C:\\Обмен\\exchange-job.ini", {}},
      {{u"/job"}, false, u"", {}},
      {{u"-x", u"/manual", u"/job", u"j.ini"}, true, u"j.ini", {u"-x"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.manual, c.manual);
    EXPECT_EQ(line.job_file, c.job);
    EXPECT_EQ(line.unknown, c.unknown);
  }
}

class JobFileSettings : public ::testing::Test {
 protected:
  LaunchSettings Read(const std::optional<std::u16string>& job) {
    LocalFiles files;
    return ReadLaunchSettings(files, folder.path() / "Kestrel.exe", folder.log(), job);
  }
  std::u16string JobPath() const { return folder.ProgramFolder() + u"exchange-job.ini"; }
  TestFolder folder;
};

// The job's keys win, the administrator's others stay; and config.ini is only read.
TEST_F(JobFileSettings, TheJobFileIsReadOverConfigIni) {
  const std::string config = "[operation]\nvalue=1\n[paths]\ntsd=\\Admin\\\n[exportparams]\nclear=1\nkontragent=1\n"
                             "update=1\nspecprice=1\n[additional]\nshowmsg=0\n[database]\npassword=pw\n";
  folder.Write("config.ini", config);
  folder.Write("exchange-job.ini", *common::JobFileBytes(0, {{u"paths", u"tsd", u"\\Склад\\"},
                                                             {u"exportparams", u"clear", u"0"},
                                                             {u"exportparams", u"update", u"0"},
                                                             {u"additional", u"formatout", u"0"}}));
  const LaunchSettings s = Read(JobPath());
  EXPECT_TRUE(s.config_found);
  EXPECT_TRUE(s.params.lock_held);
  EXPECT_EQ(s.params.operation_code, 0);
  EXPECT_EQ(s.params.device_folder, u"\\Склад\\");
  EXPECT_FALSE(s.boxes.clear);
  EXPECT_TRUE(s.boxes.kontr) << "the administrator's own";
  EXPECT_FALSE(s.params.update_goods);
  EXPECT_TRUE(s.params.specprice);
  EXPECT_FALSE(s.params.showmsg);
  EXPECT_FALSE(s.params.formatout);
  EXPECT_EQ(s.database_password, u"pw");
  EXPECT_EQ(common::ReadFileBytes(folder.path() / "config.ini"), config);

  // Without config.ini the job runs all the same, on the defaults.
  std::filesystem::remove(folder.path() / "config.ini");
  const LaunchSettings alone = Read(JobPath());
  EXPECT_TRUE(alone.config_found);
  EXPECT_EQ(alone.params.program_folder, folder.ProgramFolder());
  EXPECT_EQ(alone.params.operation_code, 0);
  EXPECT_TRUE(alone.boxes.kontr);
}

// A job file that is missing, unreadable or not ours starts nothing and says why.
TEST_F(JobFileSettings, ABadJobFileIsAClearFailure) {
  folder.Write("config.ini", "[operation]\nvalue=1\n");
  struct Case {
    std::optional<std::string> bytes;
    std::u16string want;
  };
  const Case cases[] = {
      {std::nullopt, u"Не удалось прочитать файл задания " + JobPath()},
      {"[operation]\nvalue=send\n",
       u"Файл задания " + JobPath() + u" повреждён (строка 2: значение [operation] value не целое число)"},
      {"[paths]\ntsd=\\a\\\n", u"Файл задания " + JobPath() + u" повреждён (нет операции ([operation] value))"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder.path() / "exchange-job.ini");
    if (c.bytes) folder.Write("exchange-job.ini", *c.bytes);
    try {
      Read(JobPath());
      ADD_FAILURE() << "read as a job";
    } catch (const Failure& e) {
      EXPECT_EQ(e.text(), c.want);
    }
  }
}

}  // namespace
}  // namespace kestrel
