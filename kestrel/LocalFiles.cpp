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

bool LocalFiles::Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

bool LocalFiles::Remove(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !ec;
}

}  // namespace kestrel
