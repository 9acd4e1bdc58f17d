// Batch terminals: the host emulator drives Terminals.dll, which reaches the emulated batch
// terminal (registered under the vendor control's class) and shows its boxes, its progress window
// and its settings dialog; this test answers the boxes and reads the windows. The host reaches the
// component through COM, or through Native API when ADDIN_TECHNOLOGY is "native": the same cases,
// each answer in its technology's word. Built with CONTROL_HOSTED, the component is the 64-bit
// build and the emulated control the 32-bit one, registered in the 32-bit view only: the component
// reaches it through its helper ControlHost32.exe, which lies beside it.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "common/win32/kernel_handle.h"
#include "tests/wine/lib/wintest.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;
using namespace std::chrono_literals;

// The words with which the technology answers a request that succeeded and one it refused.
std::string Ok() { return ThroughNativeApi() ? "true" : "S_OK"; }
std::string Refused() { return ThroughNativeApi() ? "false" : "S_FALSE"; }

struct HostRun {
  std::string output;
  std::vector<std::wstring> boxes;  // texts of the message boxes, in order, each answered OK
};

std::filesystem::path PathOf(const std::wstring& w) { return std::filesystem::path(w); }

std::string ReadUtf8(const std::wstring& file) {
  std::ifstream in(PathOf(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BatchTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = FreshFolder(L"batch terminal");
    terminal_ = folder_ + L"\\terminal";
    CreateDirectoryW(terminal_.c_str(), nullptr);
    // The host's copy lies beside the component, so the dialog's config.ini is the component's.
    host_ = folder_ + L"\\addin-host.exe";
    ready_ = CopyInto(FromBuildTree(TERMINALS_DLL), folder_ + L"\\Terminals.dll") &&
             CopyInto(FromBuildTree(ADDIN_HOST), host_) && (!kHosted || CopyInto(FromBuildTree(CONTROL_HOST), Helper())) &&
             wine_tests::Run(L"regsvr32.exe /s \"" + folder_ + L"\\Terminals.dll\"") == 0 && RegisterEmulator(true);
  }
  static void TearDownTestSuite() {
    wine_tests::Run(L"regsvr32.exe /s /u \"" + folder_ + L"\\Terminals.dll\"");
    RegisterEmulator(false);
  }
  // The emulated control registers itself as a 32-bit server does, in the 32-bit view.
  static bool RegisterEmulator(bool on) {
    std::wstring regsvr32 = L"regsvr32.exe";
    wchar_t wow64[MAX_PATH] = {};
    if (kHosted && GetSystemWow64DirectoryW(wow64, MAX_PATH)) regsvr32 = std::wstring(wow64) + L"\\regsvr32.exe";
    return wine_tests::Run(L"\"" + regsvr32 + L"\" /s " + (on ? L"" : L"/u ") + L"\"" + FromBuildTree(BATCH_EMULATOR) +
                           L"\"") == 0;
  }
  static std::wstring Helper() { return folder_ + L"\\ControlHost32.exe"; }
  // The helper processes that run now.
  static int HelpersRunning() {
    int n = 0;
    common::win32::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
      if (_wcsicmp(entry.szExeFile, L"ControlHost32.exe") == 0) ++n;
    return n;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_);
    DeleteFileW((folder_ + L"\\calls.txt").c_str());
    DeleteFileW((folder_ + L"\\config.ini").c_str());
  }

  static std::wstring Temp() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring t = temp;
    if (!t.empty() && t.back() == L'\\') t.pop_back();
    return t;
  }
  static void WriteTerminalFile(const std::wstring& name, const std::string& bytes) {
    wintest::WriteBytes(PathOf(terminal_ + L"\\" + name), bytes);
  }
  static void WriteScenario(const std::string& steps) {
    const std::string head = "terminal-folder " + WideToUtf8(terminal_) + "\ncalls " +
                             WideToUtf8(folder_ + L"\\calls.txt") + "\n";
    wintest::WriteBytes(PathOf(folder_ + L"\\scenario.txt"), head + steps);
    SetEnvironmentVariableW(L"BATCH_TERMINAL_SCENARIO", (folder_ + L"\\scenario.txt").c_str());
  }
  static std::string Calls() { return ReadUtf8(folder_ + L"\\calls.txt"); }
  static std::string Log() {
    const auto bytes = common::ReadFileBytes(PathOf(folder_ + L"\\log.txt"));
    return common::ToUtf8(common::DecodeAnsi(bytes.value_or("")));
  }

  // Runs the script; every box is answered OK; `watch` runs while the host runs, with its
  // process id, until it returns true.
  HostRun RunHost(const std::string& script, const std::function<bool(DWORD)>& watch = {},
                  const std::string& progid = "AddIn.Terminals") {
    wintest::WriteBytes(PathOf(folder_ + L"\\run.script"), "create " + progid + "\n" + script);
    HostRun run;
    boxes_ = &run.boxes;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0)) return run;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    PROCESS_INFORMATION pi{};
    const std::wstring technology = ThroughNativeApi() ? L" --native \"" + folder_ + L"\\Terminals.dll\"" : L"";
    std::wstring line = L"\"" + host_ + L"\"" + technology + L" \"" + folder_ + L"\\run.script\"";
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder_.c_str(),
                                        &si, &pi);
    CloseHandle(write);
    EXPECT_TRUE(started);
    if (!started) {
      CloseHandle(read);
      return run;
    }
    std::atomic<bool> ended{false};
    std::thread reader([&] {
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(read, buf, sizeof buf, &got, nullptr) && got > 0) run.output.append(buf, got);
    });
    bool watching = static_cast<bool>(watch);
    const auto deadline = std::chrono::steady_clock::now() + wintest::Scaled(60s);
    while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < deadline) {
      if (watching && watch(pi.dwProcessId)) watching = false;
      if (auto box = wintest::WaitForMessageBox(pi.dwProcessId, 100ms)) {
        run.boxes.push_back(box->text);
        wintest::Answer(*box, IDOK);
        // Gone before the next look, so that a closing box is not taken for a new one.
        wintest::WaitUntil([&] { return !IsWindow(box->hwnd) || !IsWindowVisible(box->hwnd); }, 5s);
      }
    }
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
      ADD_FAILURE() << "the host did not end";
      TerminateProcess(pi.hProcess, 1);
    }
    ended = true;
    reader.join();
    CloseHandle(read);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  std::vector<std::wstring>* boxes_ = nullptr;  // the boxes answered so far in the current run
  static inline std::wstring folder_, terminal_, host_;
  static inline bool ready_ = false;
#if defined(CONTROL_HOSTED)
  static constexpr bool kHosted = true;
#else
  static constexpr bool kHosted = false;
#endif
};

// A text as the host emulator prints it between quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

const std::string kThreeLines =
    std::string(20, 'a') + "\r\n" + std::string(20, 'b') + "\r\n" + std::string(20, 'c') + "\r\n";

TEST_F(BatchTerminal, Form3FetchesItsDoubledFileWithTheProgressWindowAndCountsIt) {
  WriteTerminalFile(L"33.txt", kThreeLines);
  WriteScenario("after 300 progress 40\nafter 600 status 130 связь\nevery 700 until 2100 progress 70\n"
                "after 2200 deliver\nafter 2300 status 180 принят\n");
  bool seen = false;
  int helpers = -1;
  RECT bar{};
  const HostRun run = RunHost("set FormNumber i:3\nget RecordCount\nget ResultDescription\n", [&](DWORD pid) {
    for (HWND w : wintest::TopWindows(pid)) {
      if (wintest::ClassOf(w) != L"TForm1") continue;
      if (auto b = wintest::ControlNamed(w, L"AdvProgressBar1")) bar = b->rect;
      (void)wintest::ControlNamed;
      if (!wintest::WaitUntil([&] { return SendMessageW(FindWindowExW(w, nullptr, L"msctls_progress32", nullptr),
                                                        0x408 /* PBM_GETPOS */, 0, 0) >= 40; }, 3s))
        continue;
      wintest::Screenshot(w, L"batch-terminal-progress");
      seen = true;
      helpers = HelpersRunning();
      return true;
    }
    return false;
  });
  EXPECT_TRUE(Has(run.output, "GetPropVal(30): " + Ok() + " I4 3")) << run.output;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_TRUE(seen) << "the progress window was not shown during the wait";
  // The 64-bit build's helper runs for the link and ends with it; the 32-bit build starts none.
  EXPECT_EQ(helpers, kHosted ? 1 : 0);
  EXPECT_EQ(HelpersRunning(), 0);
  const std::string calls = Calls();
  EXPECT_TRUE(Has(calls, "AddReceiveFileFromTerminal " + WideToUtf8(Temp()) + "\\3.txt 1 33.txt 0 0")) << calls;
  EXPECT_TRUE(Has(calls, "Comport 3\r\nBaudrate 115200\r\nIrDADevice 1\r\n")) << calls;
  EXPECT_TRUE(Has(calls, "StopProtocol")) << calls;
  const std::string log = Log();
  EXPECT_TRUE(Has(log, " - 130связь\r\n")) << log;
  EXPECT_TRUE(Has(log, " - Определение длины файла. Количество строк - 3\r\n")) << log;
}

// Status 1210 stops the protocol from inside its own event, once; the count follows.
TEST_F(BatchTerminal, Status1210StopsTheProtocolFromInsideItsEvent) {
  WriteTerminalFile(L"88.txt", kThreeLines);
  WriteScenario("after 200 deliver\nafter 300 status 1210 готово\n");
  const HostRun run = RunHost("set FormNumber i:8\ncall GetCountRecord2\n");
  EXPECT_TRUE(Has(run.output, "CallAsFunc(9): " + Ok() + " I4 3")) << run.output;
  const std::string calls = Calls();
  const auto stop = calls.find("StopProtocol");
  EXPECT_NE(stop, std::string::npos) << calls;
  EXPECT_EQ(stop, calls.rfind("StopProtocol")) << calls;
  EXPECT_TRUE(Has(Log(), " - 1210готово\r\n"));
}

TEST_F(BatchTerminal, MissingFileAndTimeLimitGiveTheirBoxesAndTexts) {
  WriteScenario("after 300 status 120 нет файла\n");
  HostRun run = RunHost("set FormNumber i:4\nget RecordCount\nget ResultDescription\n");
  EXPECT_TRUE(Has(run.output, "GetPropVal(30): " + Ok() + " I4 0")) << run.output;
  EXPECT_TRUE(Has(run.output, "BSTR \"Файл для выгрузки не найден\"")) << run.output;
  EXPECT_EQ(run.boxes, std::vector<std::wstring>{L"Для повторной выгрузки перезайдите в режим обмена на ТСД!"});
  EXPECT_TRUE(Has(Calls(), "44.txt"));

  WriteScenario("after 500 progress 10\n");  // then silence
  const auto start = std::chrono::steady_clock::now();
  run = RunHost("set FormNumber i:1\ncall GetCountRecord2\nget ResultDescription\n");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(Has(run.output, "CallAsFunc(9): " + Ok() + " I4 0")) << run.output;
  EXPECT_TRUE(Has(run.output, "BSTR \"Время на ожидание ТСД истекло!\"")) << run.output;
  EXPECT_EQ(run.boxes, std::vector<std::wstring>{L"Время на ожидание ТСД истекло!"});
  EXPECT_GE(took, 11s);
}

// While a report is open the counts come from the file already received; the terminal (which
// holds five records by now) is reached again only after EndReport.
TEST_F(BatchTerminal, AnOpenReportIsCountedFromTheReceivedFileWithoutTheTerminal) {
  ASSERT_TRUE(CopyInto(FromBuildTree(STANDIN_KESTREL), folder_ + L"\\Kestrel.exe"));
  wintest::WriteBytes(PathOf(folder_ + L"\\standin-out.tsd"), "?1;2;3;4;5;111;\r\n");
  wintest::WriteBytes(PathOf(Temp() + L"\\6.txt"), kThreeLines);
  WriteTerminalFile(L"66.txt", kThreeLines + std::string(20, 'd') + "\r\n" + std::string(20, 'e') + "\r\n");
  WriteScenario("after 200 deliver\nafter 300 status 180 принят\n");
  const HostRun run = RunHost("set FormNumber i:6\ncall BeginReport\nget RecordCount\ncall GetCountRecord2\n"
                              "call EndReport\nget RecordCount\n");
  DeleteFileW((folder_ + L"\\Kestrel.exe").c_str());
  EXPECT_TRUE(run.boxes.empty());
  const std::string jobs = ReadUtf8(folder_ + L"\\standin-jobs.txt");
  DeleteFileW((folder_ + L"\\standin-jobs.txt").c_str());
  EXPECT_TRUE(Has(jobs, "job 0")) << "the report was not opened through the exchange server";
  const std::vector<std::string> counts = {"GetPropVal(30): " + Ok() + " I4 3", "CallAsFunc(9): " + Ok() + " I4 3",
                                           "GetPropVal(30): " + Ok() + " I4 5"};
  std::size_t at = 0;
  for (const auto& count : counts) {
    at = run.output.find(count, at);
    ASSERT_NE(at, std::string::npos) << count << " missing in order in\n" << run.output;
  }
  // One fetch only, the one after EndReport.
  const std::string calls = Calls();
  EXPECT_EQ(calls.find("AddReceiveFileFromTerminal"), calls.rfind("AddReceiveFileFromTerminal")) << calls;
  EXPECT_TRUE(Has(calls, "AddReceiveFileFromTerminal " + WideToUtf8(Temp()) + "\\6.txt 1 66.txt 0 0")) << calls;
}

TEST_F(BatchTerminal, ClearDeletesTheFetchedFileOfForm2AndLeavesForm5) {
  WriteTerminalFile(L"2.txt", "document\r\n");
  WriteScenario("after 200 deliver\nafter 300 status 180 готово\n");
  HostRun run = RunHost("set FormNumber i:2\ncall Clear\n");
  EXPECT_TRUE(Has(run.output, "CallAsFunc(8): " + Ok() + " I4 0")) << run.output;
  EXPECT_EQ(run.boxes, std::vector<std::wstring>{L"Документ удален с терминала"});
  EXPECT_TRUE(Has(Calls(), WideToUtf8(Temp()) + "\\_2_.txt 1 2.txt 0 0")) << Calls();
  EXPECT_EQ(GetFileAttributesW((Temp() + L"\\_2_.txt").c_str()), INVALID_FILE_ATTRIBUTES);

  DeleteFileW((folder_ + L"\\calls.txt").c_str());
  run = RunHost("set FormNumber i:5\ncall Clear\n");
  EXPECT_TRUE(Has(run.output, "CallAsFunc(8): " + Ok() + " I4 0")) << run.output;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Calls(), "");  // the terminal was not contacted
}

// The driver class with the batch kind, as the equipment library drives it: the report of the set
// form comes back as records (fields by the settings' numbers), ClearTable deletes that report on
// the terminal, the equipment test asks the terminal for its time, and an upload is refused with
// its reason.
TEST_F(BatchTerminal, TheDriverClassDownloadsAndClearsTheReportAndRefusesAnUpload) {
  const std::wstring local = Temp() + L"\\2.txt";
  DeleteFileW(local.c_str());
  // Form 2's report: the barcode in the second field, the quantity in the third.
  WriteTerminalFile(L"22.txt", "1;4600000000017;3\r\n2;4600000000024;1,5\r\n3; 4600000000031 ;2\r\n");
  WriteTerminalFile(L"2.txt", "document\r\n");
  WriteScenario("after 200 deliver\nafter 300 status 180 принят\n");
  const std::string parameters =
      "<Parameters><Parameter Name=\"EquipmentType\" Value=\"ТерминалСбораДанных\"/>"
      "<Parameter Name=\"TerminalKind\" Value=\"Batch\"/><Parameter Name=\"PortNumber\" Value=\"2\"/>"
      "<Parameter Name=\"BaudRate\" Value=\"57600\"/><Parameter Name=\"FormNumber\" Value=\"2\"/>"
      "<Parameter Name=\"TimeLimit\" Value=\"10\"/><Parameter Name=\"BarcodeField\" Value=\"2\"/>"
      "<Parameter Name=\"QuantityField\" Value=\"3\"/><Parameter Name=\"DeviceEnabled\" Value=\"true\"/></Parameters>";
  const HostRun run = RunHost(
      "call ПодключитьОборудование out:device s:ТерминалСбораДанных s:\"" + Escaped(parameters) + "\"\n"
      "call ЗагрузитьТаблицу $device out:table\n"
      "call ОчиститьТаблицу $device\n"
      "call ТестированиеОборудования s:ТерминалСбораДанных s:\"" + Escaped(parameters) + "\" out:text out:demo\n"
      "call ВыгрузитьТаблицу $device s:\"<Table FullLoad=\\\"true\\\"><Record BarCode=\\\"1\\\"/></Table>\" s:last\n"
      "call ПолучитьОшибку out:error\n"
      "call ОтключитьОборудование $device\n",
      {}, "AddIn.TerminalsDriver");
  EXPECT_TRUE(run.boxes.empty());
  for (const char* record : {"<Record BarCode=\\\"4600000000017\\\" Quantity=\\\"3\\\"/>",
                                    "<Record BarCode=\\\"4600000000024\\\" Quantity=\\\"1.5\\\"/>",
                                    "<Record BarCode=\\\"4600000000031\\\" Quantity=\\\"2\\\"/>"})
    EXPECT_TRUE(Has(run.output, record)) << record << " missing in\n" << run.output;
  const std::string calls = Calls();
  EXPECT_TRUE(Has(calls, "Comport 2\r\nBaudrate 57600\r\n")) << calls;
  EXPECT_TRUE(Has(calls, "AddReceiveFileFromTerminal " + WideToUtf8(local) + " 1 22.txt 0 0")) << calls;
  EXPECT_TRUE(Has(calls, WideToUtf8(Temp()) + "\\_2_.txt 1 2.txt 0 0")) << calls;
  EXPECT_EQ(GetFileAttributesW((Temp() + L"\\_2_.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Has(calls, "Comport 2\r\nBaudrate 57600\r\nIrDADevice 1\r\nStartProtocol 1 10\r\n"
                         "AddGetTerminalTimeDate 1\r\nStopProtocol\r\n")) << calls;
  EXPECT_TRUE(Has(run.output, "BSTR \"Связь установлена!\"")) << run.output;
  // Download, clear, the equipment test and disconnect answer true; only the upload answers false, with its reason.
  std::size_t falses = 0;
  for (std::size_t at = run.output.find("BOOL false"); at != std::string::npos; at = run.output.find("BOOL false", at + 1))
    ++falses;
  EXPECT_EQ(falses, 1u) << run.output;
  EXPECT_TRUE(Has(run.output, "BSTR \"Пакетный терминал не принимает")) << run.output;
}

// A report file that is there but cannot be read reaches the host's error log, from the property
// and from the method alike, instead of passing for an empty report.
TEST_F(BatchTerminal, AnUnreadableReportFileReachesTheHostsErrorLog) {
  // A folder where 7.txt goes (in place of a file an earlier run may have left), with a file inside
  // so that the removal before each fetch leaves it.
  const std::wstring local = Temp() + L"\\7.txt";
  DeleteFileW(local.c_str());
  CreateDirectoryW(local.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(local.c_str());
  ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  wintest::WriteBytes(PathOf(local + L"\\inside.txt"), "x");
  WriteTerminalFile(L"77.txt", kThreeLines);
  WriteScenario("after 200 deliver\nafter 300 status 180 принят\n");
  const HostRun run = RunHost("set FormNumber i:7\nget RecordCount\ncall GetCountRecord2\nget ResultDescription\n");
  DeleteFileW((local + L"\\inside.txt").c_str());
  RemoveDirectoryW(local.c_str());
  const std::string text = Escaped("Не удалось прочитать файл отчета " + WideToUtf8(local) + ": на месте файла папка.");
  EXPECT_TRUE(Has(run.output, "source=\"Terminals\" description=\"Ошибка чтения свойства: " + text +
                                  "\"\nGetPropVal(30): " + Refused() + " EMPTY\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "source=\"Terminals\" description=\"" + text + "\"\nCallAsFunc(9): " + Ok() + " I4 0\n"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "GetPropVal(2): " + Ok() + " BSTR \"" + text + "\"")) << run.output;
  EXPECT_TRUE(run.boxes.empty());
  const std::string calls = Calls();
  EXPECT_NE(calls.find("AddReceiveFileFromTerminal"), calls.rfind("AddReceiveFileFromTerminal")) << calls;
}

// A host script started by a window event during the wait asks for the settings dialog, whose
// connection test would drive the same port: it is refused, and the wait goes on to its count.
TEST_F(BatchTerminal, TheSettingsDialogIsRefusedDuringAWait) {
  WriteTerminalFile(L"33.txt", kThreeLines);
  WriteScenario("after 2000 deliver\nafter 2100 status 180 принят\n");
  bool dialog_shown = false;
  const HostRun run =
      RunHost("set FormNumber i:3\nmeanwhile 500 call ShowProperties\nget RecordCount\n", [&](DWORD pid) {
        for (HWND w : wintest::TopWindows(pid)) {
          if (wintest::ClassOf(w) != L"TForm2") continue;
          dialog_shown = true;
          if (const auto cancel = wintest::ControlNamed(w, L"Button4")) wintest::PostClick(cancel->hwnd);
          return true;
        }
        return false;
      });
  EXPECT_FALSE(dialog_shown);
  const std::string refused =
      "> (meanwhile) call ShowProperties\nerror-log: wCode=1006 scode=0x80004005 source=\"Terminals\" "
      "description=\"Обмен с терминалом сбора данных уже выполняется. Дождитесь его окончания и повторите.\"\n"
      "CallAsFunc(11): " + Ok() + " I4 0\n";
  const auto at = run.output.find(refused);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_LT(at, run.output.find("GetPropVal(30): " + Ok() + " I4 3")) << run.output;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_FALSE(Has(Calls(), "AddGetTerminalTimeDate")) << Calls();
}

// The other tests reach the emulator through the product's own class id, so a typing slip in that id
// shared by both would go unnoticed there: the key must be the vendor's, as its documents spell it.
// Reached through the helper, it is registered in the 32-bit view alone, as the vendor's control
// is, so the 64-bit build cannot load it in its own process.
TEST_F(BatchTerminal, TheControlIsFoundUnderTheVendorsClassId) {
  const wchar_t* key = L"CLSID\\{79025617-3F93-4671-ACB6-27B24B7EF2EA}\\InprocServer32";
  const auto opens = [&](REGSAM view) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  };
  if (kHosted) {
    EXPECT_TRUE(opens(KEY_WOW64_32KEY));
    EXPECT_FALSE(opens(KEY_WOW64_64KEY));
  } else {
    EXPECT_TRUE(opens(0));
  }
}

TEST_F(BatchTerminal, AnUnregisteredControlGivesAClearError) {
  ASSERT_TRUE(RegisterEmulator(false));
  WriteScenario("");
  const HostRun run = RunHost("set FormNumber i:3\nget RecordCount\n");
  EXPECT_TRUE(RegisterEmulator(true));
  EXPECT_TRUE(Has(run.output, "GetPropVal(30): " + Refused())) << run.output;
  EXPECT_TRUE(Has(run.output, "не зарегистрирован в системе")) << run.output;
  EXPECT_TRUE(run.boxes.empty());
}

#if defined(CONTROL_HOSTED)
// --- the 64-bit build's helper ------------------------------------------------------------------

// The process that hosts the control ends during a receive, after half the report reached the PC,
// or its thread stops answering: the wait ends with the lost link's error instead of a box after
// the time limit, the half report is gone and no helper is left running.
TEST_F(BatchTerminal, AHelperKilledOrHungDuringAReceiveEndsTheWaitWithItsError) {
  struct Case {
    const char* fault;
    const char* reason;
  };
  for (const Case& c : {Case{"crash", "программа завершилась"}, Case{"hang", "программа не отвечает и остановлена"}}) {
    SCOPED_TRACE(c.fault);
    const std::wstring local = Temp() + L"\\1.txt";
    DeleteFileW((folder_ + L"\\calls.txt").c_str());
    WriteTerminalFile(L"11.txt", kThreeLines);
    WriteScenario(std::string("after 300 progress 20\nafter 500 deliver-half\nafter 700 ") + c.fault + "\n");
    const HostRun run = RunHost("set FormNumber i:1\ncall GetCountRecord2\n");
    const std::string text = "Прервалась связь с программой ControlHost32.exe, через которую 64-разрядный процесс "
                             "работает с терминалом сбора данных: " + std::string(c.reason) +
                             ". Обмен с терминалом не завершен; повторите его.";
    EXPECT_TRUE(Has(run.output, "source=\"Terminals\" description=\"" + text + "\"\nCallAsFunc(9): " + Ok() + " I4 0\n"))
        << run.output;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(Has(Calls(), "deliver 11.txt copied\r\n" + std::string(c.fault) + "\r\n")) << Calls();
    EXPECT_EQ(GetFileAttributesW(local.c_str()), INVALID_FILE_ATTRIBUTES) << "the half report was left";
    EXPECT_TRUE(wintest::WaitUntil([] { return HelpersRunning() == 0; }, 5s)) << "a helper was left running";
  }
}

TEST_F(BatchTerminal, AMissingHelperGivesAClearError) {
  ASSERT_TRUE(DeleteFileW(Helper().c_str()));
  WriteScenario("");
  const HostRun run = RunHost("set FormNumber i:3\ncall GetCountRecord2\n");
  EXPECT_TRUE(CopyInto(FromBuildTree(CONTROL_HOST), Helper()));
  EXPECT_TRUE(Has(run.output, "description=\"Не найдена программа ControlHost32.exe, через которую 64-разрядный "
                              "процесс работает с терминалом сбора данных (искали в " + Escaped(WideToUtf8(folder_))))
      << run.output;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(Calls(), "");
}
#endif

// --- the settings dialog ----------------------------------------------------------------------

std::wstring TextNamed(HWND form, const wchar_t* name) {
  const auto c = wintest::ControlNamed(form, name);
  return c ? c->caption : L"(no control)";
}

TEST_F(BatchTerminal, SettingsDialogShowsDefaultsAppliesAndRejectsBadFieldNumbers) {
  WriteScenario("time-date 1\n");
  std::vector<std::wstring> shown;  // what the form showed, control by control
  std::vector<std::wstring> keys;  // what the input rules left
  bool config_made = false, layout_ok = false;
  int step = 0;
  const HostRun run = RunHost("call ShowProperties\n", [&](DWORD pid) {
    HWND form = nullptr;
    for (HWND w : wintest::TopWindows(pid))
      if (wintest::ClassOf(w) == L"TForm2") form = w;
    if (!form) return false;
    if (step == 0) {
      config_made = GetFileAttributesW((folder_ + L"\\config.ini").c_str()) != INVALID_FILE_ATTRIBUTES;
      for (const wchar_t* name : {L"Edit3", L"ComboBox1", L"ComboBox2", L"ComboBox3", L"ComboBox4", L"ComboBox5",
                                  L"ComboBox6", L"Edit1", L"Edit2", L"StringGrid1.Cells[0,0]", L"StringGrid1.Cells[1,0]",
                                  L"StringGrid1.Cells[1,1]", L"StringGrid1.Cells[1,2]", L"StringGrid1.Cells[0,2]"})
        shown.push_back(TextNamed(form, name));
      const auto box1 = wintest::ControlNamed(form, L"CheckBox1");
      const auto box2 = wintest::ControlNamed(form, L"CheckBox2");
      shown.push_back(box1 && SendMessageW(box1->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"ticked" : L"clear");
      shown.push_back(box2 && SendMessageW(box2->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"ticked" : L"clear");
      const SIZE client = wintest::ClientSize(form);
      const auto ok = wintest::ControlNamed(form, L"Button2");
      const auto grid = wintest::ControlNamed(form, L"StringGrid1");
      layout_ok = client.cx == 298 && client.cy == 524 && ok && ok->rect.left == 8 && ok->rect.top == 491 &&
                  grid && grid->rect.top == 316 && grid->rect.right - grid->rect.left == 281;
      wintest::Screenshot(form, L"batch-terminal-settings");
      // The input rules as the windows apply them: a grid cell takes 1..4 only, Edit1 3 or 4,
      // and the field count decides the rows.
      HWND cell = wintest::ControlNamed(form, L"StringGrid1.Cells[1,0]")->hwnd;
      HWND edit1 = wintest::ControlNamed(form, L"Edit1")->hwnd;
      SendMessageW(cell, EM_SETSEL, 0, -1);
      SendMessageW(cell, WM_CHAR, L'9', 0);
      SendMessageW(edit1, EM_SETSEL, 0, -1);
      SendMessageW(edit1, WM_CHAR, L'5', 0);
      keys.push_back(wintest::TextOf(cell) + L"|" + wintest::TextOf(edit1));
      SendMessageW(edit1, WM_CHAR, L'4', 0);
      const auto fourth = wintest::ControlNamed(form, L"StringGrid1.Cells[0,3]");
      keys.push_back(wintest::TextOf(edit1) + L"|" + (fourth && IsWindowVisible(fourth->hwnd) ? fourth->caption : L"-"));
      SetWindowTextW(edit1, L"3");
      keys.push_back(IsWindowVisible(fourth->hwnd) ? L"4 rows" : L"3 rows");
      // The connection test with the emulator's answer.
      wintest::PostClick(wintest::ControlNamed(form, L"Button1")->hwnd);
      step = 1;
      return false;
    }
    if (step == 1 && boxes_->size() == 1) {
      // A number used twice.
      SetWindowTextW(wintest::ControlNamed(form, L"StringGrid1.Cells[1,0]")->hwnd, L"1");
      SetWindowTextW(wintest::ControlNamed(form, L"StringGrid1.Cells[1,1]")->hwnd, L"1");
      wintest::PostClick(wintest::ControlNamed(form, L"Button3")->hwnd);
      step = 2;
      return false;
    }
    if (step == 2 && boxes_->size() == 2) {
      SetWindowTextW(wintest::ControlNamed(form, L"StringGrid1.Cells[1,0]")->hwnd, L"3");
      SetWindowTextW(wintest::ControlNamed(form, L"StringGrid1.Cells[1,1]")->hwnd, L"1");
      SetWindowTextW(wintest::ControlNamed(form, L"StringGrid1.Cells[1,2]")->hwnd, L"2");
      wintest::SetChecked(wintest::ControlNamed(form, L"CheckBox1")->hwnd, false);
      wintest::PostClick(wintest::ControlNamed(form, L"Button2")->hwnd);
      step = 3;
      return true;
    }
    return false;
  });
  EXPECT_TRUE(config_made);
  EXPECT_TRUE(layout_ok);
  const std::vector<std::wstring> defaults{L"Terminals", L"COM1", L"115200", L"Нет", L"8", L"1", L"2000", L"3", L"13",
                                           L"Штрих-код", L"1", L"2", L"3", L"Инф. поле 1 (Цена)", L"ticked", L"clear"};
  EXPECT_EQ(shown, defaults);
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"1|3", L"4|Инф. поле 2", L"3 rows"}));
  EXPECT_EQ(run.boxes, (std::vector<std::wstring>{L"Связь установлена!", L"Ошибка в номерах полей!"}));
  EXPECT_EQ(step, 3);
  EXPECT_TRUE(Has(run.output, "CallAsFunc(11): " + Ok() + " I4 0")) << run.output;
  EXPECT_TRUE(Has(Calls(), "Comport 1\r\nBaudrate 115200\r\nIrDADevice 1\r\nStartProtocol 1 10\r\n"
                           "AddGetTerminalTimeDate 1\r\nStopProtocol\r\n")) << Calls();
  const common::IniFile ini(PathOf(folder_ + L"\\config.ini"));
  EXPECT_EQ(ini.ReadInteger(u"FieldsParams", u"Field1", 0), 3);
  EXPECT_EQ(ini.ReadInteger(u"FieldsParams", u"Field2", 0), 1);
  EXPECT_EQ(ini.ReadInteger(u"FieldsParams", u"Field3", 0), 2);
  EXPECT_EQ(ini.ReadInteger(u"PortParams", u"DeviceEnabled", -1), 1);
  EXPECT_EQ(ini.ReadInteger(u"PortParams", u"PortNumber", 0), 1);
  EXPECT_EQ(ini.ReadString(u"AddInName", u"Name", u""), u"Terminals");
}

TEST_F(BatchTerminal, ConnectionTestSaysWhenTheTerminalDoesNotAnswer) {
  WriteScenario("time-date 0\n");
  bool clicked = false;
  const HostRun run = RunHost("call ShowProperties\n", [&](DWORD pid) {
    for (HWND w : wintest::TopWindows(pid)) {
      if (wintest::ClassOf(w) != L"TForm2") continue;
      if (!clicked) {
        wintest::PostClick(wintest::ControlNamed(w, L"Button1")->hwnd);
        clicked = true;
        return false;
      }
      if (boxes_->empty()) return false;  // cancelled once the answer has been read
      wintest::PostClick(wintest::ControlNamed(w, L"Button4")->hwnd);
      return true;
    }
    return false;
  });
  EXPECT_EQ(run.boxes, std::vector<std::wstring>{L"Связь отсутствует!"});
  EXPECT_EQ(common::IniFile(PathOf(folder_ + L"\\config.ini")).Find(u"PortParams", u"PortNumber"), std::nullopt);
}

}  // namespace
}  // namespace terminals
