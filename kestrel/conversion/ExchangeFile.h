#pragma once
// The exchange file in.tsd as the conversion reads it: decoded by its byte-order mark (or from
// Windows-1251 without one), cut into lines at CR LF, CR or LF, each line read up to its first
// 4096 characters. A file in Windows-1251 stays in its bytes and is decoded line by line into one
// reused buffer, so a large file costs its own size in memory and no allocation per line.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "kestrel/Files.h"

namespace kestrel::conversion {

inline constexpr std::size_t kMaxLineLength = 4096;
inline constexpr char16_t kExchangeFileName[] = u"in.tsd";

class ExchangeFile {
 public:
  // Reads the whole file; throws ConversionError when it is missing or cannot be read.
  static ExchangeFile Load(Files& files, const std::filesystem::path& file);
  static ExchangeFile FromBytes(std::string bytes);

  std::size_t LineCount() const { return line_count_; }

  // The next line, at most kMaxLineLength characters; false after the last one. The view stays
  // valid until the next call.
  bool NextLine(std::u16string_view& line);

 private:
  template <typename Unit>
  bool NextIn(std::basic_string_view<Unit> text, std::u16string_view& line);
  template <typename Unit>
  static std::size_t CountLines(std::basic_string_view<Unit> text);

  bool ansi_ = true;
  std::string bytes_;     // Windows-1251 text
  std::u16string text_;   // text of a file with a byte-order mark
  std::size_t pos_ = 0;
  std::size_t line_count_ = 0;
  std::u16string line_;   // the current line of a Windows-1251 file
  std::array<char16_t, 256> ansi_table_{};
};

}  // namespace kestrel::conversion
