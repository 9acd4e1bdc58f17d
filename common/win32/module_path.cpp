#include "common/win32/module_path.h"

namespace common::win32 {
namespace {

// Paths of the system end at 32767 characters.
constexpr DWORD kLongestPath = 32768;

// For the functions that answer the size they need (with its NUL) when the buffer is too small.
template <class Call>
std::optional<std::wstring> Sized(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n > kLongestPath) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n);
  }
}

}  // namespace

std::optional<std::wstring> ModuleFileName(HMODULE module) {
  // A cut name fills the buffer; only a name shorter than the buffer is whole.
  for (DWORD size = MAX_PATH; size <= kLongestPath; size *= 2) {
    std::wstring buffer(size, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
    if (n == 0) return std::nullopt;
    if (n < size && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(n);
      return buffer;
    }
  }
  return std::nullopt;
}

std::optional<std::wstring> LongPathOf(const std::wstring& path) {
  return Sized([&](wchar_t* out, DWORD size) { return GetLongPathNameW(path.c_str(), out, size); });
}

std::optional<std::wstring> ShortPathOf(const std::wstring& path) {
  return Sized([&](wchar_t* out, DWORD size) { return GetShortPathNameW(path.c_str(), out, size); });
}

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace common::win32
