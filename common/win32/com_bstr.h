#pragma once
// An owned BSTR, and the passage between BSTR / wide text and UTF-16 strings.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

namespace common::win32 {

inline const wchar_t* AsWide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline std::u16string FromWide(const wchar_t* s, std::size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}
inline std::u16string FromWide(const wchar_t* s) { return s ? FromWide(s, wcslen(s)) : std::u16string(); }

// The text of a BSTR by its length prefix; a null BSTR is empty text.
std::u16string FromBstr(BSTR b);

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(Bstr&& o) noexcept;
  ~Bstr() { Reset(); }

  BSTR Get() const { return b_; }
  BSTR* Put() {
    Reset();
    return &b_;
  }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  void Reset();
  std::u16string Text() const { return FromBstr(b_); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace common::win32
