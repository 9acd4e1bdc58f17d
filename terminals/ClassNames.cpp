#include "terminals/ClassNames.h"

#include "common/text.h"

namespace terminals {

std::u16string ComponentNameFromPath(std::u16string_view long_path) {
  const auto slash = long_path.find_last_of(u"\\/:");
  std::u16string_view name = slash == std::u16string_view::npos ? long_path : long_path.substr(slash + 1);
  name = common::TrimView(name);
  const auto dot = name.find(u'.');
  std::u16string result = dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(0, dot));
  return result.empty() ? std::u16string(kDefaultComponentName) : result;
}

std::u16string DriverNameFor(std::u16string_view component_name) {
  return std::u16string(component_name) + kDriverNameSuffix;
}

}  // namespace terminals
