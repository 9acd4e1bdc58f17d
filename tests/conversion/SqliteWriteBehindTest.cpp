// The layer that starts the log's pages on their way to disk: every call reaches the file below at
// once and unchanged, and the writing behind is started after each megabyte written.
#include "kestrel/conversion/SqliteWriteBehind.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::conversion {
namespace {

// The file layer below: records every call, and fails the write it is told to.
struct Below {
  std::vector<std::string> calls;
  std::vector<std::string> written;  // the bytes of each write that went through
  int fail_write = 0;                // 1-based; 0 fails none
  int writes = 0;
};

struct BelowFile {
  sqlite3_file base;
  Below* below;
};

Below& Of(sqlite3_file* f) { return *reinterpret_cast<BelowFile*>(f)->below; }
std::string At(int amount, sqlite3_int64 offset) { return std::to_string(amount) + "@" + std::to_string(offset); }

int BelowClose(sqlite3_file* f) {
  Of(f).calls.push_back("close");
  return SQLITE_OK;
}
int BelowRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  Of(f).calls.push_back("read " + At(amount, offset));
  std::memset(data, 0, static_cast<std::size_t>(amount));
  return SQLITE_OK;
}
int BelowWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  Below& b = Of(f);
  b.calls.push_back("write " + At(amount, offset));
  if (++b.writes == b.fail_write) return SQLITE_IOERR_WRITE;
  b.written.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(amount));
  return SQLITE_OK;
}
int BelowTruncate(sqlite3_file* f, sqlite3_int64 size) {
  Of(f).calls.push_back("truncate " + std::to_string(size));
  return SQLITE_OK;
}
int BelowSync(sqlite3_file* f, int) {
  Of(f).calls.push_back("sync");
  return SQLITE_OK;
}
int BelowFileSize(sqlite3_file* f, sqlite3_int64* size) {
  Of(f).calls.push_back("size");
  *size = 0;
  return SQLITE_OK;
}
int BelowLock(sqlite3_file*, int) { return SQLITE_OK; }
int BelowCheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int BelowFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int BelowSectorSize(sqlite3_file*) { return 512; }
int BelowDeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kBelowMethods = {
    1, BelowClose, BelowRead, BelowWrite, BelowTruncate, BelowSync, BelowFileSize, BelowLock, BelowLock,
    BelowCheckReservedLock, BelowFileControl, BelowSectorSize, BelowDeviceCharacteristics,
};

// Writing behind, as the layer asks for it: recorded among the calls of the file below.
struct RecordedWriteBehind final : WriteBehind {
  explicit RecordedWriteBehind(std::vector<std::string>& calls) : calls(calls) {}
  void Start() noexcept override { calls.push_back("write behind"); }
  std::vector<std::string>& calls;
};
Below* below_of_write_behind = nullptr;  // where the opener below records; set by each test using it
std::unique_ptr<WriteBehind> OpenRecordedWriteBehind(const char* path) noexcept {
  below_of_write_behind->calls.push_back(std::string("open write behind ") + path);
  return std::make_unique<RecordedWriteBehind>(below_of_write_behind->calls);
}

int BelowOpen(sqlite3_vfs* vfs, sqlite3_filename, sqlite3_file* f, int, int*) {
  auto* file = reinterpret_cast<BelowFile*>(f);
  file->base.pMethods = &kBelowMethods;
  file->below = static_cast<Below*>(vfs->pAppData);
  return SQLITE_OK;
}

// A file opened through the layer over the recording one.
class WriteBehindLayerTest : public ::testing::Test {
 public:
  void Open(int flags, WriteBehindOpener open_write_behind = nullptr) {
    below_vfs_.iVersion = 1;
    below_vfs_.szOsFile = sizeof(BelowFile);
    below_vfs_.mxPathname = 260;
    below_vfs_.zName = "below";
    below_vfs_.pAppData = &below_;
    below_vfs_.xOpen = BelowOpen;
    MakeWriteBehindLayer(layer_, &below_vfs_, "behind", open_write_behind);
    memory_.assign(static_cast<std::size_t>(layer_.vfs.szOsFile), 0);
    int out = 0;
    ASSERT_EQ(layer_.vfs.xOpen(&layer_.vfs, "terminal.sdf-wal", File(), flags, &out), SQLITE_OK);
  }
  sqlite3_file* File() { return reinterpret_cast<sqlite3_file*>(memory_.data()); }
  const sqlite3_io_methods& Methods() { return *File()->pMethods; }
  int Write(int amount, sqlite3_int64 offset, char fill) {
    const std::string bytes(static_cast<std::size_t>(amount), fill);
    return Methods().xWrite(File(), bytes.data(), amount, offset);
  }

  Below below_;
  sqlite3_vfs below_vfs_{};
  WriteBehindLayer layer_;
  std::vector<std::uint64_t> memory_;  // aligned as SQLite aligns a file's space
};

constexpr int kWal = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL;
constexpr int kHeader = 24;  // a log frame's header, which SQLite also rewrites in place

// SQLite writes frame headers and pages, and rewrites earlier headers and pages in place when a
// transaction outgrows its cache: each reaches the file before the call returns, as it was sent.
TEST_F(WriteBehindLayerTest, EveryWriteReachesTheFileBelowAtOnceAndUnchanged) {
  Open(kWal);
  const struct {
    int amount;
    sqlite3_int64 offset;
    char fill;
  } writes[] = {{32, 0, 'w'}, {kHeader, 32, 'h'}, {4096, 56, 'p'}, {kHeader, 4152, 'c'}, {4096, 4176, 'q'},
                {kHeader, 32, 'r'}, {4096, 56, 's'}, {kHeader, 4152, 'C'}};
  std::vector<std::string> calls, written;
  for (const auto& w : writes) {
    ASSERT_EQ(Write(w.amount, w.offset, w.fill), SQLITE_OK);
    calls.push_back("write " + At(w.amount, w.offset));
    written.emplace_back(static_cast<std::size_t>(w.amount), w.fill);
    EXPECT_EQ(below_.calls, calls) << "nothing held back";
  }
  EXPECT_EQ(below_.written, written);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls.back(), "close");
}

TEST_F(WriteBehindLayerTest, OtherCallsAndFailuresPassThroughAsTheyAre) {
  Open(kWal);
  char buffer[8];
  sqlite3_int64 size = -1;
  EXPECT_EQ(Methods().xRead(File(), buffer, 8, 16), SQLITE_OK);
  EXPECT_EQ(Methods().xSync(File(), SQLITE_SYNC_NORMAL), SQLITE_OK);
  EXPECT_EQ(Methods().xFileSize(File(), &size), SQLITE_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Methods().xTruncate(File(), 32), SQLITE_OK);
  below_.fail_write = 1;
  EXPECT_EQ(Write(100, 9000, 'x'), SQLITE_IOERR_WRITE);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls,
            (std::vector<std::string>{"read 8@16", "sync", "size", "truncate 32", "write 100@9000", "close"}));
}

TEST_F(WriteBehindLayerTest, EveryMegabyteWrittenTheLogIsStartedOnItsWayToDiskAfterTheWrite) {
  below_of_write_behind = &below_;
  Open(kWal, OpenRecordedWriteBehind);
  EXPECT_EQ(below_.calls, std::vector<std::string>{"open write behind terminal.sdf-wal"});
  const int page = 4096;
  const std::size_t frames_to_start = (kWriteBehindBytes + kHeader + page - 1) / (kHeader + page);
  sqlite3_int64 at = 32;
  std::vector<std::string> expected = below_.calls;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < frames_to_start; ++i) {
      ASSERT_EQ(Write(kHeader, at, 'h'), SQLITE_OK);
      ASSERT_EQ(Write(page, at + kHeader, 'p'), SQLITE_OK);
      expected.push_back("write " + At(kHeader, at));
      expected.push_back("write " + At(page, at + kHeader));
      at += kHeader + page;
    }
    expected.push_back("write behind");
  }
  EXPECT_EQ(below_.calls, expected) << "started after the write that passes each megabyte, and only then";
  Methods().xClose(File());
  below_of_write_behind = nullptr;
}

TEST_F(WriteBehindLayerTest, FilesOtherThanTheLogAreTheLayerBelowsOwn) {
  Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB);
  EXPECT_EQ(File()->pMethods, &kBelowMethods);
  Methods().xClose(File());
}

}  // namespace
}  // namespace kestrel::conversion
