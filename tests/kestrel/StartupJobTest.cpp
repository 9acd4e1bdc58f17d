#include <gtest/gtest.h>

#include <optional>

#include "FakeOperations.h"
#include "common/exchange_result.h"
#include "common/text.h"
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
    outcome = RunStartupJob(env, env.Inputs(), ops);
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
  common::JobOutcome outcome = common::JobOutcome::kNoJob;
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

// How each way a job can end reaches the program that started the run: the outcome that becomes
// the exit code, and the closing line of exelog.txt with the reason, as the starter reads it.
TEST_F(StartupJob, OutcomeAndLoggedReasonOfEveryEnding) {
  using common::JobOutcome;
  struct Row {
    const char* name;
    std::uint8_t operation_code;
    bool norapi, nordp;
    Outcome convert, send, receive, load;
    std::u16string note;  // what a failing operation notes as its reason
    bool declines_retry;  // the failing send requests the end itself, as a No to the retry question does
    JobOutcome outcome;
    std::optional<std::u16string> reason;  // as read back from the log
    int end_requests;
  };
  const Outcome S = Outcome::Succeed, F = Outcome::Fail, T = Outcome::Throw;
  const Row rows[] = {
      {"send done", 1, false, false, S, S, S, S, u"", false, JobOutcome::kSucceeded, std::nullopt, 1},
      {"send kept for an outside party", 1, true, true, S, F, S, S, u"", false, JobOutcome::kSucceeded, std::nullopt, 1},
      {"fetch and picker done", 0, false, false, S, S, S, S, u"", false, JobOutcome::kSucceeded, std::nullopt, 1},
      {"conversion failed with its reason", 1, false, false, F, S, S, S, u"Ошибка при конвертации данных!\r\nнет in.tsd",
       false, JobOutcome::kFailed, u"Ошибка при конвертации данных! нет in.tsd", 0},
      {"push failed without a word", 1, false, false, S, F, S, S, u"", false, JobOutcome::kFailed,
       u"Выгрузка в ТСД не выполнена", 0},
      {"pull failed without a word", 0, false, false, S, S, F, S, u"", false, JobOutcome::kFailed,
       u"Загрузка из ТСД не выполнена", 0},
      {"pull failed with its reason", 0, false, false, S, S, F, S, u"Ошибка получения файла из ТСД!", false,
       JobOutcome::kFailed, u"Ошибка получения файла из ТСД!", 0},
      {"conversion threw", 1, false, false, T, S, S, S, u"", false, JobOutcome::kFailed, u"Сбой: convert", 0},
      {"push threw", 1, false, false, S, T, S, S, u"", false, JobOutcome::kFailed,
       u"Сбой: send " + folder.ProgramFolder() + u"|\\Edited\\", 0},
      {"picker threw", 0, false, false, S, S, S, T, u"", false, JobOutcome::kFailed, u"Сбой: load 1", 0},
      {"retry declined: the run ends, failed", 1, false, false, S, F, S, S, u"ТСД не подключен", true,
       JobOutcome::kFailed, u"ТСД не подключен", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder log_folder;
    FakeEnvironment fresh;
    fresh.LogInto(log_folder.path());
    fresh.params = env.params;
    fresh.params.operation_code = row.operation_code;
    fresh.params.norapi = row.norapi;
    fresh.params.nordp = row.nordp;
    fresh.edit2 = env.edit2;
    fresh.NoteFailure(u"left over from an earlier operation");
    struct Scripted : FakeOperations {
      bool declines_retry = false;
      bool SendDatabase(Environment& e, const std::u16string& local, const std::u16string& device) override {
        const bool done = FakeOperations::SendDatabase(e, local, device);
        if (!done && declines_retry) e.window().RequestEnd();
        return done;
      }
    } ops_of_row;
    ops_of_row.convert = row.convert;
    ops_of_row.send = row.send;
    ops_of_row.receive = row.receive;
    ops_of_row.load = row.load;
    ops_of_row.failure_note = row.note;
    ops_of_row.declines_retry = row.declines_retry;

    const JobOutcome outcome = RunStartupJob(fresh, fresh.Inputs(), ops_of_row);

    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(common::ExitCodeOf(outcome) == 0, row.outcome == JobOutcome::kSucceeded);
    EXPECT_EQ(fresh.end_requests, row.end_requests);
    const auto log = common::ReadFileBytes(log_folder.path() / "exelog.txt");
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(common::LastFailureText(common::DecodeAnsi(*log)), row.reason);
    const auto messages = log_folder.LogMessages();
    EXPECT_EQ(messages.back().starts_with(u"Операция не выполнена: "), row.reason.has_value()) << "the closing line is last";
  }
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
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], u"startIN = " + env.params.program_folder + u"startIN.txt");
  EXPECT_EQ(log[2].rfind(u"Error  ", 0), 0u) << common::ToUtf8(log[2]);
  EXPECT_GT(log[2].size(), 7u);
  ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
  EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Error);
  EXPECT_EQ(env.fake_ui.dialogs[0].text, log[2].substr(7));
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(env.end_requests, 0);
  EXPECT_EQ(outcome, common::JobOutcome::kFailed);
  EXPECT_EQ(common::LastFailureText(common::DecodeAnsi(common::ReadFileBytes(folder.path() / "exelog.txt").value())),
            env.fake_ui.dialogs[0].text) << "the reason is what the operator was shown";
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
