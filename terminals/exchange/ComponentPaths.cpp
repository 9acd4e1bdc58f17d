#include "terminals/exchange/ComponentPaths.h"

#include "common/text.h"

namespace terminals {

std::u16string FolderOfPath(std::u16string_view path) {
  const auto nul = path.find(u'\0');
  if (nul != std::u16string_view::npos) path = path.substr(0, nul);
  path = common::TrimView(path);
  const auto last = path.find_last_of(u"\\:");
  if (last == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, last + 1));
}

std::u16string WithoutTrailingBackslash(std::u16string_view folder) {
  if (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  return std::u16string(folder);
}

std::u16string ReportFileName(std::u16string_view temp_folder, std::int32_t n) {
  return std::u16string(temp_folder) + u"\\" + common::ToU16(n) + u".txt";
}
std::u16string ClearFileName(std::u16string_view temp_folder, std::int32_t n) {
  return std::u16string(temp_folder) + u"\\_" + common::ToU16(n) + u"_.txt";
}

}  // namespace terminals
