#pragma once
// Where the exchange server Kestrel.exe and its config.ini lie. The component starts a program only
// from a folder the administrator chose: the folder the installer recorded in the registry (only
// administrators write there) comes first, also for a component that lies beside a Kestrel.exe,
// since a folder near the component (the installed folder's x64, a folder the host unpacked into)
// may be one that users write. Without a usable record the component's own folder serves, a copy
// set up by hand; a missing server is told with the places looked in. The driver's ExchangeFolder
// parameter overrides both for the driver class.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/Ports.h"

namespace terminals {

inline constexpr char16_t kExchangeServer[] = u"Kestrel.exe";
// Where the installer records the folder: a REG_SZ value under HKEY_LOCAL_MACHINE, 32-bit view.
inline constexpr char16_t kInstallerKey[] = u"SOFTWARE\\TerminalExchange";
inline constexpr char16_t kInstallerValue[] = u"ExchangeFolder";

// An absolute folder path (a drive's "C:\..." or a share's "\\server\share\..."), with one
// trailing backslash and "\" for "/"; nothing for a relative path, a device path, a part "." or
// "..", characters no path may hold, or a path too long to hold the exchange files.
std::optional<std::u16string> AbsoluteFolderPath(std::u16string_view text);

struct ExchangeFolder {
  enum class Source {
    BesideModule,     // Kestrel.exe lies beside the component, and no folder was recorded
    Installer,        // the folder the installer recorded
    DriverParameter,  // the driver's ExchangeFolder parameter
    ModuleFolder,     // nothing better found: the component's folder, without Kestrel.exe
  };
  // A folder Kestrel.exe was, or is to be, looked for in, and what named it.
  struct Place {
    Source named_by;
    std::u16string folder;
  };
  // What the installer recorded, when it was not taken.
  struct Refusal {
    enum Why { NotAbsoluteFolder, NoSuchFolder } why;
    std::u16string value;
  };

  std::u16string folder;  // with its trailing backslash
  Source source = Source::ModuleFolder;
  std::vector<Place> looked_in;
  std::optional<Refusal> refused_record;

  std::u16string File(std::u16string_view name) const { return folder + std::u16string(name); }
  std::u16string Server() const { return File(kExchangeServer); }
};

// The component's choice, from its module folder (with its trailing backslash) and what the
// installer recorded (nothing when there is no value); `facts` tells what lies at a path.
using PathFacts = std::function<FileFacts(const std::u16string& path)>;
ExchangeFolder ChooseExchangeFolder(const std::u16string& module_folder,
                                    const std::optional<std::u16string>& recorded, const PathFacts& facts);
// The component's own folder, as when nothing else can be asked.
ExchangeFolder ModuleExchangeFolder(const std::u16string& module_folder);
// The driver's parameter, already an AbsoluteFolderPath.
ExchangeFolder DriverParameterFolder(const std::u16string& folder);

// The component log's line saying which folder was taken and why.
std::u16string ExchangeFolderLogLine(const ExchangeFolder& exchange);
// Where Kestrel.exe was looked for, as a sentence's end: "в папке компоненты C:\A\ и в ...".
std::u16string PlacesLookedIn(const ExchangeFolder& exchange);
// Why the exchange server cannot be started when Kestrel.exe is not in the folder.
std::u16string MissingServerText(const ExchangeFolder& exchange);

// Raises Error of kind ServerMissing with MissingServerText when Kestrel.exe is no file there.
void RequireExchangeServer(Files& files, const ExchangeFolder& exchange);

}  // namespace terminals
