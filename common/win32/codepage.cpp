#include "common/win32/codepage.h"

#include <windows.h>

#include "common/text.h"

namespace common::win32 {

std::string EncodeCodePage(unsigned code_page, std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const char* substitute = "?";
  int size = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, substitute, nullptr);
  if (size == 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
    substitute = nullptr;
    size = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr, nullptr);
  }
  // A code page the system cannot write at all still must not turn a line into nothing.
  if (size <= 0) return common::EncodeAnsi(text);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide, length, bytes.data(), size, substitute, nullptr);
  return bytes;
}

std::string EncodeAnsiCodePage(std::u16string_view text) { return EncodeCodePage(CP_ACP, text); }

std::u16string DecodeAnsiCodePage(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  std::u16string text(static_cast<std::size_t>(size > 0 ? size : 0), u'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()), size);
  return text;
}

}  // namespace common::win32
