#include "common/win32/system_library.h"

#include <utility>

namespace common::win32 {
namespace {

// Declared here and looked up: a program that imported them would not start on a Windows that
// lacks them.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
using SetDefaultDllDirectoriesFn = BOOL WINAPI(DWORD flags);

}  // namespace

bool SearchLibrariesInSystemFolderOnly() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set_default = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn*>(reinterpret_cast<void*>(
                                        GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                  : nullptr;
  if (set_default && set_default(kSearchSystem32)) return true;
  SetDllDirectoryW(L"");
  return false;
}

std::optional<std::wstring> SystemFolderFile(std::wstring_view file_name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  std::wstring path(folder, length);
  if (path.back() != L'\\') path += L'\\';
  return path + std::wstring(file_name);
}

LoadedLibrary LoadedLibrary::FromSystemFolder(std::wstring_view file_name) {
  const auto path = SystemFolderFile(file_name);
  if (!path) return {};
  HMODULE module = LoadLibraryExW(path->c_str(), nullptr, kSearchSystem32);
  // A Windows without the search flags refuses them; the full path then still names the file,
  // and its dependencies are looked for beside it first, in the system folder.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return LoadedLibrary(module);
}

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}

LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
  if (this != &other) {
    Reset();
    module_ = std::exchange(other.module_, nullptr);
  }
  return *this;
}

void LoadedLibrary::Reset() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

}  // namespace common::win32
