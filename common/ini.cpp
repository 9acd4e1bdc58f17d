#include "ini.h"

#include "files.h"
#include "text.h"

namespace common {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view TrimSpaces(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The name of a section header line, or nothing when the line is no header.
std::optional<std::u16string_view> SectionName(std::u16string_view line) {
  line = TrimSpaces(line);
  if (line.empty() || line.front() != u'[') return std::nullopt;
  const auto close = line.find(u']');
  if (close == std::u16string_view::npos) return std::nullopt;
  return TrimSpaces(line.substr(1, close - 1));
}

struct KeyLine {
  std::u16string_view name;
  std::u16string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::u16string_view line) {
  const auto trimmed = TrimSpaces(line);
  if (trimmed.empty() || trimmed.front() == u';') return std::nullopt;
  const auto eq = trimmed.find(u'=');
  if (eq == std::u16string_view::npos) return KeyLine{trimmed, {}};
  return KeyLine{TrimSpaces(trimmed.substr(0, eq)), TrimSpaces(trimmed.substr(eq + 1))};
}

std::u16string_view Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::u16string_view text) {
  text = TrimSpaces(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Load(); }

IniFile::IniFile(std::filesystem::path path, std::string_view bytes) : path_(std::move(path)) {
  exists_ = true;
  Parse(bytes);
}

void IniFile::Load() {
  const auto bytes = ReadFileBytes(path_);
  exists_ = bytes.has_value();
  lines_.clear();
  if (bytes) Parse(*bytes);
}

void IniFile::Parse(std::string_view bytes) {
  mark_ = bytes.starts_with("\xFF\xFE")       ? Mark::Utf16Le
          : bytes.starts_with("\xFE\xFF")     ? Mark::Utf16Be
          : bytes.starts_with("\xEF\xBB\xBF") ? Mark::Utf8
                                              : Mark::None;
  lines_ = SplitLines(DecodeFileText(bytes));
}

std::optional<std::u16string> IniFile::Find(std::u16string_view section, std::u16string_view key) const {
  bool in_section = false;
  bool seen_section = false;
  for (const auto& line : lines_) {
    if (const auto name = SectionName(line)) {
      if (seen_section) return std::nullopt;  // only the first section of that name counts
      in_section = EqualsNoCase(*name, section);
      seen_section = in_section;
      continue;
    }
    if (!in_section) continue;
    const auto kv = ParseKeyLine(line);
    if (kv && EqualsNoCase(kv->name, key)) return std::u16string(Unquote(kv->value));
  }
  return std::nullopt;
}

std::u16string IniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                   std::u16string_view fallback) const {
  auto value = Find(section, key);
  return value ? std::move(*value) : std::u16string(fallback);
}

std::int32_t IniFile::ReadInteger(std::u16string_view section, std::u16string_view key, std::int32_t fallback) const {
  const auto value = Find(section, key);
  if (!value) return fallback;
  return ParseWholeNumber(*value).value_or(fallback);
}

bool IniFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  Load();  // another writer may have changed the file since it was read
  std::vector<std::u16string> lines = lines_;
  std::u16string entry = std::u16string(key) + u"=" + std::u16string(value);

  std::optional<std::size_t> section_line, last_in_section, key_line;
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (section_line) break;
      in_section = EqualsNoCase(*name, section);
      if (in_section) section_line = last_in_section = i;
      continue;
    }
    if (!in_section) continue;
    if (!TrimSpaces(lines[i]).empty()) last_in_section = i;
    const auto kv = ParseKeyLine(lines[i]);
    if (kv && EqualsNoCase(kv->name, key)) {
      key_line = i;
      break;
    }
  }
  if (key_line) {
    lines[*key_line] = entry;
  } else if (section_line) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*last_in_section + 1), entry);
  } else {
    std::u16string header(1, u'[');
    header.append(section).push_back(u']');
    lines.push_back(std::move(header));
    lines.push_back(entry);
  }

  return Save(std::move(lines));
}

bool IniFile::Save(std::vector<std::u16string> lines) {
  // Written back in the encoding it was read in, so that no other line loses a character.
  std::string bytes;
  switch (mark_) {
    case Mark::None: bytes = EncodeLines(lines); break;
    case Mark::Utf8:
      bytes = "\xEF\xBB\xBF";
      for (const auto& line : lines) bytes += ToUtf8(line) + "\r\n";
      break;
    case Mark::Utf16Le:
    case Mark::Utf16Be: {
      const bool little = mark_ == Mark::Utf16Le;
      std::u16string text(1, u'\uFEFF');
      for (const auto& line : lines) text += line + u"\r\n";
      for (char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
      }
      break;
    }
  }
  if (!WriteFileReplacing(path_, bytes)) return false;
  lines_ = std::move(lines);
  exists_ = true;
  return true;
}

bool IniFile::HasSection(std::u16string_view section) const {
  for (const auto& line : lines_)
    if (const auto name = SectionName(line); name && EqualsNoCase(*name, section)) return true;
  return false;
}

bool IniFile::RemoveKey(std::u16string_view section, std::u16string_view key, bool drop_empty_section) {
  Load();
  std::vector<std::u16string> lines = lines_;
  std::optional<std::size_t> section_line, key_line;
  std::size_t section_end = lines.size();
  bool others_in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (section_line) {
        section_end = i;
        break;
      }
      if (EqualsNoCase(*name, section)) section_line = i;
      continue;
    }
    if (!section_line) continue;
    const auto kv = ParseKeyLine(lines[i]);
    if (!key_line && kv && EqualsNoCase(kv->name, key))
      key_line = i;
    else if (!TrimSpaces(lines[i]).empty())
      others_in_section = true;
  }
  if (!key_line) return true;  // nothing to remove
  if (drop_empty_section && !others_in_section) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*section_line),
                lines.begin() + static_cast<std::ptrdiff_t>(section_end));
  } else {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*key_line));
  }
  return Save(std::move(lines));
}

bool IniFile::WriteInteger(std::u16string_view section, std::u16string_view key, std::int32_t value) {
  return WriteString(section, key, ToU16(static_cast<long long>(value)));
}

}  // namespace common
