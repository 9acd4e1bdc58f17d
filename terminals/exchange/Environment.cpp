#include "terminals/exchange/Environment.h"

#include "common/text.h"
#include "terminals/exchange/DriverSettings.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/ReportReceiver.h"

namespace terminals {

std::u16string FormatGeneralDateTime(const common::LocalDateTime& t) {
  if (t.hour == 0 && t.minute == 0 && t.second == 0) return common::FormatShortDate(t);
  return common::FormatShortDateLongTime(t);
}

std::u16string FormatDriverLogLine(const common::LocalDateTime& t, std::u16string_view message) {
  return FormatGeneralDateTime(t) + u" - " + std::u16string(message);
}

Environment::Environment(Ports ports, LoadState load)
    : ports_(ports), load_(std::move(load)), link_(std::make_unique<BatchTerminalLink>(*this)) {}

Environment::~Environment() = default;

std::u16string Environment::ConfigFile() const { return ConfigFileIn(load_.exchange.folder); }
std::u16string Environment::LogFilePath() const { return load_.exchange.File(u"log.txt"); }

common::IniFile Environment::ReadSettings(const std::u16string& path) const {
  std::optional<common::IniFile> ini = ports_.settings->Read(path);
  if (!ini) throw Error(ErrorKind::FileUnreadable, u"Не удалось прочитать файл настроек " + path);
  return std::move(*ini);
}

bool Environment::WriteDriverLog(std::u16string_view message) const {
  try {
    const std::string line = EncodeAnsi(FormatDriverLogLine(ports_.clock->Now(), message)) + "\r\n";
    return ports_.log->Append(LogFilePath(), line);
  } catch (...) {
    return false;  // out of memory for one line: the line is lost, nothing else
  }
}

std::u16string Environment::LogUnwritableText() const {
  return u"Ошибка ввода-вывода: не удалось записать в файл " + LogFilePath();
}

}  // namespace terminals
