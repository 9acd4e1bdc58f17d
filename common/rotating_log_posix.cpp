// The system's log files outside Windows (the portable build and its tests): append mode, and a
// rename only while the name still names the file the handle has open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/rotating_log.h"

namespace common {
namespace {

class PosixLogFile final : public OpenLogFile {
 public:
  explicit PosixLogFile(int fd) : fd_(fd) {}
  ~PosixLogFile() override { ::close(fd_); }
  PosixLogFile(const PosixLogFile&) = delete;
  PosixLogFile& operator=(const PosixLogFile&) = delete;

  std::optional<std::uint64_t> Size() override {
    struct stat s {};
    if (::fstat(fd_, &s) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(s.st_size);
  }

  bool Append(std::string_view bytes) override {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    return n >= 0 && static_cast<std::size_t>(n) == bytes.size();
  }

  bool MoveTo(const std::filesystem::path& log, const std::filesystem::path& previous) override {
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) != 0 || ::stat(log.c_str(), &named) != 0) return false;
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) return false;
    return std::rename(log.c_str(), previous.c_str()) == 0;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<OpenLogFile> SystemLogFiles::Open(const std::filesystem::path& log) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixLogFile>(fd);
}

}  // namespace common
