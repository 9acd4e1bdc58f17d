// The class Terminals with the real Kestrel.exe over the emulated terminal, when the server fails:
// a conversion that fails and a device lost in the middle of the copy end the upload with the
// reason the server logged; a fetch that fails after one that worked offers none of the earlier
// documents. A watcher answers the server's boxes as an operator would (No to the retry question)
// and closes the window it leaves after the failure. Through COM, or Native API when
// ADDIN_TECHNOLOGY is "native".
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "tests/wine/lib/wintest.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;
using namespace std::chrono_literals;

// The ids of the running processes whose executable is `exe`.
std::vector<DWORD> ProcessesOf(const std::wstring& exe) {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, path, &size) && SamePath(path, exe)) ids.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return ids;
}

// Answers the boxes of the folder's Kestrel.exe while it runs: No where the box asks, OK
// otherwise; closes its main window once a failed job leaves it. Keeps the texts it saw.
class Operator {
 public:
  explicit Operator(std::wstring exe) : exe_(std::move(exe)), thread_([this] { Watch(); }) {}
  ~Operator() { Seen(); }
  std::vector<std::string> Seen() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void Watch() {
    while (!stop_) {
      for (const DWORD id : ProcessesOf(exe_)) {
        if (const auto box = wintest::WaitForMessageBox(id, 0ms)) {
          seen_.push_back(WideToUtf8(box->text));
          if (!wintest::Answer(*box, IDNO)) wintest::Answer(*box, IDOK);
        } else if (HWND main = wintest::WaitForWindow(id, L"", L"TFMain", 0ms)) {
          PostMessageW(main, WM_CLOSE, 0, 0);
        }
      }
      Sleep(100);
    }
  }
  std::wstring exe_;
  std::atomic<bool> stop_{false};
  std::vector<std::string> seen_;
  std::thread thread_;
};

class RealServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = FreshFolder(L"real server");
    dll_ = folder_ + L"\\Terminals.dll";
    ready_ = CopyInto(FromBuildTree(TERMINALS_DLL), dll_) &&
             CopyInto(FromBuildTree(KESTREL_EXE), folder_ + L"\\Kestrel.exe") &&
             CopyInto(FromBuildTree(RAPI_EMULATOR), folder_ + L"\\rapi.dll") &&
             (ThroughNativeApi() || wine_tests::Run(L"regsvr32.exe /s \"" + dll_ + L"\"") == 0);
  }
  static void TearDownTestSuite() {
    if (!ThroughNativeApi()) wine_tests::Run(L"regsvr32.exe /s /u \"" + dll_ + L"\"");
  }
  void SetUp() override {
    ASSERT_TRUE(ready_);
    for (const wchar_t* name : {L"in.tsd", L"out.tsd", L"dbtsd_v2.2.sdf", L"exelog.txt", L"log.txt", L"config.ini"})
      DeleteFileW((folder_ + L"\\" + name).c_str());
    CreateDirectoryW((folder_ + L"\\device").c_str(), nullptr);
    CreateDirectoryW((folder_ + L"\\device\\Program Files").c_str(), nullptr);
    CreateDirectoryW(Device().c_str(), nullptr);
    Put(L"config.ini", "[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\\r\n[additional]\r\nshowmsg=0\r\nformatout=0\r\n");
    Emulator("");
  }
  std::wstring Device() const { return folder_ + L"\\device\\Program Files\\ZEMTA_TSD_V2.2"; }
  void Put(const std::wstring& path_in_folder, const std::string& bytes) {
    std::ofstream(WideToUtf8(folder_ + L"\\" + path_in_folder), std::ios::binary) << bytes;
  }
  void Emulator(const std::string& faults) {
    Put(L"rapi-emulator.ini", "[device]\r\nroot=device\r\nconnect_delay_ms=50\r\n[log]\r\ncalls=0\r\n[faults]\r\n" + faults);
  }
  std::string Ansi(const std::u16string& text) { return common::EncodeAnsi(text); }
  // The session's output with the operator at the server's boxes; what the boxes said in `boxes`.
  std::vector<std::string> Session(const std::string& body, std::vector<std::string>* boxes = nullptr) {
    Put(L"session.script", "create AddIn.Terminals\n" + body);
    const std::wstring technology = ThroughNativeApi() ? L"--native \"" + dll_ + L"\" " : L"";
    std::string output;
    {
      Operator at_the_server(folder_ + L"\\Kestrel.exe");
      wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" " + technology + L"\"" + folder_ + L"\\session.script\"",
                      &output);
      if (boxes) *boxes = at_the_server.Seen();
    }
    return Lines(output);
  }
  static bool HasPart(const std::vector<std::string>& lines, const std::string& head, const std::string& part) {
    for (const auto& l : lines)
      if (l.starts_with(head) && l.find(part) != std::string::npos) return true;
    return false;
  }

  static inline std::wstring folder_, dll_;
  static inline bool ready_ = false;
};

const char kUploadOneRow[] =
    "call BeginDownLoadTable\ncall AddInTable s:4600\ncall AddInTable s:Хлеб\ncall AddInTable s:25\n"
    "call AddInTable s:\"\"\ncall DownLoadTable\nget ResultDescription\n";

TEST_F(RealServer, AConversionThatFailsEndsTheUploadWithItsReason) {
  // No terminal database in the folder: the server never makes one, so the conversion fails.
  std::vector<std::string> boxes;
  const auto out = Session(kUploadOneRow, &boxes);
  EXPECT_TRUE(HasPart(out, "error-log: ", "Сервер обмена не выполнил задание: ")) << ::testing::PrintToString(out);
  EXPECT_TRUE(HasPart(out, "GetPropVal(2): ", "Сервер обмена не выполнил задание: ")) << ::testing::PrintToString(out);
  EXPECT_FALSE(boxes.empty()) << "the server told its operator too";
}

TEST_F(RealServer, ADeviceLostInTheMiddleOfTheCopyEndsTheUploadWithItsReason) {
  Put(L"config.ini", "[paths]\r\ntsd=\\Program Files\\ZEMTA_TSD_V2.2\\\r\n[additional]\r\nshowmsg=0\r\nformatout=0\r\n"
                     "noconvert=1\r\n");
  Put(L"dbtsd_v2.2.sdf", std::string(200000, 'd'));
  Emulator("drop_after=50000\r\n");
  const auto out = Session(kUploadOneRow);
  EXPECT_TRUE(HasPart(out, "error-log: ", "Сервер обмена не выполнил задание: При передаче возникли ошибки!"))
      << ::testing::PrintToString(out);
  EXPECT_FALSE(HasPart(out, "GetPropVal(2): ", "BSTR \"\"")) << "the reason is in ResultDescription";
}

TEST_F(RealServer, AFailedFetchAfterOneThatWorkedOffersNoEarlierDocument) {
  std::ofstream(WideToUtf8(Device() + L"\\out.tsd"), std::ios::binary)
      << Ansi(u"|1;D1;Приход 12;\r\n?D1;100;10;2;3;4600000000017;\r\n");
  auto out = Session("choose 0\ncall GetCountRecord\ncall EndReport\n");
  ASSERT_TRUE(HasPart(out, "CallAsFunc(4): ", "I4 1")) << ::testing::PrintToString(out);

  Emulator("unopenable=*\r\n");
  out = Session("call GetCountRecord\ncall GetRecord\nget ResultDescription\n");
  EXPECT_TRUE(HasPart(out, "CallAsFunc(4): ", "I4 0")) << ::testing::PrintToString(out);
  EXPECT_TRUE(HasPart(out, "CallAsFunc(6): ", "I4 1")) << "no record of the earlier fetch";
  EXPECT_TRUE(HasPart(out, "GetPropVal(2): ", "Сервер обмена не выполнил задание: Ошибка получения файла из ТСД!"))
      << ::testing::PrintToString(out);
}

}  // namespace
}  // namespace terminals
