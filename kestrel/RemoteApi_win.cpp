// Binds the device link to the sync software's rapi.dll, looked up in the system folder when a job
// first needs it, and to kernel events.
#include <windows.h>

#include <cstddef>
#include <memory>

#include "common/win32/system_library.h"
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

// The functions as rapi.dll exports them: stdcall, under their plain names.
using CeRapiInitExFn = HRESULT WINAPI(RapiInitRecord* start);
using CeRapiUninitFn = HRESULT WINAPI();
using CeCreateFileFn = HANDLE WINAPI(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE template_file);
using CeReadFileFn = BOOL WINAPI(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
using CeWriteFileFn = BOOL WINAPI(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
using CeGetFileSizeFn = DWORD WINAPI(HANDLE file, LPDWORD high);
using CeCloseHandleFn = BOOL WINAPI(HANDLE file);
using CeDeleteFileFn = BOOL WINAPI(LPCWSTR name);
using CeMoveFileFn = BOOL WINAPI(LPCWSTR existing, LPCWSTR new_name);

// What a start answers while there is no rapi.dll: the module was not found.
constexpr HRESULT kNoRemoteApi = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);

}  // namespace

namespace kestrel {

struct RapiDll::Library {
  common::win32::LoadedLibrary module;
  CeRapiInitExFn* init = nullptr;
  CeRapiUninitFn* uninit = nullptr;
  CeCreateFileFn* create_file = nullptr;
  CeReadFileFn* read_file = nullptr;
  CeWriteFileFn* write_file = nullptr;
  CeGetFileSizeFn* get_file_size = nullptr;
  CeCloseHandleFn* close_handle = nullptr;
  CeDeleteFileFn* delete_file = nullptr;
  CeMoveFileFn* move_file = nullptr;

  // The library with every function the link uses; nothing when one is missing, since a link
  // that cannot close or move its files must not start.
  static std::unique_ptr<Library> Load() {
    auto lib = std::make_unique<Library>();
    lib->module = common::win32::LoadedLibrary::FromSystemFolder(L"rapi.dll");
    const auto& m = lib->module;
    lib->init = m.Find<CeRapiInitExFn>("CeRapiInitEx");
    lib->uninit = m.Find<CeRapiUninitFn>("CeRapiUninit");
    lib->create_file = m.Find<CeCreateFileFn>("CeCreateFile");
    lib->read_file = m.Find<CeReadFileFn>("CeReadFile");
    lib->write_file = m.Find<CeWriteFileFn>("CeWriteFile");
    lib->get_file_size = m.Find<CeGetFileSizeFn>("CeGetFileSize");
    lib->close_handle = m.Find<CeCloseHandleFn>("CeCloseHandle");
    lib->delete_file = m.Find<CeDeleteFileFn>("CeDeleteFile");
    lib->move_file = m.Find<CeMoveFileFn>("CeMoveFile");
    const bool whole = lib->init && lib->uninit && lib->create_file && lib->read_file && lib->write_file &&
                       lib->get_file_size && lib->close_handle && lib->delete_file && lib->move_file;
    return whole ? std::move(lib) : nullptr;
  }
};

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

RapiDll::RapiDll() = default;
RapiDll::~RapiDll() = default;

bool RapiDll::Ready() {
  if (!library_) library_ = Library::Load();
  return library_ != nullptr;
}

// Every call starts with a start; the others find the library loaded, or fail as the remote API
// fails when there is no link.
RemoteResult RapiDll::CeRapiInitEx(RapiStartRecord& start) {
  if (!Ready()) return kNoRemoteApi;
  start.size = sizeof(RapiInitRecord);  // what this build's rapi.dll reads: 12 in the 32-bit program
  return library_->init(reinterpret_cast<RapiInitRecord*>(&start));
}

RemoteResult RapiDll::CeRapiUninit() { return library_ ? library_->uninit() : kNoRemoteApi; }

RemoteHandle RapiDll::CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                                   std::uint32_t disposition, std::uint32_t attributes) {
  if (!library_) return kInvalidRemoteHandle;
  return reinterpret_cast<RemoteHandle>(
      library_->create_file(Wide(path).c_str(), access, share, nullptr, disposition, attributes, nullptr));
}

bool RapiDll::CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) {
  DWORD n = 0;
  const BOOL ok = library_ && library_->read_file(ToHandle(file), buffer, count, &n, nullptr);
  if (read) *read = n;
  return ok != FALSE;
}

bool RapiDll::CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) {
  DWORD n = 0;
  const BOOL ok = library_ && library_->write_file(ToHandle(file), buffer, count, &n, nullptr);
  if (written) *written = n;
  return ok != FALSE;
}

std::uint32_t RapiDll::CeGetFileSize(RemoteHandle file) {
  return library_ ? library_->get_file_size(ToHandle(file), nullptr) : kInvalidFileSize;
}

bool RapiDll::CeCloseHandle(RemoteHandle file) { return library_ && library_->close_handle(ToHandle(file)); }

bool RapiDll::CeDeleteFile(const std::u16string& path) {
  return library_ && library_->delete_file(Wide(path).c_str());
}

bool RapiDll::CeMoveFile(const std::u16string& existing, const std::u16string& new_name) {
  return library_ && library_->move_file(Wide(existing).c_str(), Wide(new_name).c_str());
}

std::unique_ptr<LinkEvent> KernelWaits::NewEvent() { return std::make_unique<KernelEvent>(); }

void KernelWaits::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace kestrel
