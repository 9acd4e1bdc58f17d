#include "terminals/driver/DeviceCheck_win.h"

#include <windows.h>

#include <array>
#include <string>

#include "common/win32/window_text.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals::driver {
namespace {

using common::win32::ToWide;

// Owns a handle of the service manager or of one service.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ServiceState StateOf(DWORD current_state) {
  switch (current_state) {
    case SERVICE_RUNNING:
      return ServiceState::kRunning;
    case SERVICE_STOPPED:
      return ServiceState::kStopped;
    case SERVICE_PAUSED:
      return ServiceState::kPaused;
    case SERVICE_START_PENDING:
    case SERVICE_STOP_PENDING:
    case SERVICE_CONTINUE_PENDING:
    case SERVICE_PAUSE_PENDING:
      return ServiceState::kChanging;
    default:
      return ServiceState::kUnknown;
  }
}

}  // namespace

std::u16string RemoteApiFile(const std::u16string& exchange_folder) {
  DWORD kind = SCS_32BIT_BINARY;  // the shipped server, also when it cannot be read
  if (!GetBinaryTypeW((ToWide(exchange_folder) + ToWide(kExchangeServer)).c_str(), &kind)) kind = SCS_32BIT_BINARY;
  BOOL wow64 = FALSE;
  const bool windows64 = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
  std::array<wchar_t, MAX_PATH> folder{};
  UINT length = 0;
  if (kind == SCS_32BIT_BINARY && windows64)
    length = GetSystemWow64DirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size())
    length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return {};
  return std::u16string(folder.data(), folder.data() + length) + u"\\rapi.dll";
}

ServiceState ObserveService(const std::u16string& name) {
  // Connecting is all this asks of the manager, and only the status of the service: any user
  // may, and nothing can change.
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return ServiceState::kUnknown;
  const ServiceHandle service(OpenServiceW(manager.get(), ToWide(name).c_str(), SERVICE_QUERY_STATUS));
  if (!service)
    return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ServiceState::kMissing : ServiceState::kUnknown;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) return ServiceState::kUnknown;
  return StateOf(status.dwCurrentState);
}

WindowsTerminalFacts ObserveWindowsTerminal(const std::u16string& exchange_folder) {
  WindowsTerminalFacts facts;
  const std::wstring folder = ToWide(exchange_folder);
  facts.exchange_server_found = IsFile(folder + ToWide(kExchangeServer));
  const std::u16string remote_api = RemoteApiFile(exchange_folder);
  facts.remote_api_found = !remote_api.empty() && IsFile(ToWide(remote_api));
  facts.remote_api_manager = ObserveService(kRemoteApiManagerService);
  facts.connection_service = ObserveService(kConnectionService);
  return facts;
}

}  // namespace terminals::driver
