#include "common/job_file.h"

#include <algorithm>
#include <array>

#include "common/ini.h"
#include "common/text.h"

namespace common {
namespace {

struct KnownKey {
  std::u16string_view section, key;
  bool text;  // otherwise a whole number
};

constexpr std::array<KnownKey, 15> kKnownKeys{{
    {u"operation", u"value", false},
    {u"paths", u"tsd", true},
    {u"additional", u"nordp", false},
    {u"additional", u"norapi", false},
    {u"additional", u"noconvert", false},
    {u"additional", u"showmsg", false},
    {u"additional", u"formatout", false},
    {u"exportparams", u"clear", false},
    {u"exportparams", u"nomenklatura", false},
    {u"exportparams", u"kontragent", false},
    {u"exportparams", u"sklad", false},
    {u"exportparams", u"user", false},
    {u"exportparams", u"documenty", false},
    {u"exportparams", u"specprice", false},
    {u"exportparams", u"update", false},
}};

const KnownKey* Known(std::u16string_view section, std::u16string_view key) {
  const auto k = std::find_if(kKnownKeys.begin(), kKnownKeys.end(), [&](const KnownKey& k) {
    return EqualsNoCase(k.section, section) && EqualsNoCase(k.key, key);
  });
  return k == kKnownKeys.end() ? nullptr : &*k;
}

bool OnOneLine(std::u16string_view v) { return v.find_first_of(std::u16string_view(u"\r\n\0", 3)) == std::u16string_view::npos; }

}  // namespace

std::optional<std::string> JobFileBytes(std::int32_t operation, const std::vector<JobSetting>& settings) {
  std::vector<JobSetting> all{{u"operation", u"value", ToU16(static_cast<long long>(operation))}};
  all.insert(all.end(), settings.begin(), settings.end());
  std::u16string text = u"; Задание одного запуска сервера обмена; читается поверх config.ini\r\n";
  std::u16string section;
  for (const JobSetting& s : all) {
    if (!OnOneLine(s.section) || !OnOneLine(s.key) || !OnOneLine(s.value)) return std::nullopt;
    if (!EqualsNoCase(s.section, section)) {
      section = s.section;
      text += u"[" + section + u"]\r\n";
    }
    text += s.key + u"=" + s.value + u"\r\n";
  }
  return "\xEF\xBB\xBF" + ToUtf8(text);
}

std::u16string JobCommandLine(std::u16string_view path) {
  return std::u16string(kJobSwitch) + u" \"" + std::u16string(path) + u"\"";
}

JobFileRead ParseJobFile(std::string_view bytes) {
  if (bytes.size() > kMaxJobFileBytes) return {std::nullopt, u"файл слишком велик"};
  if (bytes.find('\0') != std::string_view::npos && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF"))
    return {std::nullopt, u"файл не текстовый"};
  std::vector<JobSetting> settings;
  std::u16string section;
  bool operation = false;
  std::size_t number = 0;
  for (const std::u16string& raw : SplitLines(DecodeFileText(bytes))) {
    ++number;
    const std::u16string_view line = TrimView(raw);
    const std::u16string where = u"строка " + ToU16(static_cast<long long>(number));
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      if (line.back() != u']') return {std::nullopt, where + u": незакрытый заголовок раздела"};
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find(u'=');
    if (eq == std::u16string_view::npos) return {std::nullopt, where + u": нет знака \"=\""};
    const std::u16string key = Trim(line.substr(0, eq));
    const std::u16string value = Trim(line.substr(eq + 1));
    const KnownKey* known = Known(section, key);
    if (!known) return {std::nullopt, where + u": неизвестная настройка [" + section + u"] " + key};
    if (!known->text && !ParseWholeNumber(value))
      return {std::nullopt, where + u": значение [" + section + u"] " + key + u" не целое число"};
    if (std::any_of(settings.begin(), settings.end(), [&](const JobSetting& s) {
          return EqualsNoCase(s.section, section) && EqualsNoCase(s.key, key);
        }))
      return {std::nullopt, where + u": настройка [" + section + u"] " + key + u" повторяется"};
    operation = operation || (EqualsNoCase(section, u"operation") && EqualsNoCase(key, u"value"));
    settings.push_back({section, key, value});
  }
  if (!operation) return {std::nullopt, u"нет операции ([operation] value)"};
  return {std::move(settings), {}};
}

}  // namespace common
