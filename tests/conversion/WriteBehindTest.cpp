// Writing a file behind, on Linux: what it opens and what it leaves open. Elsewhere it is never
// offered, and the log layer works without it.
#include "kestrel/conversion/WriteBehind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestrel::conversion {
namespace {

#if defined(__linux__)
std::size_t OpenHandles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(WriteBehindTest, OpensAnExistingFileOnlyAndClosesWhatItOpens) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "write-behind";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "terminal.sdf-wal";
  std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'w');

  EXPECT_EQ(OpenWriteBehind((folder / "missing-wal").c_str()), nullptr);
  EXPECT_EQ(OpenWriteBehind(nullptr), nullptr);
  const std::size_t before = OpenHandles();
  for (int i = 0; i < 3; ++i) {
    const std::unique_ptr<WriteBehind> behind = OpenWriteBehind(file.c_str());
    ASSERT_NE(behind, nullptr);
    behind->Start();
    behind->Start();
  }
  EXPECT_EQ(OpenHandles(), before);
  EXPECT_EQ(std::filesystem::file_size(file), 1u << 20) << "the file is only read";
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace kestrel::conversion
