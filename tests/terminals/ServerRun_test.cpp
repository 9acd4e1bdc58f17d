// One exchange per folder and the outcome told truly, for the class Terminals: a held folder
// refuses the job at once and touches nothing; a run's job travels in its job file; the server's
// start, exit code and logged reason decide the member's outcome; a fetch offers only the
// documents its run brought.
#include "terminals/exchange/ServerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/exchange_result.h"
#include "terminals/exchange/ExchangeLaunch.h"
#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;

class ServerRun : public ::testing::Test, public ExchangeFixture {
 protected:
  std::u16string Folder() const { return component.Exchange().folder; }
  std::u16string JobFile() const { return Folder() + u"exchange-job.ini"; }
  std::u16string Exelog() const { return Folder() + u"exelog.txt"; }
  // A run that fails as the exchange server does: its closing line after an earlier run's.
  void FailRunWith(const std::u16string& reason) {
    env.exit_code = common::kExitFailed;
    env.files[Exelog()] = common::EncodeAnsi(u"03.05 10:00:00: Приложение инициализируется\r\n03.05 10:00:01: " +
                                             common::FailureLogMessage(u"вчерашняя причина") + u"\r\n");
    env.on_open = [this, reason] {
      env.files[Exelog()] += common::EncodeAnsi(u"03.05 11:00:00: Приложение инициализируется\r\n03.05 11:00:02: " +
                                                common::FailureLogMessage(reason) + u"\r\n");
    };
  }
  ErrorKind KindOf(const std::function<void()>& run, std::u16string* text = nullptr) {
    try {
      run();
    } catch (const Error& e) {
      if (text) *text = e.Text();
      return e.Kind();
    }
    ADD_FAILURE() << "no error";
    return ErrorKind::Failed;
  }
  void UploadOneRow() {
    AddRow(u"4600", u"Хлеб", u"25", u"");
    Call(kDownLoadTable);
  }
};

// A second job, the other class's or another host's, while the folder is held: refused at once,
// with the text, before a byte is written or a server started; the host sees the text.
TEST_F(ServerRun, AHeldFolderRefusesUploadAndFetchAtOnceAndTouchesNothing) {
  std::ofstream(folder.Folder() / "config.ini", std::ios::binary) << "[operation]\r\nvalue=0\r\n";
  PutOutTsd(u"|1;вчера;\r\n?1;2;3;4;5;111;\r\n");
  component.State().Memo = {u"?earlier"};
  env.locks.held.insert(Folder());  // another job has it
  const std::u16string busy = common::ExchangeBusyText(Folder());

  std::u16string text;
  EXPECT_EQ(KindOf([&] { UploadOneRow(); }, &text), ErrorKind::ExchangeBusy);
  EXPECT_EQ(text, busy);
  EXPECT_EQ(o.g_ResultDescription, busy);
  o.g_ResultDescription.clear();
  EXPECT_EQ(KindOf([&] { Call(kBeginReport); }), ErrorKind::ExchangeBusy);
  Call(kGetCountRecord);
  EXPECT_EQ(o.g_ResultDescription, busy);

  EXPECT_TRUE(env.started.empty());
  EXPECT_FALSE(env.files.contains(InTsd()));
  EXPECT_FALSE(env.files.contains(JobFile()));
  EXPECT_EQ(OperationValue(), 0) << "config.ini untouched";
  EXPECT_EQ(component.State().Memo, std::vector<std::u16string>{u"?earlier"});
  EXPECT_TRUE(env.shown.empty());
  EXPECT_TRUE(env.pauses.empty()) << "nothing waited for";
}

// The folder is held from before in.tsd is written until the server has ended, the server shares
// the hold, and the folder is free again after the job, also after one that failed.
TEST_F(ServerRun, TheLockSpansTheWholeJobAndIsFreeAfterIt) {
  env.server_checks = 2;
  std::vector<bool> held_when;
  env.on_open = [&] {
    held_when.push_back(env.locks.Held(Folder()));
    held_when.push_back(env.files.contains(InTsd()));
  };
  UploadOneRow();
  EXPECT_EQ(held_when, (std::vector<bool>{true, true}));
  EXPECT_EQ(env.locks.shared_with[Folder()], std::vector<std::uint32_t>{4100});
  EXPECT_FALSE(env.locks.Held(Folder()));

  FailRunWith(u"Нет связи с ТСД");
  EXPECT_EQ(KindOf([&] { UploadOneRow(); }), ErrorKind::ServerFailed);
  EXPECT_FALSE(env.locks.Held(Folder()));
  env.exit_code = 0;
  env.on_open = nullptr;
  UploadOneRow();
  EXPECT_EQ(env.started.size(), 3u);
}

// The job reaches the server in the run's job file, named on its command line; the file goes
// afterwards. The shared config.ini still gets [operation] value, as scripts expect.
TEST_F(ServerRun, TheJobTravelsInItsOwnFileNamedOnTheCommandLine) {
  std::string job_at_start;
  env.on_open = [&] { job_at_start = env.files[JobFile()]; };
  Call(kGetCountRecord);
  ASSERT_EQ(env.parameters, std::vector<std::u16string>{u"/job \"" + JobFile() + u"\""});
  const common::JobFileRead job = common::ParseJobFile(job_at_start);
  ASSERT_TRUE(job.settings) << common::ToUtf8(job.problem);
  EXPECT_EQ(*job.settings, (std::vector<common::JobSetting>{{u"operation", u"value", u"0"}}));
  EXPECT_FALSE(env.files.contains(JobFile()));
  EXPECT_EQ(OperationValue(), 0);
}

// Waiting is for the process this job started, one wait after another, with no look at other
// processes: a job that runs ten seconds is ten waits and one log line.
TEST_F(ServerRun, TheWaitIsForItsOwnServer) {
  env.server_checks = 10;
  component.State().Currec = 4;
  RunExchange(component, 1);
  EXPECT_EQ(env.pauses, std::vector<std::chrono::milliseconds>(11, std::chrono::milliseconds(1000)));
  EXPECT_EQ(env.CountLog(u"Сервер обмена работает"), 1);
  EXPECT_EQ(component.State().Currec, 0);
  EXPECT_EQ(env.log.back(), u"Конец выполнения обмена");
}

// A server that did not start, or ended with its failure code, fails the member with the reason:
// the system's, this run's closing line in exelog.txt, or the code when the run logged none.
TEST_F(ServerRun, AFailedServerIsAnErrorWithThisRunsReason) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::u16string want;
  };
  const Case cases[] = {
      {"no start", [this] { env.fail_start = true; },
       u"Не удалось запустить сервер обмена " + component.Exchange().Server() + u": Не найден указанный файл."},
      {"logged reason", [this] { FailRunWith(u"Прервалась связь с ТСД при передаче файла"); },
       u"Сервер обмена не выполнил задание: Прервалась связь с ТСД при передаче файла"},
      {"no reason logged", [this] { env.exit_code = 1; },
       u"Сервер обмена завершился с ошибкой (код 1); причина не записана в " + component.Exchange().File(u"exelog.txt") +
           u"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.fail_start = false;
    env.exit_code = 0;
    env.on_open = nullptr;
    env.files.erase(Exelog());
    c.arrange();
    std::u16string text;
    o.g_ResultDescription.clear();
    EXPECT_EQ(KindOf([&] { UploadOneRow(); }, &text), ErrorKind::ServerFailed);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(o.g_ResultDescription, c.want);
    o.g_ResultDescription.clear();
    EXPECT_EQ(KindOf([&] { Call(kBeginReport); }, &text), ErrorKind::ServerFailed);
    EXPECT_EQ(text, c.want);
    EXPECT_FALSE(component.State().ReportOpen);
    EXPECT_FALSE(env.files.contains(JobFile()));
  }
}

// A fetch offers only what its run brought: after a failed fetch, or one that brought no new
// out.tsd, no document of an earlier one is offered or left to read; the earlier file stays.
TEST_F(ServerRun, AFetchNeverOffersDocumentsItsRunDidNotBring) {
  const std::u16string yesterday = u"|1;вчера;\r\n?1;2;3;4;5;111;\r\n";
  env.operator_choice = [](const std::vector<std::u16string>&) { return std::optional<std::size_t>(0); };
  env.on_open = [this] { PutOutTsd(u"|2;сегодня;\r\n?1;2;3;4;7;222;\r\n"); };
  Call(kBeginReport);
  EXPECT_EQ(component.State().Memo, std::vector<std::u16string>{u"?1;2;3;4;7;222;"});
  Call(kEndReport);

  PutOutTsd(yesterday);
  FailRunWith(u"Нет связи с ТСД");
  Call(kGetCountRecord);
  EXPECT_NE(o.g_ResultDescription.find(u"Нет связи с ТСД"), std::u16string::npos);
  EXPECT_TRUE(component.State().Memo.empty());
  EXPECT_EQ(Call(kGetRecord).AsInteger(), 1) << "no record of an earlier fetch";

  // The server says it succeeded but out.tsd is the one that lay there.
  env.exit_code = 0;
  env.on_open = nullptr;
  o.g_ResultDescription.clear();
  std::u16string text;
  EXPECT_EQ(KindOf([&] { Call(kBeginReport); }, &text), ErrorKind::ServerFailed);
  EXPECT_EQ(text, u"Сервер обмена не получил с терминала новый файл документов " + OutTsd() + u".");
  EXPECT_TRUE(component.State().Memo.empty());
  EXPECT_EQ(env.shown.size(), 1u) << "only the first fetch's list was shown";
  EXPECT_EQ(common::DecodeAnsi(env.files[OutTsd()]), yesterday) << "the earlier file is kept";
}

TEST(BroughtByRun, ANewFileOrAChangedOneIsTheRunsTheSameOneIsNot) {
  const FileFacts none{}, old{FileFacts::File, 10, 500}, resized{FileFacts::File, 11, 500},
      rewritten{FileFacts::File, 10, 501}, folder{FileFacts::Folder, 0, 0};
  EXPECT_TRUE(BroughtByRun(none, old));
  EXPECT_TRUE(BroughtByRun(old, resized));
  EXPECT_TRUE(BroughtByRun(old, rewritten));
  EXPECT_FALSE(BroughtByRun(old, old));
  EXPECT_FALSE(BroughtByRun(old, none));
  EXPECT_FALSE(BroughtByRun(none, folder));
}

}  // namespace
}  // namespace terminals
