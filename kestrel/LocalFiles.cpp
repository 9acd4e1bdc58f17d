#include "kestrel/LocalFiles.h"

#include <fstream>
#include <system_error>

#include "common/files.h"

namespace kestrel {
namespace {

class StreamReader final : public FileReader {
 public:
  explicit StreamReader(std::ifstream in) : in_(std::move(in)) {}
  std::optional<std::uint64_t> Size() override {
    const auto here = in_.tellg();
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    in_.seekg(here);
    if (here < 0 || end < 0 || !in_) return std::nullopt;
    return static_cast<std::uint64_t>(end);
  }
  bool Read(std::span<char> data) override {
    return static_cast<bool>(in_.read(data.data(), static_cast<std::streamsize>(data.size())));
  }

 private:
  std::ifstream in_;
};

class StreamWriter final : public FileWriter {
 public:
  explicit StreamWriter(std::ofstream out) : out_(std::move(out)) {}
  bool Write(std::string_view bytes) override {
    return static_cast<bool>(out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
  }
  bool Close() override {
    if (!out_.is_open()) return false;
    out_.close();
    return static_cast<bool>(out_);
  }

 private:
  std::ofstream out_;
};

}  // namespace

FileContents LocalFiles::ReadAll(const std::filesystem::path& file) {
  std::error_code ec;
  const auto kind = std::filesystem::status(file, ec).type();
  if (kind == std::filesystem::file_type::not_found) return {ReadStatus::kMissing, {}};
  auto bytes = kind == std::filesystem::file_type::regular ? common::ReadFileBytes(file) : std::nullopt;
  if (!bytes) return {ReadStatus::kUnreadable, {}};
  return {ReadStatus::kRead, std::move(*bytes)};
}

bool LocalFiles::Exists(const std::filesystem::path& file) { return common::FileExists(file); }

std::unique_ptr<FileReader> LocalFiles::OpenForReading(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  return std::make_unique<StreamReader>(std::move(in));
}

std::unique_ptr<FileWriter> LocalFiles::Create(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return nullptr;
  return std::make_unique<StreamWriter>(std::move(out));
}

FileFault FaultOf(const std::error_code& error) {
  if (!error) return FileFault::kNone;
#ifdef _WIN32
  // The system's own numbers, where the library hands them on unmapped.
  if (error.category() == std::system_category()) {
    switch (error.value()) {
      case 2: case 3: return FileFault::kMissing;           // file, path not found
      case 39: case 112: return FileFault::kNoSpace;        // handle disk full, disk full
      case 5: case 19: return FileFault::kDenied;           // access denied, write protected
      case 32: case 33: return FileFault::kInUse;           // sharing, lock violation
      default: break;
    }
  }
#endif
  using std::errc;
  if (error == errc::no_such_file_or_directory) return FileFault::kMissing;
  if (error == errc::no_space_on_device || error == errc::file_too_large) return FileFault::kNoSpace;
  if (error == errc::permission_denied || error == errc::read_only_file_system ||
      error == errc::operation_not_permitted)
    return FileFault::kDenied;
  if (error == errc::device_or_resource_busy || error == errc::text_file_busy) return FileFault::kInUse;
  return FileFault::kOther;
}

FileResult LocalFiles::Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return {FaultOf(ec)};
}

FileResult LocalFiles::Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return {FaultOf(ec)};
}

std::optional<bool> LocalFiles::IsReadOnly(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool LocalFiles::Remove(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !ec;
}

}  // namespace kestrel
