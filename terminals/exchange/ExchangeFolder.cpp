#include "terminals/exchange/ExchangeFolder.h"

#include <algorithm>

#include "common/text.h"
#include "terminals/exchange/Error.h"

namespace terminals {
namespace {

// The longest folder whose files (Kestrel.exe the longest name) still fit the system's 259
// characters of a path.
constexpr std::size_t kMaxFolderLength = 248;

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// A name between two backslashes as the system takes it: not empty, not dots and blanks only
// ("." and ".." lead elsewhere), and none of the characters no name may hold.
bool IsPlainPart(std::u16string_view part) {
  if (part.empty() || part.find_first_not_of(u". ") == std::u16string_view::npos) return false;
  return std::none_of(part.begin(), part.end(), [](char16_t c) {
    return c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos;
  });
}

std::u16string PlaceText(const ExchangeFolder::Place& place) {
  switch (place.named_by) {
    case ExchangeFolder::Source::Installer:
      return u"в папке " + place.folder + u", записанной установщиком";
    case ExchangeFolder::Source::DriverParameter:
      return u"в папке " + place.folder + u" из параметра драйвера ExchangeFolder";
    case ExchangeFolder::Source::BesideModule:
    case ExchangeFolder::Source::ModuleFolder:
      break;
  }
  return u"в папке компоненты " + place.folder;
}

std::u16string RefusalText(const ExchangeFolder::Refusal& refusal) {
  const std::u16string value = u"\"" + refusal.value + u"\"";
  return refusal.why == ExchangeFolder::Refusal::NoSuchFolder
             ? u"записанной установщиком папки " + value + u" нет"
             : u"записанное установщиком " + value + u" не полный путь папки";
}

}  // namespace

std::optional<std::u16string> AbsoluteFolderPath(std::u16string_view text) {
  if (const auto nul = text.find(u'\0'); nul != std::u16string_view::npos) text = text.substr(0, nul);
  std::u16string path(common::TrimView(text));
  std::replace(path.begin(), path.end(), u'/', u'\\');
  std::size_t prefix = 0;  // the drive's "C:\" or the share's leading "\\"
  std::size_t parts_needed = 0;
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
    prefix = 3;
  } else if (path.size() > 2 && path[0] == u'\\' && path[1] == u'\\') {
    prefix = 2;
    parts_needed = 2;  // server and share; "\\?\" and "\\.\" name no share and are refused as parts
  } else {
    return std::nullopt;
  }
  while (path.size() > prefix && path.back() == u'\\') path.pop_back();
  std::size_t parts = 0;
  for (std::size_t start = prefix; start < path.size();) {
    const std::size_t end = std::min(path.find(u'\\', start), path.size());
    if (!IsPlainPart(std::u16string_view(path).substr(start, end - start))) return std::nullopt;
    ++parts;
    start = end + 1;
  }
  if (parts < parts_needed) return std::nullopt;
  if (path.back() != u'\\') path += u'\\';
  if (path.size() > kMaxFolderLength) return std::nullopt;
  return path;
}

ExchangeFolder ModuleExchangeFolder(const std::u16string& module_folder) {
  ExchangeFolder choice;
  choice.folder = module_folder;
  choice.looked_in.push_back({ExchangeFolder::Source::ModuleFolder, module_folder});
  return choice;
}

ExchangeFolder ChooseExchangeFolder(const std::u16string& module_folder,
                                    const std::optional<std::u16string>& recorded, const PathFacts& facts) {
  using Source = ExchangeFolder::Source;
  std::optional<ExchangeFolder::Refusal> refusal;
  if (recorded) {
    const std::optional<std::u16string> folder = AbsoluteFolderPath(*recorded);
    if (!folder) {
      refusal = {ExchangeFolder::Refusal::NotAbsoluteFolder, *recorded};
    } else if (facts(*folder).kind != FileFacts::Folder) {
      refusal = {ExchangeFolder::Refusal::NoSuchFolder, *folder};
    } else {
      ExchangeFolder choice;
      choice.folder = *folder;
      choice.source = Source::Installer;
      choice.looked_in.push_back({Source::Installer, *folder});
      return choice;
    }
  }
  ExchangeFolder choice = ModuleExchangeFolder(module_folder);
  choice.refused_record = refusal;
  if (facts(module_folder + kExchangeServer).kind == FileFacts::File) choice.source = Source::BesideModule;
  return choice;
}

ExchangeFolder DriverParameterFolder(const std::u16string& folder) {
  ExchangeFolder choice;
  choice.folder = folder;
  choice.source = ExchangeFolder::Source::DriverParameter;
  choice.looked_in.push_back({ExchangeFolder::Source::DriverParameter, folder});
  return choice;
}

std::u16string ExchangeFolderLogLine(const ExchangeFolder& exchange) {
  std::u16string why;
  switch (exchange.source) {
    case ExchangeFolder::Source::BesideModule:
      why = u"Kestrel.exe рядом с компонентой, " +
            (exchange.refused_record ? RefusalText(*exchange.refused_record) : u"установщик папку не записал");
      break;
    case ExchangeFolder::Source::Installer:
      why = u"записана установщиком";
      break;
    case ExchangeFolder::Source::DriverParameter:
      why = u"параметр драйвера ExchangeFolder";
      break;
    case ExchangeFolder::Source::ModuleFolder:
      why = u"папка компоненты: рядом нет Kestrel.exe, " +
            (exchange.refused_record ? RefusalText(*exchange.refused_record) : u"установщик папку не записал");
      break;
  }
  return u"Папка обмена - " + exchange.folder + u" (" + why + u")";
}

std::u16string PlacesLookedIn(const ExchangeFolder& exchange) {
  if (exchange.looked_in.empty()) return u"ни в одной папке: папку компоненты узнать не удалось";
  std::u16string text;
  for (std::size_t i = 0; i < exchange.looked_in.size(); ++i)
    text += (i == 0 ? u"" : u" и ") + PlaceText(exchange.looked_in[i]);
  return text;
}

std::u16string MissingServerText(const ExchangeFolder& exchange) {
  std::u16string text = u"Не удалось запустить сервер обмена " + exchange.Server() + u": Kestrel.exe нет " +
                        PlacesLookedIn(exchange) + u".";
  if (exchange.refused_record) text += u" Папка из реестра не принята: " + RefusalText(*exchange.refused_record) + u".";
  return text + u" Установите сервер обмена программой установки TerminalExchangeSetup.exe.";
}

void RequireExchangeServer(Files& files, const ExchangeFolder& exchange) {
  if (files.Facts(exchange.Server()).kind != FileFacts::File)
    throw Error(ErrorKind::ServerMissing, MissingServerText(exchange));
}

}  // namespace terminals
