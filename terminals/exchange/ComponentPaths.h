#pragma once
// The component's folders as the system reports them, and the report file names built in them.
#include <cstdint>
#include <string>
#include <string_view>

namespace terminals {

// The folder part of a module's path, with its trailing backslash: the path is cut at its first
// NUL, trimmed of blanks and control characters, and kept up to its last "\" (or ":").
std::u16string FolderOfPath(std::u16string_view path);
// A temporary folder as the system reports it, without its trailing backslash.
std::u16string WithoutTrailingBackslash(std::u16string_view folder);

// Report file of form n and the local file of Clear, both in the temporary folder (given
// without its trailing backslash).
std::u16string ReportFileName(std::u16string_view temp_folder, std::int32_t form_number);
std::u16string ClearFileName(std::u16string_view temp_folder, std::int32_t form_number);

}  // namespace terminals
