#pragma once
// Whole-file reads and writes over paths held as UTF-16 text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

std::filesystem::path ToPath(std::u16string_view text);
std::u16string FromPath(const std::filesystem::path& path);

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// Writes beside the target and renames into place, so that a failure leaves the old file whole.
// Returns false when the file could not be written.
bool WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

// Appends bytes, creating the file when it does not exist; false when neither works.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes);

bool FileExists(const std::filesystem::path& path);

}  // namespace common
