#pragma once
// One environment per loaded component: the ports through which its core reaches the outside,
// what was fixed when the component was loaded, and the state all its objects share (the report,
// the upload table and the link to the batch terminal). The shell builds it once from the real
// things; tests build it from doubles. Every object of the component receives it by reference.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/exchange_lock.h"
#include "common/ini.h"
#include "common/text.h"
#include "terminals/exchange/CommControl.h"
#include "terminals/exchange/ComponentState.h"
#include "terminals/exchange/ExchangeFolder.h"
#include "terminals/exchange/NumberFormat.h"
#include "terminals/exchange/Ports.h"

namespace terminals::driver {
class TerminalSetupObserver;
}

namespace terminals {

class BatchTerminalLink;

// The system's ANSI code page, for every file the component writes or reads without a mark.
using AnsiEncoder = std::string (*)(std::u16string_view text);
using AnsiDecoder = std::u16string (*)(std::string_view bytes);
// The portable build's code page is Windows-1251; the shell installs the system's own.
struct AnsiCodec {
  AnsiEncoder encode = &common::EncodeAnsi;
  AnsiDecoder decode = &common::DecodeAnsi;
};

// What the component learns once, when it is loaded. ComponentFolder and HostFolder end with a
// backslash, TempFolder does not.
struct LoadState {
  std::u16string component_folder;
  // Where Kestrel.exe, config.ini, the exchange files and the log lie (ChooseExchangeFolder).
  ExchangeFolder exchange;
  std::u16string host_folder;
  std::u16string temp_folder;
  std::u16string component_name = u"Terminals";
  NumberFormat numbers;
  AnsiCodec codec;
};

// The general date and time of the system: short date, a blank, long time; the time is left
// out at midnight.
std::u16string FormatGeneralDateTime(const common::LocalDateTime& t);
std::u16string FormatDriverLogLine(const common::LocalDateTime& t, std::u16string_view message);

class Environment {
 public:
  struct Ports {
    Files* files = nullptr;
    Settings* settings = nullptr;
    Clock* clock = nullptr;
    LogFile* log = nullptr;
    Processes* processes = nullptr;
    Dialogs* dialogs = nullptr;
    HostSink* host = nullptr;
    CommControlFactory* controls = nullptr;
    driver::TerminalSetupObserver* terminal_setup = nullptr;  // only the driver's device test needs it
    common::ExchangeLocks* locks = nullptr;                    // one exchange per exchange folder
  };

  Environment(Ports ports, LoadState load);
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  Files& files() const { return *ports_.files; }
  Settings& settings() const { return *ports_.settings; }
  Clock& clock() const { return *ports_.clock; }
  Processes& processes() const { return *ports_.processes; }
  Dialogs& dialogs() const { return *ports_.dialogs; }
  HostSink& host() const { return *ports_.host; }
  CommControlFactory& controls() const { return *ports_.controls; }
  common::ExchangeLocks& locks() const { return *ports_.locks; }
  // Null where no one bound it.
  driver::TerminalSetupObserver* terminal_setup() const { return ports_.terminal_setup; }

  const LoadState& Load() const { return load_; }
  const std::u16string& ComponentFolder() const { return load_.component_folder; }
  const std::u16string& HostFolder() const { return load_.host_folder; }
  const std::u16string& TempFolder() const { return load_.temp_folder; }
  const std::u16string& ComponentName() const { return load_.component_name; }
  const ExchangeFolder& Exchange() const { return load_.exchange; }
  const std::u16string& ExchangeFolderPath() const { return load_.exchange.folder; }
  const NumberFormat& Numbers() const { return load_.numbers; }
  std::string EncodeAnsi(std::u16string_view text) const { return load_.codec.encode(text); }
  std::u16string DecodeAnsi(std::string_view bytes) const { return load_.codec.decode(bytes); }

  // The exchange folder's config.ini, shared with the exchange server.
  std::u16string ConfigFile() const;
  // The component log, log.txt beside config.ini, where the administrator looks for both.
  std::u16string LogFilePath() const;
  // The settings file as it is now; raises Error when it is there but cannot be read.
  common::IniFile ReadSettings(const std::u16string& path) const;

  // Appends one line to LogFilePath (ANSI, CR LF), stamped with the clock's local time. Never
  // fails towards its caller: a line that cannot be written is lost (false), and the work that
  // logs goes on as if it had been written.
  bool WriteDriverLog(std::u16string_view message) const;
  // What the administrator reads when the log cannot be written.
  std::u16string LogUnwritableText() const;

  ComponentState& State() { return state_; }
  BatchTerminalLink& BatchTerminal() { return *link_; }

 private:
  Ports ports_;
  LoadState load_;
  ComponentState state_;
  std::unique_ptr<BatchTerminalLink> link_;
};

}  // namespace terminals
