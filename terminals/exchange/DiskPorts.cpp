#include "terminals/exchange/DiskPorts.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/files.h"

namespace terminals {

FileRead DiskFiles::Read(const std::u16string& path) {
  const auto p = common::ToPath(path);
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return {FileProblem::Missing, {}};
  auto bytes = common::ReadFileBytes(p);
  if (!bytes) return {FileProblem::Unreadable, {}};
  return {FileProblem::None, std::move(*bytes)};
}

FileRead DiskFiles::ReadStart(const std::u16string& path, std::size_t max_bytes) {
  std::ifstream in(common::ToPath(path), std::ios::binary);
  if (!in) return {FileProblem::Unopenable, {}};
  std::string bytes(max_bytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(max_bytes));
  if (in.bad()) return {FileProblem::Unreadable, {}};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return {FileProblem::None, std::move(bytes)};
}

FileRead DiskFiles::ReadRange(const std::u16string& path, std::uint64_t offset, std::size_t max_bytes) {
  const FileFacts facts = Facts(path);
  if (facts.kind == FileFacts::Missing) return {FileProblem::Missing, {}};
  if (facts.kind != FileFacts::File) return {FileProblem::Unopenable, {}};
  std::ifstream in(common::ToPath(path), std::ios::binary);
  if (!in) return {FileProblem::Unopenable, {}};
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) return {FileProblem::Unreadable, {}};
  if (offset >= static_cast<std::uint64_t>(size)) return {FileProblem::None, {}};
  if (static_cast<std::uint64_t>(size) - offset < max_bytes)
    max_bytes = static_cast<std::size_t>(static_cast<std::uint64_t>(size) - offset);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(max_bytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(max_bytes));
  if (in.bad()) return {FileProblem::Unreadable, {}};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return {FileProblem::None, std::move(bytes)};
}

FileFacts DiskFiles::Facts(const std::u16string& path) {
  const auto p = common::ToPath(path);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(p, ec);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) return {FileFacts::Inaccessible, 0};  // it may be there, but its folder cannot be looked into
  if (std::filesystem::is_directory(status)) return {FileFacts::Folder, 0};
  if (!std::filesystem::is_regular_file(status)) return {FileFacts::Other, 0};
  const auto size = std::filesystem::file_size(p, ec);
  if (ec) return {FileFacts::Inaccessible, 0};
  const auto written = std::filesystem::last_write_time(p, ec);
  const std::int64_t modified = ec ? 0 : static_cast<std::int64_t>(written.time_since_epoch().count());
  return {FileFacts::File, static_cast<std::int64_t>(size), modified};
}

bool DiskFiles::WriteReplacing(const std::u16string& path, std::string_view bytes) {
  return common::WriteFileReplacing(common::ToPath(path), bytes);
}

bool DiskFiles::Remove(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::remove(common::ToPath(path), ec);
}

std::optional<common::IniFile> DiskSettings::Read(const std::u16string& path) {
  const auto p = common::ToPath(path);
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return common::IniFile(p);  // reads as empty
  const auto bytes = common::ReadFileBytes(p);
  if (!bytes) return std::nullopt;
  return common::IniFile(p, *bytes);
}

bool DiskSettings::WriteInteger(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                                std::int32_t value) {
  common::IniFile ini(common::ToPath(path));
  return ini.WriteInteger(section, key, value);
}

bool DiskSettings::WriteText(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                             std::u16string_view value) {
  common::IniFile ini(common::ToPath(path));
  return ini.WriteString(section, key, value);
}

bool DiskSettings::RemoveKey(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                             bool drop_empty_section) {
  common::IniFile ini(common::ToPath(path));
  return ini.RemoveKey(section, key, drop_empty_section);
}

bool DiskLogFile::Append(const std::u16string& file, std::string_view bytes) {
  const std::filesystem::path path = common::ToPath(file);
  auto limit = limits_.find(file);
  if (limit == limits_.end()) limit = limits_.emplace(file, common::LogLimitInFolder(path.parent_path())).first;
  return common::RotatingLog(system_, path, limit->second, 0).Append(bytes);
}

common::LocalDateTime SystemClock::Now() { return common::CurrentLocalTime(); }

std::int64_t SystemClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace terminals
