#pragma once
// INI files with the private-profile rules that callers rely on: section and key names compare
// without case, the first match wins, values are trimmed and one pair of enclosing quotes is
// dropped; a whole number that is missing, empty or malformed reads as the caller's default;
// a write reaches the file at once, changes only its own line and keeps every other line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class IniFile {
 public:
  // Reads the file now; a missing file reads as empty.
  explicit IniFile(std::filesystem::path path);
  // A file whose bytes the caller has already read; writes still go to `path`.
  IniFile(std::filesystem::path path, std::string_view bytes);

  const std::filesystem::path& Path() const { return path_; }
  bool Exists() const { return exists_; }

  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view fallback) const;
  std::int32_t ReadInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const;

  // False when the file could not be written; the file is then as it was.
  bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value);
  bool HasSection(std::u16string_view section) const;
  // Takes the key's line out (the first match); with `drop_empty_section` the section's header
  // goes too when no other line of it is left but blank ones. A missing key is no failure. False
  // when the file could not be written; the file is then as it was.
  bool RemoveKey(std::u16string_view section, std::u16string_view key, bool drop_empty_section);

 private:
  void Load();
  bool Save(std::vector<std::u16string> lines);
  void Parse(std::string_view bytes);

  std::filesystem::path path_;
  bool exists_ = false;
  // The file's own encoding, kept by every write: its byte-order mark, or none (ANSI).
  enum class Mark { None, Utf8, Utf16Le, Utf16Be } mark_ = Mark::None;
  std::vector<std::u16string> lines_;
};

// A whole decimal number (optional sign, digits, within 32 bits) or nothing.
std::optional<std::int32_t> ParseWholeNumber(std::u16string_view text);

}  // namespace common
