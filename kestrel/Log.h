#pragma once
// exelog.txt beside the executable: "MM.DD HH:mm:ss: " and the text in the ANSI code page, CR LF.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace kestrel {

// The folder of the running executable; the shell sets it at start, tests point it elsewhere.
void SetLogFolder(const std::filesystem::path& folder);

// How a line becomes bytes: Windows-1251 unless the shell installs the system's ANSI code page.
using LogEncoder = std::string (*)(std::u16string_view text);
void SetLogEncoder(LogEncoder encoder);

std::u16string FormatLogLine(const common::LocalDateTime& time, const std::u16string& message);

// Appends one line; never fails towards its caller.
void WriteLog(const std::u16string& message);

}  // namespace kestrel
