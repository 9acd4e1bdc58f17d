#include "common/win32/registry_text.h"

#include <algorithm>
#include <vector>

namespace common::win32 {
namespace {

class OpenKey {
 public:
  OpenKey(HKEY root, const wchar_t* subkey, REGSAM access) {
    if (RegOpenKeyExW(root, subkey, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::optional<std::wstring> ReadRegistryText(HKEY root, const wchar_t* subkey, const wchar_t* value, REGSAM view) {
  const OpenKey key(root, subkey, KEY_QUERY_VALUE | view);
  if (!key.Get()) return std::nullopt;
  // The value may grow between asking its size and reading it: asked again then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.Get(), value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
      return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');  // room for a NUL the value may lack
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS rc =
        RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    const std::size_t length = std::min<std::size_t>(got / sizeof(wchar_t), text.size());
    std::wstring result(text.data(), length);
    if (const auto nul = result.find(L'\0'); nul != std::wstring::npos) result.resize(nul);
    return result;
  }
  return std::nullopt;
}

}  // namespace common::win32
