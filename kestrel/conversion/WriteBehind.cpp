#include "kestrel/conversion/WriteBehind.h"

#include <new>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrel::conversion {

#if defined(__linux__)
namespace {

// A handle of its own on the file: the kernel writes the file's pages whichever handle asks. SQLite
// locks the database and the log's index, never the log itself, so closing this handle can drop no
// lock of SQLite's.
class LinuxWriteBehind final : public WriteBehind {
 public:
  explicit LinuxWriteBehind(int fd) : fd_(fd) {}
  ~LinuxWriteBehind() override { ::close(fd_); }
  LinuxWriteBehind(const LinuxWriteBehind&) = delete;
  LinuxWriteBehind& operator=(const LinuxWriteBehind&) = delete;

  void Start() noexcept override { ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<WriteBehind> OpenWriteBehind(const char* path) noexcept {
  if (!path) return nullptr;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<WriteBehind> opened(new (std::nothrow) LinuxWriteBehind(fd));
  if (!opened) ::close(fd);
  return opened;
}
#else
// Windows' cache manager writes changed pages behind on its own; it has no call to start it sooner.
std::unique_ptr<WriteBehind> OpenWriteBehind(const char*) noexcept { return nullptr; }
#endif

}  // namespace kestrel::conversion
