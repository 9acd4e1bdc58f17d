#pragma once
// Libraries from the system folder only. The programs' own folder is writable by users (it holds
// the exchange data), so a library found there by name could be anyone's.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace common::win32 {

// Restricts the search for every library the process loads by name, itself or through the system
// on its behalf, to the system folder; made the program's first step, before its runtime starts.
// Where the system lacks that setting (an old Windows without its update) the current folder is at
// least taken out of the search; false then.
bool SearchLibrariesInSystemFolderOnly();

// system folder + "\" + file_name; nothing when the system does not tell its folder. A 32-bit
// program on 64-bit Windows is sent to the 32-bit system folder by the system itself.
std::optional<std::wstring> SystemFolderFile(std::wstring_view file_name);

// One loaded library, freed when its owner goes.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  // The library of that name in the system folder, with its own dependencies from there too;
  // empty when it is not there or cannot be loaded.
  static LoadedLibrary FromSystemFolder(std::wstring_view file_name);

  ~LoadedLibrary() { Reset(); }
  LoadedLibrary(LoadedLibrary&& other) noexcept;
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  explicit operator bool() const { return module_ != nullptr; }
  HMODULE Get() const { return module_; }
  // An exported function under its plain name, cast to the caller's declaration; nullptr when
  // the library lacks it.
  template <class Function>
  Function* Find(const char* name) const {
    return module_ ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }
  void Reset();

 private:
  explicit LoadedLibrary(HMODULE module) : module_(module) {}
  HMODULE module_ = nullptr;
};

}  // namespace common::win32
