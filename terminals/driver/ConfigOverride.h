#pragma once
// Settings of config.ini that one run of the exchange server needs besides its job, written for
// that run and put back afterwards as the administrator left them: a changed value gets its old
// value again, a key that was missing goes again, and so does a section that was missing.
#include <optional>
#include <string>
#include <vector>

#include "terminals/exchange/Ports.h"

namespace terminals::driver {

struct ConfigValue {
  std::u16string section;
  std::u16string key;
  std::u16string value;
};

class ConfigOverride {
 public:
  ConfigOverride(Settings& settings, std::u16string path) : settings_(settings), path_(std::move(path)) {}
  // Puts back whatever is still changed; a failure here has no one to tell.
  ~ConfigOverride();
  ConfigOverride(const ConfigOverride&) = delete;
  ConfigOverride& operator=(const ConfigOverride&) = delete;

  // Notes what is there now and writes the values. Nothing, or the Russian text of the failure;
  // what was written before it is put back then.
  std::optional<std::u16string> Apply(const std::vector<ConfigValue>& values);
  // Nothing, or the Russian text naming what is still changed.
  std::optional<std::u16string> Restore();

 private:
  struct Original {
    ConfigValue written;
    std::optional<std::u16string> value;  // nothing: the key was missing
    bool section_existed = false;
  };
  bool PutBack(const Original& original);

  Settings& settings_;
  std::u16string path_;
  std::vector<Original> changed_;  // in the order written
};

}  // namespace terminals::driver
