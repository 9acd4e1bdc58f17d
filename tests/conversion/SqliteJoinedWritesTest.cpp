// The layer that joins a transaction's log frames into one write: what reaches the file below, for
// each order of calls SQLite can make, and what a failure below gives back.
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
class JoinedWritesTest : public ::testing::Test {
 public:
  void Open(int flags, WriteBehindOpener open_write_behind = nullptr) {
    below_vfs_.iVersion = 1;
    below_vfs_.szOsFile = sizeof(BelowFile);
    below_vfs_.mxPathname = 260;
    below_vfs_.zName = "below";
    below_vfs_.pAppData = &below_;
    below_vfs_.xOpen = BelowOpen;
    MakeJoinedWritesLayer(layer_, &below_vfs_, "joined", open_write_behind);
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
  // A frame's header: bytes 4 to 7 hold the database's size when the frame ends a transaction.
  static std::string Header(bool commit) {
    std::string bytes(kWalFrameHeaderSize, 'h');
    if (!commit) bytes.replace(4, 4, 4, '\0');
    return bytes;
  }
  int WriteHeader(sqlite3_int64 offset, bool commit) {
    const std::string bytes = Header(commit);
    return Methods().xWrite(File(), bytes.data(), static_cast<int>(bytes.size()), offset);
  }
  // Writes a frame of a 4096-byte page at `offset`, and gives the offset right after it.
  sqlite3_int64 WriteFrame(sqlite3_int64 offset, bool commit, char page = 'p') {
    EXPECT_EQ(WriteHeader(offset, commit), SQLITE_OK);
    EXPECT_EQ(Write(4096, offset + kWalFrameHeaderSize, page), SQLITE_OK);
    return offset + kWalFrameHeaderSize + 4096;
  }

  Below below_;
  sqlite3_vfs below_vfs_{};
  JoinedWritesLayer layer_;
  std::vector<std::uint64_t> memory_;  // aligned as SQLite aligns a file's space
};

constexpr int kWal = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_WAL;
constexpr int kHeader = static_cast<int>(kWalFrameHeaderSize);

TEST_F(JoinedWritesTest, EachTransactionReachesTheFileInOneWriteWithItsBytesInOrder) {
  Open(kWal);
  ASSERT_EQ(Write(32, 0, 'w'), SQLITE_OK);  // the log's own header goes straight through
  sqlite3_int64 at = WriteFrame(32, false, '1');
  at = WriteFrame(at, false, '2');
  EXPECT_EQ(below_.calls, std::vector<std::string>{"write 32@0"}) << "held until the transaction ends";
  at = WriteFrame(at, true, '3');
  at = WriteFrame(at, true, '4');  // the next transaction: a frame of its own
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 32@0", "write 12360@32", "write 4120@12392"}));
  ASSERT_EQ(below_.written.size(), 3u);
  EXPECT_EQ(below_.written[1], Header(false) + std::string(4096, '1') + Header(false) + std::string(4096, '2') +
                                   Header(true) + std::string(4096, '3'));
  EXPECT_EQ(below_.written[2], Header(true) + std::string(4096, '4'));
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls.back(), "close");
}

TEST_F(JoinedWritesTest, ATransactionLargerThanTheRoomGoesOutInPiecesInOrder) {
  Open(kWal);
  const int frame = static_cast<int>(kWalFrameHeaderSize) + 4096;
  const int frames = static_cast<int>(kMostHeldBytes) / frame * 2 + 1;
  sqlite3_int64 at = 32;
  for (int i = 0; i < frames; ++i) at = WriteFrame(at, i == frames - 1, static_cast<char>('a' + i % 26));
  std::string all;
  for (const std::string& bytes : below_.written) {
    EXPECT_LE(bytes.size(), kMostHeldBytes);
    all += bytes;
  }
  ASSERT_EQ(all.size(), static_cast<std::size_t>(at - 32)) << "every frame written once";
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all.substr(static_cast<std::size_t>(i) * frame, kWalFrameHeaderSize), Header(i == frames - 1));
    EXPECT_EQ(all[static_cast<std::size_t>(i) * frame + kWalFrameHeaderSize], static_cast<char>('a' + i % 26));
  }
  EXPECT_LT(below_.written.size(), 8u) << "a few writes, not one a frame";
  Methods().xClose(File());
}

// Whatever SQLite does next with the file, the frames held back are in the file first.
TEST_F(JoinedWritesTest, HeldFramesGoOutBeforeAnyOtherCall) {
  struct Case {
    const char* name;
    std::function<int(JoinedWritesTest&)> call;
    std::string below_call;
  };
  const Case cases[] = {
      {"read", [](JoinedWritesTest& t) { char b[8]; return t.Methods().xRead(t.File(), b, 8, 0); }, "read 8@0"},
      {"write elsewhere", [](JoinedWritesTest& t) { return t.Write(100, 9000, 'x'); }, "write 100@9000"},
      {"rewrite of the held frame's page", [](JoinedWritesTest& t) { return t.Write(4096, 56, 'r'); },
       "write 4096@56"},
      {"sync", [](JoinedWritesTest& t) { return t.Methods().xSync(t.File(), SQLITE_SYNC_NORMAL); }, "sync"},
      {"size", [](JoinedWritesTest& t) { sqlite3_int64 s; return t.Methods().xFileSize(t.File(), &s); }, "size"},
      {"truncate", [](JoinedWritesTest& t) { return t.Methods().xTruncate(t.File(), 32); }, "truncate 32"},
      {"close", [](JoinedWritesTest& t) { return t.Methods().xClose(t.File()); }, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    below_ = Below{};
    Open(kWal);
    const sqlite3_int64 at = WriteFrame(32, false);
    ASSERT_EQ(WriteHeader(at, true), SQLITE_OK);
    EXPECT_TRUE(below_.calls.empty()) << "held until the transaction ends";
    EXPECT_EQ(c.call(*this), SQLITE_OK);
    EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 4144@32", c.below_call}));
    if (c.below_call != "close") Methods().xClose(File());
  }
}

TEST_F(JoinedWritesTest, AFailedWriteBelowFailsTheCommitAndNothingStaysHeld) {
  Open(kWal);
  below_.fail_write = 1;
  ASSERT_EQ(WriteFrame(32, false), 32 + kHeader + 4096);
  ASSERT_EQ(WriteHeader(32 + kHeader + 4096, true), SQLITE_OK);
  EXPECT_EQ(Write(4096, 32 + 2 * kHeader + 4096, 'p'), SQLITE_IOERR_WRITE);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_OK);
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 8240@32", "close"}));
}

TEST_F(JoinedWritesTest, FramesThatCannotBeWrittenAtCloseFailTheCloseButCloseTheFile) {
  Open(kWal);
  below_.fail_write = 1;
  ASSERT_EQ(WriteHeader(32, true), SQLITE_OK);
  EXPECT_EQ(Methods().xClose(File()), SQLITE_IOERR_WRITE);
  EXPECT_EQ(below_.calls, (std::vector<std::string>{"write 24@32", "close"}));
}

TEST_F(JoinedWritesTest, EveryMegabyteWrittenTheLogIsStartedOnItsWayToDiskAfterTheWrite) {
  below_of_write_behind = &below_;
  Open(kWal, OpenRecordedWriteBehind);
  EXPECT_EQ(below_.calls, std::vector<std::string>{"open write behind terminal.sdf-wal"});
  const std::size_t commit = 2 * (kWalFrameHeaderSize + 4096);
  const std::size_t commits_to_start = (kWriteBehindBytes + commit - 1) / commit;
  sqlite3_int64 at = 32;
  std::vector<std::string> expected = below_.calls;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < commits_to_start; ++i) {
      const std::string write = "write " + At(static_cast<int>(commit), at);
      at = WriteFrame(WriteFrame(at, false), true);
      expected.push_back(write);
    }
    expected.push_back("write behind");
  }
  EXPECT_EQ(below_.calls, expected) << "started after the write that passes each megabyte, and only then";
  Methods().xClose(File());
  below_of_write_behind = nullptr;
}

TEST_F(JoinedWritesTest, FilesOtherThanTheLogAreTheLayerBelowsOwn) {
  Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB);
  EXPECT_EQ(File()->pMethods, &kBelowMethods);
  ASSERT_EQ(WriteHeader(32, true), SQLITE_OK);
  EXPECT_EQ(below_.calls, std::vector<std::string>{"write 24@32"});
  Methods().xClose(File());
}

}  // namespace
}  // namespace kestrel::conversion
