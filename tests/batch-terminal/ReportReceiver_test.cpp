#include "terminals/exchange/ReportReceiver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/files.h"
#include "common/text.h"
#include "terminals/exchange/DiskPorts.h"
#include "terminals/ObjectModel.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;
using testing::FakeBatchPorts;
using testing::FakeExchange;
using testing::ScriptedEvent;

TEST(BatchTerminalFiles, NamesPerFormNumber) {
  struct Case {
    std::int32_t form;
    std::u16string terminal_report, terminal_clear;
  };
  for (const Case& c : {Case{1, u"11.txt", u"1.txt"}, Case{3, u"33.txt", u"3.txt"},
                        Case{12, u"1212.txt", u"12.txt"}, Case{0, u"00.txt", u"0.txt"}}) {
    EXPECT_EQ(TerminalReportFile(c.form), c.terminal_report) << c.form;
    EXPECT_EQ(TerminalClearFile(c.form), c.terminal_clear) << c.form;
  }
}

TEST(BatchTerminalWait, DecisionOverStatusesAndTimes) {
  struct Case {
    std::int32_t status;
    std::int64_t ms;
    WaitOutcome outcome;
  };
  const Case cases[] = {
      {0, 0, WaitOutcome::KeepWaiting},          {0, 10'900, WaitOutcome::KeepWaiting},
      {0, 10'999, WaitOutcome::KeepWaiting},     {0, 11'000, WaitOutcome::TimedOut},
      {0, 60'000, WaitOutcome::TimedOut},        {120, 0, WaitOutcome::Finished},
      {180, 50'000, WaitOutcome::Finished},      {1210, 5, WaitOutcome::Finished},
      {150, 600'000, WaitOutcome::KeepWaiting},  {-3, 600'000, WaitOutcome::KeepWaiting},
  };
  for (const Case& c : cases) {
    const WaitStep step = NextWaitStep(c.status, c.ms);
    EXPECT_EQ(step.outcome, c.outcome) << c.status << " after " << c.ms << " ms";
    if (step.outcome == WaitOutcome::KeepWaiting) {
      EXPECT_GT(step.wait_ms, 0);
      EXPECT_LE(step.wait_ms, kWaitSliceMs);
    }
  }
  // Close to the limit the wait wakes exactly when it is reached, not a slice later.
  EXPECT_EQ(NextWaitStep(0, 10'900).wait_ms, 100);
  EXPECT_EQ(KeptStatus(130), 0);
  EXPECT_EQ(KeptStatus(190), 0);
  EXPECT_EQ(KeptStatus(150), 150);
}

class RecordCountFiles : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto file = folder_.Folder() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  RecordCountResult Count(const std::filesystem::path& file) {
    return CountRecords(ReadReportFileFacts(files_, common::FromPath(file), &common::DecodeAnsi), common::FromPath(file));
  }
  ComponentFolderFixture folder_;
  DiskFiles files_;
};

TEST_F(RecordCountFiles, CountsBySizeAndFirstLine) {
  const std::string line20(20, 'x');
  EXPECT_EQ(Count(Write("a.txt", line20 + "\r\n" + line20 + "\r\n" + line20 + "\r\n")).count, 3);
  EXPECT_EQ(Count(Write("b.txt", std::string(10, 'y') + "\r\n" + std::string(88, 'z'))).count, 8);
  EXPECT_EQ(Count(Write("c.txt", "")).count, 0);
  EXPECT_EQ(Count(folder_.Folder() / "missing.txt").count, 0);
  // Cyrillic characters are one character each in the system's code page.
  const auto r = Count(Write("d.txt", common::EncodeAnsi(u"Штрих;1\r\nШтрих;2\r\n")));
  EXPECT_EQ(r.count, 2);
  ASSERT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.log[0], u"Определение длины файла. Строка (7+2) - Штрих;1");
  EXPECT_EQ(r.log[1], u"Определение длины файла. Количество строк - 2");
}

TEST_F(RecordCountFiles, BadFilesGiveZeroAndALogLine) {
  // An empty first line would divide by the line break alone.
  const auto empty_head = Count(Write("e.txt", "\r\n12345678\r\n"));
  EXPECT_EQ(empty_head.count, 0);
  EXPECT_NE(common::ToUtf8(empty_head.log[1]).find("Первая строка пуста"), std::string::npos);
  // Beyond 2 GB the size no longer fits the count.
  ReportFileFacts huge{ReportFileFacts::Readable, 3'000'000'000LL, u"12345678"};
  const auto big = CountRecords(huge, u"big.txt");
  EXPECT_EQ(big.count, 0);
  EXPECT_NE(common::ToUtf8(big.log[1]).find("2 ГБ"), std::string::npos);
  EXPECT_EQ(CountRecords({ReportFileFacts::Readable, 2'147'483'647LL, u"12345678"}, u"f").count, 214'748'364);
}

// A file that is there but cannot be read has no known records: it is an error, not an empty report.
TEST_F(RecordCountFiles, AFileThatCannotBeReadRaisesAnErrorNamingIt) {
  struct Case {
    const char* what;
    std::filesystem::path file;
    const char* reason;
  };
  std::filesystem::create_directories(folder_.Folder() / "dir.txt");
  const auto locked = Write("locked.txt", "12345\r\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::vector<Case> cases = {
      {"a folder in its place", folder_.Folder() / "dir.txt", "на месте файла папка"},
      {"a name the system refuses to look up", folder_.Folder() / std::string(5000, 'x'), "файл не открывается"},
  };
  // Only where the permissions bite (not for the superuser).
  if (!std::ifstream(locked)) cases.push_back({"no right to read", locked, "файл не открывается"});
  // Reading the start of a process's own memory file fails with an input-output error.
  if (std::filesystem::exists("/proc/self/mem"))
    cases.push_back({"an input-output error", "/proc/self/mem", "ошибка ввода-вывода"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Count(c.file);
      ADD_FAILURE() << "no error";
    } catch (const ReportUnreadableError& e) {
      const std::u16string head = u"Не удалось прочитать файл отчета " + common::FromPath(c.file) + u": ";
      EXPECT_EQ(e.Text().substr(0, head.size()), head);
      EXPECT_NE(common::ToUtf8(e.Text()).find(c.reason), std::string::npos) << common::ToUtf8(e.Text());
    }
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The members with a scripted terminal.
class BatchMembers : public ::testing::Test {
 protected:
  BatchMembers() { object_.g_NumberForm = 3; }
  std::filesystem::path Local(const std::u16string& name) {
    return common::ToPath(TempFolder() + u"\\" + name);  // the folder as the component spells it
  }
  const std::u16string& TempFolder() const { return env_.TempFolder(); }
  ComponentState& Component() { return env_.State(); }
  std::string Log() {
    return common::ToUtf8(common::DecodeAnsi(common::ReadFileBytes(folder_.Folder() / "log.txt").value_or("")));
  }
  Value Get(std::int32_t property) {
    CallProperty(object_, property, m_get_value);
    return object_.g_Value;
  }
  Value Call(std::int32_t method) {
    object_.g_Value = Value::Integer(0);
    CallMethod(object_, method, m_execute);
    return object_.g_Value;
  }
  static constexpr std::int32_t kRecordCount = 30, kClear = 8, kGetCountRecord2 = 9, kShowProperties = 11;

  ComponentFolderFixture folder_;
  FakeBatchPorts ports_;
  Environment env_{ports_.Ports(), folder_.Load()};
  BatchTerminalLink& link_ = env_.BatchTerminal();
  T_vk_object object_{env_};
};

TEST_F(BatchMembers, RecordCountFetchesTheDoubledNameAndCountsTheLocalFile) {
  std::ofstream(folder_.Folder() / "config.ini") << "[PortParams]\r\nPortNumber=5\r\nBaudRate=9600\r\n";
  std::ofstream(Local(u"3.txt"), std::ios::binary) << "stale file of an earlier fetch";
  ports_.terminal_files[u"33.txt"] = std::string(20, 'a') + "\r\n" + std::string(20, 'b') + "\r\n";
  ports_.script = {{500, ScriptedEvent::Progress, 40},
                   {900, ScriptedEvent::Status, 130, u" соединение"},
                   {1000, ScriptedEvent::Deliver},
                   {1200, ScriptedEvent::Status, 180, u" принято"}};
  Component().Currec = 7;

  EXPECT_EQ(Get(kRecordCount).AsInteger(), 2);
  EXPECT_EQ(object_.g_CountRecord, 2);
  EXPECT_EQ(Component().Currec, 0);
  EXPECT_FALSE(Component().ReportOpen);
  EXPECT_EQ(ports_.record.pc_file, TempFolder() + u"\\3.txt");
  const std::vector<std::string> calls{"ClearProtocolOptionsList", "Comport 5", "Baudrate 9600", "IrDADevice 1",
                                       "AddReceiveFileFromTerminal 33.txt 1 0 0", "StartProtocol 1 10",
                                       "StopProtocol"};
  EXPECT_EQ(ports_.record.calls, calls);
  EXPECT_EQ(ports_.progress, std::vector<std::int32_t>{40});
  EXPECT_EQ(ports_.progress_shown, 1);
  EXPECT_FALSE(ports_.progress_visible);
  EXPECT_TRUE(ports_.boxes.empty());
  const std::string log = Log();
  for (const char* line : {" - RecordCount КолЗапОтчета\r\n", " - init start\r\n", " - init ini read\r\n",
                           " - withfloat=0\r\n", " - init ini read end\r\n", " - init end\r\n",
                           " - 130 соединение\r\n", " - 180 принято\r\n",
                           " - Определение длины файла. Количество строк - 2\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_LT(log.find("init start"), log.find("init end"));
}

TEST_F(BatchMembers, DefaultsWithoutConfigAndStopAtOnceAfter1210) {
  ports_.terminal_files[u"33.txt"] = "0123456789\r\n";
  ports_.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 1210, u""}};
  object_.g_NumberForm = 3;
  EXPECT_EQ(Call(kGetCountRecord2).AsInteger(), 1);
  const std::vector<std::string> calls{"ClearProtocolOptionsList", "Comport 3", "Baudrate 115200", "IrDADevice 1",
                                       "AddReceiveFileFromTerminal 33.txt 1 0 0", "StartProtocol 1 10",
                                       "StopProtocol"};
  EXPECT_EQ(ports_.record.calls, calls);  // stopped once, by the event
  EXPECT_NE(Log().find(" - GetCountRecord2\r\n"), std::string::npos);
}

TEST_F(BatchMembers, FailuresGiveTheirBoxesAndTexts) {
  object_.g_CountRecord = 42;
  // No sign of activity: 11 whole seconds end the wait.
  Component().Currec = 5;
  EXPECT_EQ(Call(kGetCountRecord2).AsInteger(), 0);
  EXPECT_GE(ports_.waited_ms, 11'000);
  EXPECT_LT(ports_.waited_ms, 11'000 + kWaitSliceMs);
  EXPECT_LE(ports_.longest_wait_ms, kWaitSliceMs);
  EXPECT_EQ(ports_.boxes, std::vector<std::u16string>{u"error: Время на ожидание ТСД истекло!"});
  EXPECT_EQ(object_.g_ResultDescription, u"Время на ожидание ТСД истекло!");
  EXPECT_EQ(Component().Currec, 5);  // GetCountRecord2 leaves the record pointer
  EXPECT_FALSE(ports_.progress_visible);

  // The file is not on the terminal.
  ports_.boxes.clear();
  ports_.started_at_ms = -1;
  ports_.script = {{300, ScriptedEvent::Status, 120, u" нет файла"}};
  EXPECT_EQ(Get(kRecordCount).AsInteger(), 0);
  EXPECT_EQ(ports_.boxes,
            std::vector<std::u16string>{u"error: Для повторной выгрузки перезайдите в режим обмена на ТСД!"});
  EXPECT_EQ(object_.g_ResultDescription, u"Файл для выгрузки не найден");
  EXPECT_EQ(object_.g_CountRecord, 42);
  EXPECT_EQ(ports_.record.calls.back(), "StartProtocol 1 10");  // the protocol is left running

  // A later success leaves the last failure text.
  ports_.started_at_ms = -1;
  ports_.terminal_files[u"33.txt"] = "abc\r\n";
  ports_.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 180, u""}};
  EXPECT_EQ(Get(kRecordCount).AsInteger(), 1);
  EXPECT_EQ(object_.g_ResultDescription, u"Файл для выгрузки не найден");
}

TEST_F(BatchMembers, ActivityAndStatusesDecideTheTimeLimit) {
  struct Case {
    const char* what;
    std::vector<ScriptedEvent> script;
    std::int32_t result;
    std::int64_t min_ms, max_ms;  // time the wait took
  };
  std::vector<ScriptedEvent> progress_every_5s;
  for (std::int64_t t = 5'000; t <= 60'000; t += 5'000) progress_every_5s.push_back({t, ScriptedEvent::Progress, 50});
  progress_every_5s.push_back({61'000, ScriptedEvent::Deliver});
  progress_every_5s.push_back({62'000, ScriptedEvent::Status, 180, u""});
  const Case cases[] = {
      {"regular progress keeps it alive", progress_every_5s, 1, 62'000, 62'000},
      {"another status suspends the limit",
       {{1'000, ScriptedEvent::Status, 150, u""}, {40'000, ScriptedEvent::Deliver},
        {40'000, ScriptedEvent::Status, 180, u""}},
       1, 40'000, 40'000},
      {"130 counts as none: the limit applies again from the start",
       {{1'000, ScriptedEvent::Status, 150, u""}, {20'000, ScriptedEvent::Status, 130, u""}},
       0, 20'000, 20'000 + kWaitSliceMs},
      {"190 counts as none after progress",
       {{8'000, ScriptedEvent::Progress, 10}, {9'000, ScriptedEvent::Status, 150, u""},
        {12'000, ScriptedEvent::Status, 190, u""}},
       0, 19'000, 19'000 + kWaitSliceMs},
      {"10.9 seconds are not yet enough",
       {{10'900, ScriptedEvent::Deliver}, {10'900, ScriptedEvent::Status, 180, u""}}, 1, 10'900, 10'900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ports_.started_at_ms = -1;
    ports_.waited_ms = 0;
    ports_.boxes.clear();
    ports_.terminal_files[u"33.txt"] = "abc\r\n";
    ports_.script = c.script;
    EXPECT_EQ(Call(kGetCountRecord2).AsInteger(), c.result);
    EXPECT_GE(ports_.waited_ms, c.min_ms);
    EXPECT_LE(ports_.waited_ms, c.max_ms);
    EXPECT_EQ(ports_.boxes.empty(), c.result != 0);
  }
}

TEST_F(BatchMembers, AnOpenReportIsCountedWithoutTheTerminal) {
  Component().ReportOpen = true;
  Component().Currec = 4;
  std::ofstream(Local(u"3.txt"), std::ios::binary) << "12345\r\n12345\r\n12345\r\n";
  EXPECT_EQ(Get(kRecordCount).AsInteger(), 3);
  EXPECT_EQ(object_.g_CountRecord, 3);
  EXPECT_EQ(Component().Currec, 0);
  EXPECT_TRUE(Component().ReportOpen);
  std::filesystem::remove(Local(u"3.txt"));
  EXPECT_EQ(Call(kGetCountRecord2).AsInteger(), 0);
  EXPECT_EQ(ports_.record.controls_created, 0);
  EXPECT_EQ(ports_.progress_shown, 0);
}

// Both counting members, through the terminal and while a report is open: an unreadable report
// file ends the member with an error that names it, and the count of an earlier report stays.
TEST_F(BatchMembers, AnUnreadableReportFileEndsTheMemberWithItsError) {
  struct Case {
    const char* what;
    std::int32_t member;
    bool as_property, report_open;
  };
  const Case cases[] = {{"RecordCount through the terminal", kRecordCount, true, false},
                        {"GetCountRecord2 through the terminal", kGetCountRecord2, false, false},
                        {"RecordCount of an open report", kRecordCount, true, true},
                        {"GetCountRecord2 of an open report", kGetCountRecord2, false, true}};
  // A folder (with something inside, so that it survives the removal before a fetch) where the
  // report file should be; the terminal's delivery cannot replace it.
  std::filesystem::create_directories(Local(u"3.txt") / "inside");
  const std::u16string text = u"Не удалось прочитать файл отчета " + TempFolder() + u"\\3.txt: на месте файла папка.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Component().ReportOpen = c.report_open;
    ports_.started_at_ms = -1;
    ports_.terminal_files[u"33.txt"] = "abc\r\n";
    ports_.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 180, u""}};
    object_.g_CountRecord = 42;
    object_.g_ResultDescription.clear();
    const int fetches = ports_.record.controls_created;
    try {
      c.as_property ? Get(c.member) : Call(c.member);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Text(), text);
    }
    EXPECT_EQ(object_.g_ResultDescription, text);
    EXPECT_EQ(object_.g_CountRecord, 42);
    EXPECT_EQ(ports_.record.controls_created - fetches, c.report_open ? 0 : 1);
    EXPECT_FALSE(ports_.progress_visible);
    EXPECT_FALSE(link_.Waiting());
    EXPECT_TRUE(ports_.boxes.empty());
  }
  EXPECT_NE(Log().find(" - Определение длины файла. " + common::ToUtf8(text) + "\r\n"), std::string::npos);
  std::filesystem::remove_all(Local(u"3.txt"));
}

TEST_F(BatchMembers, ClearDeletesTheFetchedFileOfFormsBelowFive) {
  object_.g_NumberForm = 5;
  EXPECT_EQ(Call(kClear).AsInteger(), 0);
  EXPECT_EQ(ports_.record.controls_created, 0);
  EXPECT_TRUE(ports_.boxes.empty());

  object_.g_NumberForm = 2;
  ports_.terminal_files[u"2.txt"] = "document\r\n";
  ports_.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 180, u""}};
  EXPECT_EQ(Call(kClear).AsInteger(), 0);
  EXPECT_EQ(ports_.record.pc_file, TempFolder() + u"\\_2_.txt");
  EXPECT_EQ(ports_.record.terminal_file, u"2.txt");
  EXPECT_FALSE(std::filesystem::exists(Local(u"_2_.txt")));
  EXPECT_EQ(ports_.boxes, std::vector<std::u16string>{u"plain: Документ удален с терминала"});
  EXPECT_EQ(ports_.record.calls.back(), "StartProtocol 1 10");  // Clear does not stop the protocol
  EXPECT_NE(Log().find(" - Clear. NumberForm=2\r\n"), std::string::npos);

  // The terminal said done but sent nothing.
  ports_.boxes.clear();
  ports_.started_at_ms = -1;
  ports_.script = {{200, ScriptedEvent::Status, 1210, u""}};
  Call(kClear);
  EXPECT_EQ(ports_.boxes, std::vector<std::u16string>{u"plain: Не удалось удалить документ с терминала"});
}

constexpr char16_t kBusyText[] = u"Обмен с терминалом сбора данных уже выполняется. Дождитесь его окончания и повторите.";

// The host may call again from the message processing of the wait; each member that would reach
// the terminal's port is refused then, the settings dialog with its connection test included.
TEST_F(BatchMembers, AMemberCalledDuringTheWaitIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Clear", [&] { CallMethod(object_, kClear, m_execute); }},
      {"GetCountRecord2", [&] { CallMethod(object_, kGetCountRecord2, m_execute); }},
      {"RecordCount", [&] { CallProperty(object_, kRecordCount, m_get_value); }},
      {"ShowProperties", [&] { CallMethod(object_, kShowProperties, m_execute); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string refusal;
    ports_.started_at_ms = -1;
    ports_.terminal_files[u"33.txt"] = "abc\r\n";
    ports_.script = {{100, ScriptedEvent::Call, 0, u"",
                      [&] {
                        try {
                          c.call();
                        } catch (const LinkBusyError& e) {
                          refusal = e.Text();
                        }
                      }},
                     {150, ScriptedEvent::Deliver},
                     {200, ScriptedEvent::Status, 180, u""}};
    const int controls = ports_.record.controls_created;
    EXPECT_EQ(Get(kRecordCount).AsInteger(), 1);
    EXPECT_EQ(refusal, kBusyText);
    EXPECT_EQ(ports_.record.controls_created - controls, 1);
    EXPECT_EQ(ports_.settings_shown, 0);
    EXPECT_FALSE(link_.Waiting());
  }
}

TEST_F(BatchMembers, TheSettingsDialogHoldsTheLinkWhileItIsOpen) {
  std::u16string refusal;
  ports_.while_settings_shown = [&] {
    try {
      Get(kRecordCount);
    } catch (const LinkBusyError& e) {
      refusal = e.Text();
    }
  };
  EXPECT_EQ(Call(kShowProperties).AsInteger(), 0);
  EXPECT_EQ(ports_.settings_shown, 1);
  EXPECT_EQ(refusal, kBusyText);
  EXPECT_EQ(ports_.record.controls_created, 0);
  EXPECT_FALSE(link_.Waiting());
  // Closed, it leaves the link free.
  ports_.while_settings_shown = nullptr;
  ports_.terminal_files[u"33.txt"] = "abc\r\n";
  ports_.script = {{100, ScriptedEvent::Deliver}, {200, ScriptedEvent::Status, 180, u""}};
  EXPECT_EQ(Get(kRecordCount).AsInteger(), 1);
}

TEST_F(BatchMembers, AMissingControlEndsTheMemberWithItsError) {
  ports_.fail_creation = true;
  try {
    Get(kRecordCount);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Не найден компонент связи с терминалом");
  }
  EXPECT_EQ(ports_.progress_shown, 0);
  EXPECT_FALSE(link_.Waiting());
  // A fresh control replaces the earlier one at every initialisation.
  ports_.fail_creation = false;
  link_.InitLink();
  link_.InitLink();
  EXPECT_EQ(ports_.record.controls_alive, 1);
}

// The control's process (a 64-bit host's helper) ends mid-receive: the wait ends at once with the
// lost link's error instead of the time limit, and a report it may have left cut short is gone.
// A loss heard in the same round as the final status leaves the whole report counted.
TEST_F(BatchMembers, ALostControlProcessEndsTheWaitWithItsErrorAndNoHalfReport) {
  struct Case {
    const char* what;
    std::vector<ScriptedEvent> script;
    bool lost;
  };
  const Case cases[] = {
      {"lost after half the file", {{300, ScriptedEvent::Deliver}, {400, ScriptedEvent::Lost}}, true},
      {"lost during a status that suspends the time limit",
       {{300, ScriptedEvent::Deliver}, {400, ScriptedEvent::Status, 150, u""}, {60'000, ScriptedEvent::Lost}}, true},
      {"lost right after the final status",
       {{300, ScriptedEvent::Deliver}, {400, ScriptedEvent::Status, 180, u""}, {400, ScriptedEvent::Lost}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ports_.terminal_files[u"33.txt"] = "0123456789\r\n0123";
    ports_.script = c.script;
    ports_.started_at_ms = -1;
    object_.g_ResultDescription = u"earlier";
    const std::int64_t before = ports_.now_ms;
    if (c.lost) {
      try {
        Get(kRecordCount);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::LinkLost);
        EXPECT_EQ(e.Text(), LinkLost(LinkLoss::Ended).Text());
      }
      EXPECT_FALSE(std::filesystem::exists(Local(u"3.txt")));
      EXPECT_LT(ports_.now_ms - before, 61'000) << "the wait went on after the loss";
      EXPECT_NE(Log().find(common::ToUtf8(LinkLost(LinkLoss::Ended).Text())), std::string::npos);
    } else {
      EXPECT_EQ(Get(kRecordCount).AsInteger(), 1);
    }
    EXPECT_EQ(object_.g_ResultDescription, u"earlier");
    EXPECT_TRUE(ports_.boxes.empty());
    EXPECT_FALSE(ports_.progress_visible);
    EXPECT_FALSE(link_.Waiting());
  }
}

TEST(BatchMembersWithoutAControl, SayWhatIsMissing) {
  ComponentFolderFixture folder;
  FakeExchange outside;  // its control factory finds no control
  Environment env(outside.Ports(), folder.Load());
  T_vk_object object(env);
  EXPECT_THROW(CallMethod(object, 8, m_execute), Error);
  EXPECT_THROW(CallProperty(object, 30, m_get_value), Error);
}

}  // namespace
}  // namespace terminals
