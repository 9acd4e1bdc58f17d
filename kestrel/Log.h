#pragma once
// exelog.txt beside the executable: "MM.DD HH:mm:ss: " and the text, Windows-1251, CR LF.
#include <filesystem>
#include <string>

#include "common/datetime.h"

namespace kestrel {

// The folder of the running executable; the shell sets it at start, tests point it elsewhere.
void SetLogFolder(const std::filesystem::path& folder);

std::u16string FormatLogLine(const common::LocalDateTime& time, const std::u16string& message);

// Appends one line; never fails towards its caller.
void WriteLog(const std::u16string& message);

}  // namespace kestrel
