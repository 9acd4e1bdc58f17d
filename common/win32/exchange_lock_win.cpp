#include "common/win32/exchange_lock_win.h"

#include <windows.h>

#include "common/win32/kernel_handle.h"
#include "common/win32/window_text.h"

namespace common::win32 {
namespace {

class FileLock final : public common::ExchangeLock {
 public:
  explicit FileLock(HANDLE file) : file_(file) {}
  bool ShareWith(std::uint32_t process_id) override {
    // The duplicate lives in the other process and is closed by the system when it ends.
    const KernelHandle target(OpenProcess(PROCESS_DUP_HANDLE, FALSE, process_id));
    HANDLE duplicate = nullptr;
    return target && DuplicateHandle(GetCurrentProcess(), file_.Get(), target.Get(), &duplicate, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS);
  }

 private:
  KernelHandle file_;
};

}  // namespace

std::u16string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text = length ? FromWide(std::wstring_view(buffer, length)) : std::u16string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' || text.back() == u'.'))
    text.pop_back();
  return text;
}

common::LockAttempt WindowsExchangeLocks::TryLock(const std::u16string& folder) {
  const std::wstring path = ToWide(common::ExchangeLockPath(folder));
  const auto open = [&path] {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  };
  HANDLE file = open();
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  // A lock file whose last holder is closing it is refused as access denied until it is gone: a
  // moment later it is either gone (taken now) or the folder really refuses files.
  if (error == ERROR_ACCESS_DENIED) {
    Sleep(50);
    file = open();
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  // Another program (a virus scanner, a backup) may hold the file for a moment: only a holder
  // that keeps it past a few short tries is taken for another exchange.
  for (int retry = 0; retry < 3 && error == ERROR_SHARING_VIOLATION; ++retry) {
    Sleep(50);
    file = open();
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (file != INVALID_HANDLE_VALUE) return {common::LockAttempt::Result::Taken, std::make_unique<FileLock>(file), {}};
  // Held: the one handle allows no sharing.
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
    return {common::LockAttempt::Result::Busy, nullptr, {}};
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_DISK_FULL)
    return {common::LockAttempt::Result::Unwritable, nullptr, SystemErrorText(error)};
  return {common::LockAttempt::Result::Failed, nullptr, SystemErrorText(error)};
}

}  // namespace common::win32
