#include <gtest/gtest.h>

#include "FakeOperations.h"
#include "TestFolder.h"
#include "kestrel/MainForm.h"
#include "tests/support/FakeEnvironment.h"

namespace kestrel {
namespace {

using testing::Dialog;
using testing::FakeEnvironment;
using testing::FakeOperations;
using testing::TestFolder;
using Outcome = FakeOperations::Outcome;
using Lines = std::vector<std::u16string>;

class StartupJob : public ::testing::Test {
 protected:
  StartupJob() {
    env.LogInto(folder.path());
    env.params.program_folder = folder.ProgramFolder();
    env.params.device_folder = u"\\Dev\\";
    env.edit2 = u"\\Edited\\";
  }
  void Run() {
    env.fake_waits.on_sleep = [this] {
      ++pauses;
      if (on_pause) on_pause();
    };
    RunStartupJob(env, env.Inputs(), ops);
  }
  std::vector<Dialog::Kind> Kinds() const {
    std::vector<Dialog::Kind> kinds;
    for (const auto& d : env.fake_ui.dialogs) kinds.push_back(d.kind);
    return kinds;
  }
  std::u16string Marker() const { return folder.ProgramFolder() + u"startIN.txt"; }

  TestFolder folder;
  FakeEnvironment env;
  FakeOperations ops;
  int pauses = 0;
  std::function<void()> on_pause;
};

TEST_F(StartupJob, SendConvertsThenPushesFromProgramFolderToEdit2) {
  Run();
  EXPECT_EQ(ops.calls, (Lines{u"convert", u"send " + folder.ProgramFolder() + u"|\\Edited\\"}));
  ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
  EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Message);
  EXPECT_EQ(env.fake_ui.dialogs[0].text, u"Передача файла на ТСД успешно завершена!");
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_EQ(folder.LogMessages(), Lines{u"Выполнение операции выгрузки в ТСД"});
}

TEST_F(StartupJob, OperationCode257WasReadAsOneAndSends) {
  env.params.operation_code = static_cast<std::uint8_t>(257);
  Run();
  EXPECT_EQ(ops.calls.front(), u"convert");
}

TEST_F(StartupJob, SendWithoutShowmsgEndsSilently) {
  env.params.showmsg = false;
  Run();
  EXPECT_EQ(ops.calls.size(), 2u);
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  EXPECT_EQ(env.end_requests, 1);
}

TEST_F(StartupJob, FailedStepLeavesTheWindowUp) {
  struct Row {
    Outcome convert, send;
    std::size_t calls;
  };
  for (const Row row : {Row{Outcome::Fail, Outcome::Succeed, 1}, Row{Outcome::Succeed, Outcome::Fail, 2}}) {
    FakeEnvironment fresh;
    fresh.params = env.params;
    FakeOperations fresh_ops;
    fresh_ops.convert = row.convert;
    fresh_ops.send = row.send;
    RunStartupJob(fresh, fresh.Inputs(), fresh_ops);
    EXPECT_EQ(fresh_ops.calls.size(), row.calls);
    EXPECT_TRUE(fresh.fake_ui.dialogs.empty()) << "the failing operation reports for itself";
    EXPECT_EQ(fresh.end_requests, 0);
  }
}

TEST_F(StartupJob, UnhandledErrorIsShownAndTreatedAsFailure) {
  for (const bool in_convert : {true, false}) {
    FakeEnvironment fresh;
    fresh.params = env.params;
    FakeOperations fresh_ops;
    (in_convert ? fresh_ops.convert : fresh_ops.send) = Outcome::Throw;
    RunStartupJob(fresh, fresh.Inputs(), fresh_ops);
    ASSERT_EQ(fresh.fake_ui.dialogs.size(), 1u);
    EXPECT_EQ(fresh.fake_ui.dialogs[0].kind, Dialog::Error);
    EXPECT_EQ(fresh.fake_ui.dialogs[0].text, u"Сбой: " + fresh_ops.calls.back());
    EXPECT_EQ(fresh.end_requests, 0);
    EXPECT_EQ(fresh_ops.calls.size(), in_convert ? 1u : 2u);
  }
}

TEST_F(StartupJob, StandardExceptionTextIsShownToo) {
  struct Throwing : FakeOperations {
    bool ConvertExchangeFile(Environment&, const JobInputs&) override { throw std::runtime_error("нет файла in.tsd"); }
  } throwing;
  RunStartupJob(env, env.Inputs(), throwing);
  ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
  EXPECT_EQ(env.fake_ui.dialogs[0].text, u"нет файла in.tsd");
}

TEST_F(StartupJob, NorapiWithNordpEndsAfterConversionWithoutMarkerOrDevice) {
  env.params.norapi = env.params.nordp = true;
  Run();
  EXPECT_EQ(ops.calls, Lines{u"convert"});
  EXPECT_FALSE(common::FileExists(common::ToPath(Marker())));
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_EQ(pauses, 0);
}

TEST_F(StartupJob, NorapiHandsOverThroughStartInMarkerAndWaitsForItsRemoval) {
  env.params.norapi = true;
  folder.Write("startIN.txt", "left over from an earlier run");
  on_pause = [this] {
    // The marker exists, emptied, for as long as the outside party takes.
    EXPECT_EQ(common::ReadFileBytes(common::ToPath(Marker())), std::string());
    EXPECT_EQ(env.end_requests, 0);
    if (pauses == 3) std::filesystem::remove(common::ToPath(Marker()));
  };
  Run();
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(env.fake_waits.sleeps_ms, (std::vector<std::uint32_t>{25, 25, 25})) << "short sleeps, never a busy loop";
  EXPECT_EQ(ops.calls, Lines{u"convert"});
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  EXPECT_EQ(folder.LogMessages(), (Lines{u"Выполнение операции выгрузки в ТСД", u"startIN = " + Marker()}));
}

// Without its marker the outside party never takes the database: the send has failed, and the
// operator is told so and gets the window.
// The marker's folder missing, or the making (call 1) or closing (call 2) of the file failing.
class UncreatableMarker : public StartupJob, public ::testing::WithParamInterface<int> {};

TEST_P(UncreatableMarker, FailsTheSend) {
  env.params.norapi = true;
  if (GetParam() == 0)
    env.params.program_folder = folder.ProgramFolder() + u"missing/";
  else
    env.fake_files.fail_call = GetParam();
  Run();
  if (GetParam() != 0) {
    EXPECT_EQ(env.fake_files.faults_injected, 1);
  }
  const auto log = folder.LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], u"startIN = " + env.params.program_folder + u"startIN.txt");
  EXPECT_EQ(log[2].rfind(u"Error  ", 0), 0u) << common::ToUtf8(log[2]);
  EXPECT_GT(log[2].size(), 7u);
  ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
  EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Error);
  EXPECT_EQ(env.fake_ui.dialogs[0].text, log[2].substr(7));
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(env.end_requests, 0);
}

INSTANTIATE_TEST_SUITE_P(FolderMissingCreateOrCloseFailing, UncreatableMarker, ::testing::Values(0, 1, 2));

TEST_F(StartupJob, ConversionFailureCreatesNoMarker) {
  env.params.norapi = true;
  ops.convert = Outcome::Fail;
  Run();
  EXPECT_FALSE(common::FileExists(common::ToPath(Marker())));
  EXPECT_EQ(env.end_requests, 0);
}

TEST_F(StartupJob, FetchWithPickerPassesShowmsgAndEnds) {
  for (const bool showmsg : {true, false}) {
    FakeEnvironment fresh;
    fresh.params = env.params;
    fresh.params.operation_code = 0;
    fresh.params.showmsg = showmsg;
    FakeOperations fresh_ops;
    RunStartupJob(fresh, fresh.Inputs(), fresh_ops);
    EXPECT_EQ(fresh_ops.calls, (Lines{u"receive", showmsg ? u"load 1" : u"load 0"}));
    EXPECT_EQ(fresh_ops.picker_folders, Lines{folder.ProgramFolder()}) << "the picker works in ProgramFolder";
    EXPECT_EQ(fresh.fake_ui.dialogs.size(), showmsg ? 1u : 0u);
    if (showmsg) {
      EXPECT_EQ(fresh.fake_ui.dialogs[0].text, u"Получение файла из ТСД выполнено!");
    }
    EXPECT_EQ(fresh.end_requests, 1);
  }
}

TEST_F(StartupJob, FetchWithoutFormatoutEndsAfterTheCopy) {
  env.params.operation_code = 255;
  env.params.formatout = false;
  Run();
  EXPECT_EQ(ops.calls, Lines{u"receive"});
  EXPECT_EQ(Kinds(), std::vector<Dialog::Kind>{Dialog::Message});
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_EQ(folder.LogMessages(), Lines{u"Выполнение операции загрузки из ТСД"});
}

TEST_F(StartupJob, FailedFetchRunsNoPickerAndLeavesTheWindowUp) {
  env.params.operation_code = 0;
  ops.receive = Outcome::Fail;
  Run();
  EXPECT_EQ(ops.calls, Lines{u"receive"});
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  EXPECT_EQ(env.end_requests, 0);
}

TEST_F(StartupJob, PickerErrorIsShownAndLeavesTheWindowUp) {
  env.params.operation_code = 0;
  env.params.showmsg = false;
  ops.load = Outcome::Throw;
  Run();
  EXPECT_EQ(Kinds(), std::vector<Dialog::Kind>{Dialog::Error});
  EXPECT_EQ(env.end_requests, 0);
}

// A No to the device link's retry question requests the end inside the operation: the run ends
// although the job failed, and the dispatch adds nothing.
TEST_F(StartupJob, EndRequestedByTheOperationStands) {
  struct DeclinedRetry : FakeOperations {
    bool SendDatabase(Environment& env, const std::u16string&, const std::u16string&) override {
      env.window().RequestEnd();
      return false;
    }
  } declined;
  RunStartupJob(env, env.Inputs(), declined);
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
}

}  // namespace
}  // namespace kestrel
