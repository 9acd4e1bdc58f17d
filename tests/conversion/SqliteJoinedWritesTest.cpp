// The layer that joins each log frame's header to its page: what reaches the file below, for each
// order of calls SQLite can make, and what a failure below gives back.
#include "kestrel/conversion/SqliteJoinedWrites.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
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

int BelowOpen(sqlite3_vfs* vfs, sqlite3_filename, sqlite3_file* f, int, int*) {
  auto* file = reinterpret_cast<BelowFile*>(f);
  file->base.pMethods = &kBelowMethods;
  file->below = static_cast<Below*>(vfs->pAppData);
  return SQLITE_OK;
}

// A file opened through the layer over the recording one.
class JoinedWritesTest : public ::testing::Test {
 public:
  void Open(int flags) {
    below_vfs_.iVersion = 1;
    below_vfs_.szOsFile = sizeof(BelowFile);
    below_vfs_.mxPathname = 260;
    below_vfs_.zName = "below";
    below_vfs_.pAppData = &below_;
    below_vfs_.xOpen = BelowOpen;
    MakeJoinedWritesLayer(layer_, &below_vfs_, "joined");
    memory_.assign(static_cast<std::size_t>(layer_.szOsFile), 0);
    int out = 0;
    ASSERT_EQ(layer_.xOpen(&layer_, "terminal.sdf-wal", File(), flags, &out), SQLITE_OK);
  }
  sqlite3_file* File() { return reinterpret_cast<sqlite3_file*>(memory_.data()); }
  const sqlite3_io_methods& Methods() { return *File()->pMethods; }
  int Write(int amount, sqlite3_int64 offset, char fill) {
    const std::string bytes(static_cast<std::size_t>(amount), fill);
    return Methods().xWrite(File(), bytes.data(), amount, offset);
  }

  Below below_;
  sqlite3_vfs below_vfs_{};
  sqlite3_vfs layer_{};
  std::vector<std::uint64_t> memory_;  // aligned as SQLite aligns a file's space
};

constexpr int kWal = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL;
constexpr int kHeader = static_cast<int>(kWalFrameHeaderSize);

TEST_F(JoinedWritesTest, EachFrameReachesTheFileInOneWriteWithItsBytesInOrder) {
  Open(kWal);
  ASSERT_EQ(Write(32, 0, 'w'), SQLITE_OK);  // the log's own header goes straight through
  for (int frame = 0; frame < 2; ++frame) {
    const sqlite3_int64 at = 32 + frame * (kHeader + 4096);
    ASSERT_EQ(Write(kHeader, at, 'h'), SQLITE_OK);
    ASSERT_EQ(Write(4096, at + kHeader, 'p'), SQLITE_OK);
  }
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 32@0", "write 4120@32", "write 4120@4152"}));
  ASSERT_EQ(below_.written.size(), 3u);
  EXPECT_EQ(below_.written[1], std::string(kHeader, 'h') + std::string(4096, 'p'));
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls.back(), "close");
}

// Whatever SQLite does next with the file, a header held back is in the file first.
TEST_F(JoinedWritesTest, AHeldHeaderGoesOutBeforeAnyOtherCall) {
  struct Case {
    const char* name;
    std::function<int(JoinedWritesTest&)> call;
    std::string below_call;
  };
  const Case cases[] = {
      {"read", [](JoinedWritesTest& t) { char b[8]; return t.Methods().xRead(t.File(), b, 8, 0); }, "read 8@0"},
      {"write elsewhere", [](JoinedWritesTest& t) { return t.Write(100, 9000, 'x'); }, "write 100@9000"},
      {"sync", [](JoinedWritesTest& t) { return t.Methods().xSync(t.File(), SQLITE_SYNC_NORMAL); }, "sync"},
      {"size", [](JoinedWritesTest& t) { sqlite3_int64 s; return t.Methods().xFileSize(t.File(), &s); }, "size"},
      {"truncate", [](JoinedWritesTest& t) { return t.Methods().xTruncate(t.File(), 32); }, "truncate 32"},
      {"close", [](JoinedWritesTest& t) { return t.Methods().xClose(t.File()); }, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    below_ = Below{};
    Open(kWal);
    ASSERT_EQ(Write(kHeader, 32, 'h'), SQLITE_OK);
    EXPECT_TRUE(below_.calls.empty()) << "held until its page comes";
    EXPECT_EQ(c.call(*this), SQLITE_OK);
    EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 24@32", c.below_call}));
    if (c.below_call != "close") Methods().xClose(File());
  }
}

TEST_F(JoinedWritesTest, AFailedWriteBelowIsReportedAndNothingStaysHeld) {
  Open(kWal);
  below_.fail_write = 1;
  ASSERT_EQ(Write(kHeader, 32, 'h'), SQLITE_OK);
  EXPECT_EQ(Write(4096, 32 + kHeader, 'p'), SQLITE_IOERR_WRITE);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 4120@32", "close"}));
}

TEST_F(JoinedWritesTest, AHeaderThatCannotBeWrittenAtCloseFailsTheCloseButClosesTheFile) {
  Open(kWal);
  below_.fail_write = 1;
  ASSERT_EQ(Write(kHeader, 32, 'h'), SQLITE_OK);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_IOERR_WRITE);
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 24@32", "close"}));
}

TEST_F(JoinedWritesTest, FilesOtherThanTheLogAreTheLayerBelowsOwn) {
  Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB);
  EXPECT_EQ(File()->pMethods, &kBelowMethods);
  ASSERT_EQ(Write(kHeader, 32, 'h'), SQLITE_OK);
  EXPECT_EQ(below_.calls, std::vector<std::string>{"write 24@32"});
  Methods().xClose(File());
}

}  // namespace
}  // namespace kestrel::conversion
