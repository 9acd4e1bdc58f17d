// The exchange members of the real Terminals.dll, driven by the host emulator, with a stand-in
// exchange server beside the component that records the job it saw. The host reaches the
// component through COM, or through Native API when ADDIN_TECHNOLOGY is "native": the same cases,
// each answer in its technology's word.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "tests/wine/lib/wintest.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;

int Count(const std::vector<std::string>& lines, const std::string& wanted) {
  int n = 0;
  for (const auto& l : lines) n += l == wanted;
  return n;
}

bool Has(const std::vector<std::string>& lines, const std::string& wanted) { return Count(lines, wanted) > 0; }

// The word with which the technology answers a request that succeeded.
std::string Ok() { return ThroughNativeApi() ? "true" : "S_OK"; }

// One registered copy of the component with the stand-in server beside it serves the suite;
// each test starts with the folder's exchange files gone.
class Exchange : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = FreshFolder(L"exchange");
    dll_ = folder_ + L"\\Terminals.dll";
    ready_ = CopyInto(FromBuildTree(TERMINALS_DLL), dll_) &&
             CopyInto(FromBuildTree(STANDIN_KESTREL), folder_ + L"\\Kestrel.exe") &&
             wine_tests::Run(L"regsvr32.exe /s \"" + dll_ + L"\"") == 0;
  }
  static void TearDownTestSuite() { wine_tests::Run(L"regsvr32.exe /s /u \"" + dll_ + L"\""); }

  void SetUp() override {
    ASSERT_TRUE(ready_);
    for (const wchar_t* name : {L"in.tsd", L"out.tsd", L"standin-out.tsd", L"standin-in-1.tsd", L"standin-in-2.tsd",
                                L"standin-jobs.txt", L"log.txt", L"config.ini", L"session.script", L"goods.txt",
                                L"second.script", L"exelog.txt", L"exchange-job.ini"}) {
      const std::wstring path = folder_ + L"\\" + name;
      DeleteFileW(path.c_str());
      RemoveDirectoryW(path.c_str());
    }
  }

  std::string PathUtf8(const wchar_t* name) { return WideToUtf8(folder_ + L"\\" + name); }
  void Put(const wchar_t* name, const std::string& bytes) {
    std::ofstream(PathUtf8(name), std::ios::binary) << bytes;
  }
  // A path as a script word takes it: in quotes, with forward slashes.
  std::string ScriptPath(const wchar_t* name) {
    std::string path = PathUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }
  std::string Bytes(const wchar_t* name) {
    return common::ReadFileBytes(common::ToPath(common::FromUtf8(PathUtf8(name)))).value_or("(missing)");
  }
  std::string Ansi(const std::u16string& text) { return common::EncodeAnsi(text); }
  // The component log's messages, without their time stamps, in UTF-8.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    for (const auto& line : Lines(common::ToUtf8(common::DecodeAnsi(Bytes(L"log.txt"))))) {
      const auto dash = line.find(" - ");
      out.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
    }
    return out;
  }
  std::vector<std::string> Jobs() {
    std::vector<std::string> jobs;
    for (const auto& line : Lines(Bytes(L"standin-jobs.txt")))
      if (line.starts_with("job ")) jobs.push_back(line);
    return jobs;
  }

  // The host emulator's arguments before the script: the technology it reaches the component by.
  std::wstring Technology() { return ThroughNativeApi() ? L"--native \"" + dll_ + L"\" " : L""; }

  // Runs a session script (UTF-8 lines) with the component created first; gives its output.
  std::vector<std::string> Session(const std::string& body) { return Script("create AddIn.Terminals\n" + body); }
  // Runs a whole session script.
  std::vector<std::string> Script(const std::string& whole) {
    Put(L"session.script", whole);
    std::string output;
    EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" " + Technology() + L"\"" + folder_ +
                                  L"\\session.script\"",
                              &output),
              0)
        << output;
    return Lines(output);
  }

  static inline std::wstring folder_, dll_;
  static inline bool ready_ = false;
};

TEST_F(Exchange, TwoRowsGoIntoInTsdByteForByteAndTheSendJobRuns) {
  const auto out = Session(
      "set FormNumber i:12\n"
      "call BeginDownLoadTable\n"
      "call AddInTable s:5000\ncall AddInTable s:Хлеб\ncall AddInTable s:25.50\ncall AddInTable s:\"\"\n"
      "call AddInTable s:1234\ncall AddInTable s:Молоко\ncall AddInTable i:60\ncall AddInTable s:\"1 л\"\n"
      "call DownLoadTable\n");
  EXPECT_TRUE(Has(out, "CallAsFunc(3): " + Ok() + " I4 0")) << ::testing::PrintToString(out);
  const std::string want = Ansi(u"@0;1234;0;60;Молоко;1 л;\r\n@1;5000;0;25.50;Хлеб;;\r\n");
  EXPECT_EQ(Bytes(L"in.tsd"), want);
  EXPECT_EQ(Bytes(L"standin-in-1.tsd"), want);  // whole when the server started
  EXPECT_EQ(Jobs(), std::vector<std::string>{"job 1"});
  const auto log = Log();
  EXPECT_TRUE(Has(log, "DownLoadTable - 12")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "Запуск сервера"));
  EXPECT_TRUE(Has(log, WideToUtf8(folder_) + "\\Kestrel.exe"));
  EXPECT_EQ(log.back(), "Конец выполнения обмена");
}

TEST_F(Exchange, TextOrderAndASecondTableFromCodeZero) {
  Put(L"goods.txt", "2\tХлеб\t30\t\n1\tСыр\t90\tкг\n");
  Session(
      "call AddInTable s:9\ncall AddInTable s:x\ncall AddInTable s:1\ncall AddInTable s:\"\"\n"
      "call AddInTable s:abc\ncall AddInTable s:x\ncall AddInTable s:1\ncall AddInTable s:\"\"\n"
      "call AddInTable s:ABC\ncall AddInTable s:y\ncall AddInTable s:1\ncall AddInTable s:\"\"\n"
      "call AddInTable s:10\ncall AddInTable s:z\ncall AddInTable s:1\ncall AddInTable s:\"\"\n"
      "call DownLoadTable\n"
      "upload \"" + ScriptPath(L"goods.txt") + "\"\n");
  EXPECT_EQ(Bytes(L"standin-in-1.tsd"), "@0;10;0;1;z;;\r\n@1;9;0;1;x;;\r\n@2;ABC;0;1;y;;\r\n@3;abc;0;1;x;;\r\n");
  EXPECT_EQ(Bytes(L"standin-in-2.tsd"), Ansi(u"@0;1;0;90;Сыр;кг;\r\n@1;2;0;30;Хлеб;;\r\n"));
  EXPECT_EQ(Jobs(), (std::vector<std::string>{"job 1", "job 1"}));
}

TEST_F(Exchange, AnEmptyTableStillRunsTheServer) {
  Session("call BeginDownLoadTable\ncall DownLoadTable\n");
  EXPECT_EQ(Bytes(L"in.tsd"), "");
  EXPECT_EQ(Jobs(), std::vector<std::string>{"job 1"});
}

TEST_F(Exchange, AValueThatCannotBecomeTextAddsNothing) {
  const auto out = Session(
      "call AddInTable s:1\ncall AddInTable null\ncall AddInTable s:a\ncall AddInTable s:2\ncall AddInTable s:b\n"
      "call DownLoadTable\n");
  bool reported = false;
  for (const auto& l : out) reported = reported || l.find("Параметр номер 1 не может быть преобразован в строку.") != std::string::npos;
  EXPECT_TRUE(reported) << ::testing::PrintToString(out);
  EXPECT_EQ(Bytes(L"in.tsd"), Ansi(u"@0;1;0;2;a;b;\r\n"));
}

TEST_F(Exchange, AFolderInPlaceOfInTsdIsReportedAndStartsNoServer) {
  CreateDirectoryW((folder_ + L"\\in.tsd").c_str(), nullptr);
  const auto out = Session("call AddInTable s:1\ncall AddInTable s:a\ncall AddInTable s:2\ncall AddInTable s:b\n"
                           "call DownLoadTable\nget ResultDescription\n");
  bool reported = false;
  for (const auto& l : out) reported = reported || l.find("Не удалось записать файл") != std::string::npos;
  EXPECT_TRUE(reported) << ::testing::PrintToString(out);
  EXPECT_TRUE(Jobs().empty());
  RemoveDirectoryW((folder_ + L"\\in.tsd").c_str());
}

// A host script that hands its rows over again after the failed write, without BeginDownLoadTable,
// finds the table emptied by the failure: the retry writes each row once.
TEST_F(Exchange, ARetryAfterAFailedWriteHoldsOnlyTheRowsHandedOverSince) {
  CreateDirectoryW((folder_ + L"\\in.tsd").c_str(), nullptr);
  const std::string row = "call AddInTable s:1\ncall AddInTable s:a\ncall AddInTable s:2\ncall AddInTable s:b\n";
  const auto out =
      Session(row + "call DownLoadTable\nremove \"" + ScriptPath(L"in.tsd") + "\"\n" + row + "call DownLoadTable\n");
  EXPECT_TRUE(Has(out, "remove: done")) << ::testing::PrintToString(out);
  EXPECT_EQ(Bytes(L"in.tsd"), "@0;1;0;2;a;b;\r\n");
  EXPECT_EQ(Bytes(L"standin-in-1.tsd"), "@0;1;0;2;a;b;\r\n");
  EXPECT_EQ(Jobs(), std::vector<std::string>{"job 1"});
}

TEST_F(Exchange, TheChosenDocumentComesBackRecordByRecord) {
  Put(L"standin-out.tsd", Ansi(u"|1;Приход;Приход 12;\r\n?12;7;10.5;4;3;111;\r\n?12;8;2;1;5;222;\r\n"
                               u"|2;Возврат;Возврат 3;\r\n?13;1;1;1;2,5;333;\r\n"));
  const auto out = Session(
      "choose 1\nreport\nchosen\n"
      "choose cancel\ncall BeginReport\ncall BeginReport\ncall GetCountRecord\nchosen\n");
  const std::vector<std::string> want = {
      "> report",
      "BeginReport: I4 0",
      "GetCountRecord: I4 1",
      "record 1: GetField(1)=BSTR \"333\" GetField(2)=R8 2.5 GetField(3)=I4 2 Field1=BSTR \"333\" Field2=R8 2.5 "
      "Field3=I4 2",
      "GetRecord: I4 1",
      "EndReport: I4 0",
      "> chosen",
      "document list: 2 entries, pointer: hand, font: Terminal 20",
      "  |1;Приход;Приход 12;",
      "  |2;Возврат;Возврат 3;",
      "double-clicked entry 1",
  };
  auto at = std::find(out.begin(), out.end(), "> report");
  ASSERT_NE(at, out.end()) << ::testing::PrintToString(out);
  EXPECT_EQ(std::vector<std::string>(at, at + std::min<std::ptrdiff_t>(out.end() - at, want.size())), want);
  // After EndReport the next opening fetches again; the one after it, without EndReport, does not.
  EXPECT_EQ(Jobs(), (std::vector<std::string>{"job 0", "job 0"}));
  EXPECT_TRUE(Has(out, "closed with nothing selected"));
  EXPECT_TRUE(Has(out, "CallAsFunc(4): " + Ok() + " I4 0")) << ::testing::PrintToString(out);
}

// The document list as the operator sees it, read from another process while the host waits.
TEST_F(Exchange, TheDocumentListWindow) {
  Put(L"standin-out.tsd", Ansi(u"|1;Приход;Приход 12;\r\n?12;7;10.5;4;3;111;\r\n|2;Возврат;\r\n"));
  Put(L"session.script", "create AddIn.Terminals\ncall BeginReport\ncall GetRecord\nget Field1\n");
  std::wstring script = folder_ + L"\\session.script";
  wintest::Process host(FromBuildTree(ADDIN_HOST), folder_, Technology() + L"\"" + script + L"\"");
  ASSERT_TRUE(host.Started());
  HWND view = wintest::WaitForWindow(host.Id(), L"Документы", L"TFViewDocuments", std::chrono::seconds(30));
  ASSERT_NE(view, nullptr);
  const LONG style = GetWindowLongW(view, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_DLGFRAME));
  EXPECT_TRUE(GetWindowLongW(view, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const SIZE client = wintest::ClientSize(view);
  EXPECT_EQ(client.cx, 645);
  EXPECT_EQ(client.cy, 454);
  RECT r{};
  GetWindowRect(view, &r);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  // (The pointer and the font are read inside the host's process: see TheChosenDocumentComesBackRecordByRecord.)
  const auto list = wintest::ControlNamed(view, L"ListBox1");
  ASSERT_TRUE(list);
  EXPECT_EQ(wintest::ClassOf(list->hwnd), L"ListBox");
  EXPECT_EQ(list->rect.left, 0);
  EXPECT_EQ(list->rect.top, 0);
  EXPECT_EQ(list->rect.right, 645);
  EXPECT_EQ(list->rect.bottom, 454);
  EXPECT_EQ(SendMessageW(list->hwnd, LB_GETITEMHEIGHT, 0, 0), 18);
  EXPECT_EQ(SendMessageW(list->hwnd, LB_GETCOUNT, 0, 0), 2);
  wintest::Screenshot(view, L"documents-window");
  // A double-click with nothing selected chooses nothing and leaves the list open.
  PostMessageW(view, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->hwnd), LBN_DBLCLK), reinterpret_cast<LPARAM>(list->hwnd));
  Sleep(300);
  EXPECT_TRUE(IsWindowVisible(view));
  SendMessageW(list->hwnd, LB_SETCURSEL, 0, 0);
  PostMessageW(view, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->hwnd), LBN_DBLCLK), reinterpret_cast<LPARAM>(list->hwnd));
  ASSERT_TRUE(host.WaitForExit(std::chrono::seconds(30)));
  const auto log = Log();
  EXPECT_TRUE(Has(log, "Номер строки выбранного документа 0")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Has(log, "GetRecord:  Info(f1=\"111\", f2=f3=\"3\")"));
}

TEST_F(Exchange, TheSystemCloseCommandChoosesTheSelectedEntry) {
  Put(L"standin-out.tsd", Ansi(u"|1;a;\r\n?1;2;3;4;5;111;\r\n|2;b;\r\n?1;2;3;4;6;222;\r\n"));
  const auto out = Session("choose close 0\ncall GetCountRecord\ncall GetRecord\nget Field1\nchosen\n"
                           "call EndReport\nchoose cancel\ncall GetCountRecord\nchosen\n");
  EXPECT_TRUE(Has(out, "GetPropVal(14): " + Ok() + " BSTR \"111\"")) << ::testing::PrintToString(out);
  EXPECT_TRUE(Has(out, "closed with entry 0 selected"));
  EXPECT_TRUE(Has(out, "closed with nothing selected"));
  EXPECT_TRUE(Has(out, "CallAsFunc(4): " + Ok() + " I4 0")) << ::testing::PrintToString(out);
}

TEST_F(Exchange, AFileOfDocumentLinesOnlyShowsNoWindow) {
  Put(L"standin-out.tsd", Ansi(u"?1;2;3;4;5;111;\r\n?1;2;3;4;6;222;\r\n"));
  const auto out = Session("call GetCountRecord\ncall GetRecord\n");
  EXPECT_TRUE(Has(out, "CallAsFunc(4): " + Ok() + " I4 0")) << ::testing::PrintToString(out);
  EXPECT_TRUE(Has(out, "CallAsFunc(6): " + Ok() + " I4 1"));
  const auto log = Log();
  EXPECT_TRUE(Has(log, "Количество документов = 0"));
  EXPECT_FALSE(Has(log, "Открытие формы"));
}

// The component waits for the server it started, not for a name: an idle Kestrel.exe open in
// another folder (an operator's own) changes nothing.
TEST_F(Exchange, TheWaitLastsAsLongAsItsOwnServerWhateverElseRuns) {
  const std::wstring elsewhere = FreshFolder(L"idle kestrel");
  ASSERT_TRUE(CopyInto(FromBuildTree(STANDIN_KESTREL), elsewhere + L"\\Kestrel.exe"));
  std::ofstream(WideToUtf8(elsewhere + L"\\config.ini")) << "[operation]\r\nvalue=7\r\n[standin]\r\ndelay_ms=60000\r\n";
  wintest::Process idle(elsewhere + L"\\Kestrel.exe", elsewhere);
  ASSERT_TRUE(idle.Started());
  Put(L"config.ini", "[standin]\r\ndelay_ms=2500\r\n");
  const ULONGLONG before = GetTickCount64();
  Session("call DownLoadTable\n");
  const ULONGLONG after = GetTickCount64();
  ULONGLONG ended = 0;
  for (const auto& line : Lines(Bytes(L"standin-jobs.txt")))
    if (line.starts_with("end ")) ended = std::stoull(line.substr(4));
  ASSERT_GT(ended, before);
  EXPECT_GE(after, ended);
  EXPECT_LT(after - ended, 5000u) << "returned " << (after - ended) << " ms after its server ended";
  EXPECT_TRUE(idle.Running()) << "the idle one still runs";
  EXPECT_EQ(Count(Log(), "Сервер обмена работает"), 1);
}

// Two jobs against one folder started together: the first runs to its end, the second (another
// host process, the component's own class or the driver, an upload or a fetch) is refused at once
// with the text and touches no file.
TEST_F(Exchange, ASecondJobAgainstTheFolderIsRefusedAtOnce) {
  const std::string busy = "уже выполняется обмен с ТСД. Дождитесь его окончания и повторите.";
  const std::string driver = "create AddIn.TerminalsDriver\n"
      "call ПодключитьОборудование out:device s:ТерминалСбораДанных s:\"<Parameters><Parameter Name=\\\"EquipmentType\\\" "
      "Value=\\\"ТерминалСбораДанных\\\"/></Parameters>\"\n";
  struct Case {
    const char* what;
    std::string second;  // the second host's script
  };
  const Case cases[] = {
      {"a fetch of the component's class", "create AddIn.Terminals\ncall GetCountRecord\nget ResultDescription\n"},
      {"an upload of the component's class",
       "create AddIn.Terminals\ncall AddInTable s:2\ncall AddInTable s:b\ncall AddInTable s:2\ncall AddInTable s:b\n"
       "call DownLoadTable\n"},
      {"an upload of the driver", driver + "call ВыгрузитьТаблицу $device s:\"<Table FullLoad=\\\"true\\\"><Record "
                                           "BarCode=\\\"2\\\" Name=\\\"b\\\"/></Table>\" s:last\n"
                                           "call ПолучитьОшибку out:error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Put(L"config.ini", "[standin]\r\ndelay_ms=8000\r\n");
    Put(L"session.script", "create AddIn.Terminals\ncall AddInTable s:1\ncall AddInTable s:a\ncall AddInTable s:1\n"
                           "call AddInTable s:a\ncall DownLoadTable\n");
    wintest::Process first(FromBuildTree(ADDIN_HOST), folder_, Technology() + L"\"" + folder_ + L"\\session.script\"");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(wintest::WaitUntil([&] { return !Jobs().empty(); }, std::chrono::seconds(30)));
    Put(L"second.script", c.second);
    std::string output;
    wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" " + Technology() + L"\"" + folder_ + L"\\second.script\"",
                    &output);
    EXPECT_NE(output.find(busy), std::string::npos) << output;
    EXPECT_TRUE(first.Running()) << "refused at once: the first job still runs";
    ASSERT_TRUE(first.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(first.ExitCode(), 0u);
    EXPECT_EQ(Jobs(), std::vector<std::string>{"job 1"}) << "only the first job's server ran";
    EXPECT_EQ(Bytes(L"in.tsd"), "@0;1;0;1;a;a;\r\n") << "in.tsd holds the first job's table";
    EXPECT_EQ(Bytes(L"out.tsd"), "(missing)");
    EXPECT_EQ(Bytes(L"exchange-job.ini"), "(missing)");
  }
}

// A server that fails makes the member fail with the reason it logged; a fetch after a failed
// fetch offers none of the documents an earlier one brought.
TEST_F(Exchange, AFailedServerIsAnErrorAndNoOldDocumentsComeBack) {
  // The stand-in reads its settings in the ANSI code page.
  Put(L"config.ini", Ansi(u"[standin]\r\nfail=Прервалась связь с ТСД\r\n"));
  auto out = Session("call BeginDownLoadTable\ncall AddInTable s:1\ncall DownLoadTable\nget ResultDescription\n");
  const std::string reason = "Сервер обмена не выполнил задание: Прервалась связь с ТСД";
  bool logged = false;
  for (const auto& l : out) logged = logged || (l.starts_with("error-log: ") && l.find(reason) != std::string::npos);
  EXPECT_TRUE(logged) << "the host's error log has the reason: " << ::testing::PrintToString(out);
  EXPECT_TRUE(Has(out, "GetPropVal(2): " + Ok() + " BSTR \"" + reason + "\"")) << ::testing::PrintToString(out);
  bool told = false;

  // Yesterday's fetch left out.tsd with a document.
  Put(L"config.ini", "");
  Put(L"standin-out.tsd", Ansi(u"|1;Приход;\r\n?1;2;3;4;5;111;\r\n"));
  out = Session("choose 0\ncall GetCountRecord\n");
  EXPECT_TRUE(Has(out, "CallAsFunc(4): " + Ok() + " I4 1")) << ::testing::PrintToString(out);
  // Today's fails; then one that brings no new file.
  Put(L"config.ini", Ansi(u"[standin]\r\nfail=Нет связи с ТСД\r\n"));
  out = Session("call GetCountRecord\ncall GetRecord\nget ResultDescription\n");
  EXPECT_TRUE(Has(out, "CallAsFunc(4): " + Ok() + " I4 0")) << ::testing::PrintToString(out);
  EXPECT_TRUE(Has(out, "CallAsFunc(6): " + Ok() + " I4 1")) << "no record of yesterday's";
  told = false;
  for (const auto& l : out) told = told || l.find("Нет связи с ТСД") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(out);
  Put(L"config.ini", "");
  DeleteFileW((folder_ + L"\\standin-out.tsd").c_str());
  out = Session("call GetCountRecord\ncall GetRecord\nget ResultDescription\n");
  EXPECT_TRUE(Has(out, "CallAsFunc(6): " + Ok() + " I4 1")) << ::testing::PrintToString(out);
  told = false;
  for (const auto& l : out) told = told || l.find("не получил с терминала новый файл документов") != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(out);
  EXPECT_EQ(Bytes(L"out.tsd"), Ansi(u"|1;Приход;\r\n?1;2;3;4;5;111;\r\n")) << "yesterday's file is kept";
}

// The host killed while its driver job waits for the server: config.ini is byte for byte what it
// was; the server keeps the folder until it ends, and then the next job runs.
TEST_F(Exchange, AHostKilledDuringADriverJobLeavesConfigIniAsItWas) {
  const std::string admin = "; administrator's\r\n[paths]\r\ntsd=\\Admin\\\r\n[exportparams]\r\nclear=0\r\n"
                            "update=0\r\n[standin]\r\ndelay_ms=3000\r\n";
  Put(L"config.ini", admin);
  const std::string upload =
      "create AddIn.TerminalsDriver\n"
      "call ПодключитьОборудование out:device s:ТерминалСбораДанных s:\"<Parameters><Parameter Name=\\\"EquipmentType\\\" "
      "Value=\\\"ТерминалСбораДанных\\\"/></Parameters>\"\n"
      "call ВыгрузитьТаблицу $device s:\"<Table FullLoad=\\\"false\\\"><Record BarCode=\\\"1\\\" "
      "Name=\\\"a\\\"/></Table>\" s:last\ncall ПолучитьОшибку out:error\n";
  Put(L"session.script", upload);
  {
    wintest::Process host(FromBuildTree(ADDIN_HOST), folder_, Technology() + L"\"" + folder_ + L"\\session.script\"");
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(wintest::WaitUntil([&] { return !Jobs().empty(); }, std::chrono::seconds(30)));
    EXPECT_NE(Bytes(L"exchange-job.ini").find("update=1"), std::string::npos) << "the run's settings are in its job file";
    ASSERT_TRUE(TerminateProcess(host.Handle(), 9));
    ASSERT_TRUE(host.WaitForExit(std::chrono::seconds(10)));
  }
  EXPECT_EQ(Bytes(L"config.ini"), admin);
  ASSERT_TRUE(wintest::WaitUntil([&] { return Bytes(L"standin-jobs.txt").find("end ") != std::string::npos; },
                                 std::chrono::seconds(30)));
  const auto out = Script(upload);
  EXPECT_TRUE(Has(out, "CallAsFunc(15): " + Ok() + " BOOL true")) << ::testing::PrintToString(out);
  EXPECT_EQ(Jobs(), (std::vector<std::string>{"job 1", "job 1"}));
  EXPECT_EQ(Bytes(L"config.ini"), admin);
}

}  // namespace
}  // namespace terminals
