// Binds the device link to rapi.dll (imported at load time) and to kernel events.
#include <windows.h>

#include <memory>

#include "kestrel/rapi.h"

namespace {

// The remote API's start record, laid out as rapi.dll reads it.
struct RapiInitRecord {
  DWORD cbSize;
  HANDLE heRapiInit;
  HRESULT hrRapiInit;
};
static_assert(sizeof(RapiInitRecord) == 12, "the start record is three 32-bit fields");

}  // namespace

extern "C" {
__declspec(dllimport) HRESULT WINAPI CeRapiInitEx(RapiInitRecord* start);
__declspec(dllimport) HRESULT WINAPI CeRapiUninit();
__declspec(dllimport) HANDLE WINAPI CeCreateFile(LPCWSTR name, DWORD access, DWORD share,
                                                 LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                                 DWORD flags, HANDLE template_file);
__declspec(dllimport) BOOL WINAPI CeReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                                             LPOVERLAPPED overlapped);
__declspec(dllimport) BOOL WINAPI CeWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                              LPOVERLAPPED overlapped);
__declspec(dllimport) DWORD WINAPI CeGetFileSize(HANDLE file, LPDWORD high);
__declspec(dllimport) BOOL WINAPI CeCloseHandle(HANDLE file);
}

namespace kestrel {
namespace {

HANDLE ToHandle(RemoteHandle h) { return reinterpret_cast<HANDLE>(h); }

class SystemRemoteApi final : public RemoteApi {
 public:
  RemoteResult CeRapiInitEx(RapiStartRecord& start) override {
    RapiInitRecord record{start.size, reinterpret_cast<HANDLE>(start.event), start.result};
    const HRESULT hr = ::CeRapiInitEx(&record);
    start.result = record.hrRapiInit;
    return hr;
  }
  RemoteResult CeRapiUninit() override { return ::CeRapiUninit(); }
  RemoteHandle CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t attributes) override {
    const std::wstring name(path.begin(), path.end());
    return reinterpret_cast<RemoteHandle>(
        ::CeCreateFile(name.c_str(), access, share, nullptr, disposition, attributes, nullptr));
  }
  bool CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    DWORD n = 0;
    const BOOL ok = ::CeReadFile(ToHandle(file), buffer, count, &n, nullptr);
    if (read) *read = n;
    return ok != FALSE;
  }
  bool CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    DWORD n = 0;
    const BOOL ok = ::CeWriteFile(ToHandle(file), buffer, count, &n, nullptr);
    if (written) *written = n;
    return ok != FALSE;
  }
  std::uint32_t CeGetFileSize(RemoteHandle file) override { return ::CeGetFileSize(ToHandle(file), nullptr); }
  bool CeCloseHandle(RemoteHandle file) override { return ::CeCloseHandle(ToHandle(file)) != FALSE; }
};

class KernelEvent final : public LinkEvent {
 public:
  KernelEvent() : handle_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  KernelEvent(const KernelEvent&) = delete;
  KernelEvent& operator=(const KernelEvent&) = delete;
  ~KernelEvent() override {
    if (handle_) ::CloseHandle(handle_);
  }
  EventHandle Handle() const override { return reinterpret_cast<EventHandle>(handle_); }
  void Reset() override {
    if (handle_) ::ResetEvent(handle_);
  }
  bool Wait(std::uint32_t milliseconds) override {
    return handle_ && ::WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

class KernelWaits final : public LinkWaits {
 public:
  std::unique_ptr<LinkEvent> NewEvent() override { return std::make_unique<KernelEvent>(); }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

// Installed before WinMain runs, so every transfer of the program goes through rapi.dll.
[[maybe_unused]] const bool installed = [] {
  static SystemRemoteApi api;
  static KernelWaits waits;
  InstallSystemDeviceLink(&api, &waits);
  return true;
}();

}  // namespace
}  // namespace kestrel
