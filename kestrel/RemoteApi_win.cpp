// Binds the device link to rapi.dll (imported at load time) and to kernel events.
#include <windows.h>

#include <cstddef>
#include <memory>

#include "kestrel/RemoteApi_win.h"

namespace {

// The remote API's start record, laid out as rapi.dll reads it.
struct RapiInitRecord {
  DWORD cbSize;
  HANDLE heRapiInit;
  HRESULT hrRapiInit;
};
static_assert(sizeof(void*) != 4 || sizeof(RapiInitRecord) == 12, "three 32-bit fields in the 32-bit program");
// The platform fills the result after the call has returned, when it signals the event, so it
// writes into the caller's own record, which lives until the wait is over.
static_assert(sizeof(RapiInitRecord) == sizeof(kestrel::RapiStartRecord) &&
                  offsetof(RapiInitRecord, heRapiInit) == offsetof(kestrel::RapiStartRecord, event) &&
                  offsetof(RapiInitRecord, hrRapiInit) == offsetof(kestrel::RapiStartRecord, result),
              "the core's start record is laid out as rapi.dll reads it");

}  // namespace

// The import library comes from the 32-bit definitions (stdcall, decorated). A 64-bit test build
// has no decoration of its own, so it names the decorated symbols explicitly.
#ifdef _WIN64
#define RAPI_SYMBOL(name, bytes) __asm__(#name "@" #bytes)
#else
#define RAPI_SYMBOL(name, bytes)
#endif

extern "C" {
__declspec(dllimport) HRESULT WINAPI CeRapiInitEx(RapiInitRecord* start) RAPI_SYMBOL(CeRapiInitEx, 4);
__declspec(dllimport) HRESULT WINAPI CeRapiUninit() RAPI_SYMBOL(CeRapiUninit, 0);
__declspec(dllimport) HANDLE WINAPI CeCreateFile(LPCWSTR name, DWORD access, DWORD share,
                                                 LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                                 DWORD flags, HANDLE template_file) RAPI_SYMBOL(CeCreateFile, 28);
__declspec(dllimport) BOOL WINAPI CeReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                                             LPOVERLAPPED overlapped) RAPI_SYMBOL(CeReadFile, 20);
__declspec(dllimport) BOOL WINAPI CeWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                              LPOVERLAPPED overlapped) RAPI_SYMBOL(CeWriteFile, 20);
__declspec(dllimport) DWORD WINAPI CeGetFileSize(HANDLE file, LPDWORD high) RAPI_SYMBOL(CeGetFileSize, 8);
__declspec(dllimport) BOOL WINAPI CeCloseHandle(HANDLE file) RAPI_SYMBOL(CeCloseHandle, 4);
__declspec(dllimport) BOOL WINAPI CeDeleteFile(LPCWSTR name) RAPI_SYMBOL(CeDeleteFile, 4);
__declspec(dllimport) BOOL WINAPI CeMoveFile(LPCWSTR existing, LPCWSTR new_name) RAPI_SYMBOL(CeMoveFile, 8);
}

namespace kestrel {
namespace {

HANDLE ToHandle(RemoteHandle h) { return reinterpret_cast<HANDLE>(h); }
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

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

}  // namespace

RemoteResult RapiDll::CeRapiInitEx(RapiStartRecord& start) {
  start.size = sizeof(RapiInitRecord);  // what this build's rapi.dll reads: 12 in the 32-bit program
  return ::CeRapiInitEx(reinterpret_cast<RapiInitRecord*>(&start));
}

RemoteResult RapiDll::CeRapiUninit() { return ::CeRapiUninit(); }

RemoteHandle RapiDll::CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                                   std::uint32_t disposition, std::uint32_t attributes) {
  return reinterpret_cast<RemoteHandle>(
      ::CeCreateFile(Wide(path).c_str(), access, share, nullptr, disposition, attributes, nullptr));
}

bool RapiDll::CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) {
  DWORD n = 0;
  const BOOL ok = ::CeReadFile(ToHandle(file), buffer, count, &n, nullptr);
  if (read) *read = n;
  return ok != FALSE;
}

bool RapiDll::CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) {
  DWORD n = 0;
  const BOOL ok = ::CeWriteFile(ToHandle(file), buffer, count, &n, nullptr);
  if (written) *written = n;
  return ok != FALSE;
}

std::uint32_t RapiDll::CeGetFileSize(RemoteHandle file) { return ::CeGetFileSize(ToHandle(file), nullptr); }

bool RapiDll::CeCloseHandle(RemoteHandle file) { return ::CeCloseHandle(ToHandle(file)) != FALSE; }

bool RapiDll::CeDeleteFile(const std::u16string& path) { return ::CeDeleteFile(Wide(path).c_str()) != FALSE; }

bool RapiDll::CeMoveFile(const std::u16string& existing, const std::u16string& new_name) {
  return ::CeMoveFile(Wide(existing).c_str(), Wide(new_name).c_str()) != FALSE;
}

std::unique_ptr<LinkEvent> KernelWaits::NewEvent() { return std::make_unique<KernelEvent>(); }

void KernelWaits::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace kestrel
