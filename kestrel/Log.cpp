#include "kestrel/Log.h"

#include <cstdio>
#include <fstream>

#include "common/files.h"
#include "common/text.h"

namespace kestrel {
namespace {

std::string EncodeWindows1251(std::u16string_view text) { return common::EncodeAnsi(text); }

// exelog.txt stays open for the whole run: opening and closing it for every line costs more than
// the work being logged. Every line is handed to the system before WriteLog returns, so it is in
// the file for readers at once and survives a crash of the program; others may read the file
// while it is open.
struct LogFile {
  std::filesystem::path folder;
  LogEncoder encoder = EncodeWindows1251;
  std::ofstream out;

  void Append(const std::string& line) {
    if (!out.is_open()) {
      out.clear();
      out.open(folder / u"exelog.txt", std::ios::binary | std::ios::app);
      if (!out.is_open()) return;  // tried again at the next line
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
    if (!out) out.close();  // a file that refuses a line is opened afresh for the next one
  }
};

LogFile& TheLog() {
  static LogFile log;
  return log;
}

}  // namespace

void SetLogFolder(const std::filesystem::path& folder) {
  LogFile& log = TheLog();
  log.out.close();
  log.folder = folder;
}

void SetLogEncoder(LogEncoder encoder) { TheLog().encoder = encoder ? encoder : EncodeWindows1251; }

std::u16string FormatLogLine(const common::LocalDateTime& t, const std::u16string& message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d: ", t.month, t.day, t.hour, t.minute, t.second);
  return common::ToU16(stamp) + message;
}

void WriteLog(const std::u16string& message) {
  try {
    LogFile& log = TheLog();
    log.Append(log.encoder(FormatLogLine(common::CurrentLocalTime(), message)) + "\r\n");
  } catch (...) {
    // a lost line is not the caller's concern
  }
}

}  // namespace kestrel
