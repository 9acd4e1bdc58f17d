#include "terminals/driver/ConfigOverride.h"

namespace terminals::driver {
namespace {

// A write that failed once is tried again: an editor or a virus scanner may hold the file a moment.
constexpr int kRestoreAttempts = 3;

}  // namespace

ConfigOverride::~ConfigOverride() {
  try {
    Restore();
  } catch (...) {
    // Out of memory for the text of what is left: nothing may leave a destructor.
  }
}

std::optional<std::u16string> ConfigOverride::Apply(const std::vector<ConfigValue>& values) {
  const std::optional<common::IniFile> before = settings_.Read(path_);
  if (!before) return u"Не удалось прочитать файл настроек " + path_ + u". Сервер обмена не запущен.";
  for (const ConfigValue& v : values) {
    Original original{v, before->Find(v.section, v.key), before->HasSection(v.section)};
    if (!settings_.WriteText(path_, v.section, v.key, v.value)) {
      const std::u16string text = u"Не удалось записать настройку [" + v.section + u"] " + v.key + u" в файл " +
                                  path_ + u". Сервер обмена не запущен.";
      if (const auto left = Restore()) return text + u" " + *left;
      return text;
    }
    changed_.push_back(std::move(original));
  }
  return std::nullopt;
}

bool ConfigOverride::PutBack(const Original& o) {
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    const bool done = o.value ? settings_.WriteText(path_, o.written.section, o.written.key, *o.value)
                              : settings_.RemoveKey(path_, o.written.section, o.written.key, !o.section_existed);
    if (done) return true;
  }
  return false;
}

std::optional<std::u16string> ConfigOverride::Restore() {
  // Backwards, so that a section the run added is empty again when its first key goes.
  std::u16string left;
  while (!changed_.empty()) {
    const Original& o = changed_.back();
    if (!PutBack(o)) {
      left += u" [" + o.written.section + u"] " + o.written.key + u"=" +
              (o.value ? *o.value : std::u16string(u"(не было)"));
    }
    changed_.pop_back();
  }
  if (left.empty()) return std::nullopt;
  return u"Не удалось вернуть прежние значения в файл " + path_ + u"; верните их вручную:" + left + u".";
}

}  // namespace terminals::driver
