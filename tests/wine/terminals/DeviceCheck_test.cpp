// The device test's Windows side under Wine: the files it looks for, and the sync software's
// services, which Wine does not have, so the lines must say they are not installed.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "common/text.h"
#include "common/win32/module_path.h"
#include "terminals/driver/DeviceCheck_win.h"
#include "tests/wine/lib/wintest.h"

namespace terminals::driver {
namespace {

namespace fs = std::filesystem;

std::u16string FolderText(const fs::path& folder) { return folder.u16string() + u"\\"; }

// Whether the system folder that a 32-bit exchange server takes it from holds a rapi.dll, as on a
// machine with the sync software: on 64-bit Windows the 32-bit one, SysWOW64.
bool SystemHasRemoteApiFor32BitServer() {
  BOOL wow64 = FALSE;
  const bool windows64 = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
  wchar_t system[MAX_PATH] = {};
  const UINT n = windows64 ? GetSystemWow64DirectoryW(system, MAX_PATH) : GetSystemDirectoryW(system, MAX_PATH);
  return n > 0 && n < MAX_PATH && fs::is_regular_file(fs::path(system) / L"rapi.dll");
}

// The server takes rapi.dll from the system folder only: a copy beside it is none of the sync
// software's and is not counted.
TEST(DeviceCheckWin, FindsTheServerAndLooksForTheRemoteApiInTheSystemFolderOnly) {
  wintest::TempFolder folder(L"Учёт device check");
  // A program of this test's bitness in the server's place: its system folder is this test's.
  fs::copy_file(common::win32::ModuleFileName(nullptr).value_or(L""), folder.path() / L"Kestrel.exe");
  wintest::WriteBytes(folder.path() / L"rapi.dll", "not loaded, only looked for");
  const std::u16string remote_api = RemoteApiFile(FolderText(folder.path()));
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(fs::path(remote_api).parent_path(), wintest::SystemFolder(), ec))
      << common::ToUtf8(remote_api);
  EXPECT_EQ(fs::path(remote_api).filename(), L"rapi.dll");
  ASSERT_TRUE(wintest::InstallInSystemFolder(RAPI_EMULATOR_DLL, L"rapi.dll")) << "as the sync software does";
  const WindowsTerminalFacts facts = ObserveWindowsTerminal(FolderText(folder.path()));
  EXPECT_TRUE(facts.exchange_server_found);
  EXPECT_TRUE(facts.remote_api_found);
}

TEST(DeviceCheckWin, AnEmptyFolderLacksTheServer) {
  wintest::TempFolder folder(L"device check empty");
  fs::create_directory(folder.path() / L"Kestrel.exe");  // a folder of that name is no program
  const WindowsTerminalFacts facts = ObserveWindowsTerminal(FolderText(folder.path()));
  EXPECT_FALSE(facts.exchange_server_found);
  EXPECT_EQ(facts.remote_api_found, SystemHasRemoteApiFor32BitServer()) << "no server to read: the shipped 32-bit one";
  const auto lines = DeviceCheckLines(ModuleExchangeFolder(FolderText(folder.path())), facts);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(u"Kestrel.exe"), std::u16string::npos);
  EXPECT_NE(lines[0].find(FolderText(folder.path())), std::u16string::npos) << "names the folder to put it in";
}

// Wine has neither service: both are reported as not installed, each in a line of its own.
TEST(DeviceCheckWin, ServicesAbsentUnderWineAreSaidToBeMissing) {
  wintest::TempFolder folder(L"device check services");
  const WindowsTerminalFacts facts = ObserveWindowsTerminal(FolderText(folder.path()));
  EXPECT_EQ(facts.remote_api_manager, ServiceState::kMissing);
  EXPECT_EQ(facts.connection_service, ServiceState::kMissing);
  int missing_lines = 0;
  for (const auto& line : DeviceCheckLines(ModuleExchangeFolder(FolderText(folder.path())), facts)) {
    const bool about_service = line.find(u"RapiMgr") != std::u16string::npos ||
                               line.find(u"WcesComm") != std::u16string::npos;
    if (about_service) {
      ++missing_lines;
      EXPECT_NE(line.find(u"не установлена"), std::u16string::npos) << common::ToUtf8(line);
    }
  }
  EXPECT_EQ(missing_lines, 2);
}

// A service the system has is read as it stands: Wine registers its RPC service, running or not.
TEST(DeviceCheckWin, ReadsTheStateOfAServiceThatExists) {
  const ServiceState state = ObserveService(u"RpcSs");
  EXPECT_TRUE(state == ServiceState::kRunning || state == ServiceState::kStopped || state == ServiceState::kChanging)
      << static_cast<int>(state);
  EXPECT_EQ(ObserveService(u"NoSuchServiceOfTheTests"), ServiceState::kMissing);
}

}  // namespace
}  // namespace terminals::driver
