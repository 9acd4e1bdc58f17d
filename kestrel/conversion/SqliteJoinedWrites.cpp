#include "kestrel/conversion/SqliteJoinedWrites.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrel::conversion {
namespace {

const JoinedWritesLayer& Layer(sqlite3_vfs* vfs) { return *static_cast<const JoinedWritesLayer*>(vfs->pAppData); }
// SQLite's own file layer, under this one.
sqlite3_vfs* Below(sqlite3_vfs* layer) { return Layer(layer).below; }

// The frames written since the file below last saw a write: one run of bytes from `offset`.
struct Held {
  sqlite3_int64 offset = 0;
  std::vector<unsigned char> bytes;  // its room is kept between commits, so a commit allocates nothing
  bool page_next = false;            // the last write held was a frame's header
  bool commit_next = false;          // ... and that frame ends a transaction
  std::unique_ptr<WriteBehind> write_behind;
  std::size_t written_since_behind = 0;

  sqlite3_int64 End() const { return offset + static_cast<sqlite3_int64>(bytes.size()); }
};

// What SQLite sees as the log file: its handle, with the file below right behind it in memory.
struct JoinedFile {
  sqlite3_file base;
  sqlite3_file* below;
  Held* held;
};
static_assert(std::is_standard_layout_v<JoinedFile>, "SQLite sees only the leading sqlite3_file");

constexpr int kJoinedFileSpace = (sizeof(JoinedFile) + 7) / 8 * 8;

JoinedFile& Joined(sqlite3_file* file) { return *reinterpret_cast<JoinedFile*>(file); }
sqlite3_file* BelowOf(sqlite3_file* file) { return Joined(file).below; }
const sqlite3_io_methods& BelowMethods(sqlite3_file* file) { return *BelowOf(file)->pMethods; }

// A frame's header holds, after the page number, the size of the database after the commit it
// ends; zero there means more frames of the same transaction follow.
bool EndsTransaction(const void* header) {
  const auto* bytes = static_cast<const unsigned char*>(header);
  return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

// Writes out whatever is held; SQLITE_OK when nothing was.
int WriteHeld(sqlite3_file* file) {
  Held& held = *Joined(file).held;
  if (held.bytes.empty()) return SQLITE_OK;
  const int rc = BelowMethods(file).xWrite(BelowOf(file), held.bytes.data(), static_cast<int>(held.bytes.size()),
                                           held.offset);
  held.written_since_behind += held.bytes.size();
  if (held.write_behind && held.written_since_behind >= kWriteBehindBytes) {
    held.write_behind->Start();
    held.written_since_behind = 0;
  }
  held.bytes.clear();
  held.page_next = held.commit_next = false;
  return rc;
}

int JoinedClose(sqlite3_file* file) {
  const int written = WriteHeld(file);
  const int closed = BelowMethods(file).xClose(BelowOf(file));
  delete Joined(file).held;
  Joined(file).held = nullptr;
  return written != SQLITE_OK ? written : closed;
}

// Adds a write to what is held; false, with nothing changed, when there is no room for it.
bool Hold(Held& held, const void* data, int amount) {
  const std::size_t size = held.bytes.size() + static_cast<std::size_t>(amount);
  if (size > kMostHeldBytes) return false;
  try {
    held.bytes.reserve(kMostHeldBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  held.bytes.insert(held.bytes.end(), bytes, bytes + amount);
  return true;
}

int JoinedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  Held& held = *Joined(file).held;
  const bool header = amount == static_cast<int>(kWalFrameHeaderSize);
  const bool follows = !held.bytes.empty() && offset == held.End() && amount > 0;
  if (!follows || !Hold(held, data, amount)) {
    // Not the next bytes of what is held, or no room left: what is held goes out first, and only
    // a frame's header starts a new run.
    if (const int rc = WriteHeld(file); rc != SQLITE_OK) return rc;
    if (!header || !Hold(held, data, amount)) return BelowMethods(file).xWrite(BelowOf(file), data, amount, offset);
    held.offset = offset;
  } else if (held.page_next) {
    held.page_next = false;
    // The transaction is whole: it goes out now, before SQLite counts it as committed.
    return held.commit_next ? WriteHeld(file) : SQLITE_OK;
  }
  if (header) {
    held.page_next = true;
    held.commit_next = EndsTransaction(data);
  }
  return SQLITE_OK;
}

// Calls of the log file that go to the file below as they are, before or after writing out what
// is held; `Method` names the call.
template <auto Method, typename Signature>
struct Forward;
template <auto Method, typename Result, typename... Args>
struct Forward<Method, Result (*)(sqlite3_file*, Args...)> {
  static Result AsIs(sqlite3_file* file, Args... args) { return (BelowMethods(file).*Method)(BelowOf(file), args...); }
  static Result AfterHeld(sqlite3_file* file, Args... args) {
    if (const int rc = WriteHeld(file); rc != SQLITE_OK) return rc;
    return AsIs(file, args...);
  }
};
template <auto Method>
using Via = Forward<Method, std::remove_cvref_t<decltype(std::declval<sqlite3_io_methods>().*Method)>>;

// The methods of a log file, for as many versions as the file below has.
sqlite3_io_methods MethodsFor(int version) {
  sqlite3_io_methods m{};
  m.iVersion = std::min(version, 3);
  m.xClose = JoinedClose;
  m.xWrite = JoinedWrite;
  // Whatever reads, measures, cuts, flushes, locks or maps the file sees every byte written so far.
  m.xRead = Via<&sqlite3_io_methods::xRead>::AfterHeld;
  m.xTruncate = Via<&sqlite3_io_methods::xTruncate>::AfterHeld;
  m.xSync = Via<&sqlite3_io_methods::xSync>::AfterHeld;
  m.xFileSize = Via<&sqlite3_io_methods::xFileSize>::AfterHeld;
  m.xLock = Via<&sqlite3_io_methods::xLock>::AfterHeld;
  m.xUnlock = Via<&sqlite3_io_methods::xUnlock>::AfterHeld;
  m.xCheckReservedLock = Via<&sqlite3_io_methods::xCheckReservedLock>::AsIs;
  m.xFileControl = Via<&sqlite3_io_methods::xFileControl>::AfterHeld;
  m.xSectorSize = Via<&sqlite3_io_methods::xSectorSize>::AsIs;
  m.xDeviceCharacteristics = Via<&sqlite3_io_methods::xDeviceCharacteristics>::AsIs;
  if (m.iVersion >= 2) {
    m.xShmMap = Via<&sqlite3_io_methods::xShmMap>::AsIs;
    m.xShmLock = Via<&sqlite3_io_methods::xShmLock>::AsIs;
    m.xShmBarrier = Via<&sqlite3_io_methods::xShmBarrier>::AsIs;
    m.xShmUnmap = Via<&sqlite3_io_methods::xShmUnmap>::AsIs;
  }
  if (m.iVersion >= 3) {
    m.xFetch = Via<&sqlite3_io_methods::xFetch>::AfterHeld;
    m.xUnfetch = Via<&sqlite3_io_methods::xUnfetch>::AsIs;
  }
  return m;
}

const sqlite3_io_methods* JoinedMethods(int version) {
  static const sqlite3_io_methods v1 = MethodsFor(1), v2 = MethodsFor(2), v3 = MethodsFor(3);
  return version <= 1 ? &v1 : version == 2 ? &v2 : &v3;
}

int LayerOpen(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  if ((flags & SQLITE_OPEN_WAL) == 0) return Below(layer)->xOpen(Below(layer), name, file, flags, out_flags);
  JoinedFile& joined = Joined(file);
  joined.base.pMethods = nullptr;
  joined.below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(file) + kJoinedFileSpace);
  joined.held = new (std::nothrow) Held;
  if (!joined.held) return SQLITE_NOMEM;
  const int rc = Below(layer)->xOpen(Below(layer), name, joined.below, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (joined.below->pMethods) joined.below->pMethods->xClose(joined.below);
    delete joined.held;
    joined.held = nullptr;
    return rc;
  }
  joined.base.pMethods = JoinedMethods(joined.below->pMethods->iVersion);
  // Null when it cannot be had: the log is written the same, only flushed more slowly.
  if (const WriteBehindOpener open_write_behind = Layer(layer).open_write_behind)
    joined.held->write_behind = open_write_behind(name);
  return SQLITE_OK;
}

int LayerDelete(sqlite3_vfs* layer, const char* name, int sync_dir) {
  return Below(layer)->xDelete(Below(layer), name, sync_dir);
}
int LayerAccess(sqlite3_vfs* layer, const char* name, int flags, int* result) {
  return Below(layer)->xAccess(Below(layer), name, flags, result);
}
int LayerFullPathname(sqlite3_vfs* layer, const char* name, int size, char* out) {
  return Below(layer)->xFullPathname(Below(layer), name, size, out);
}
void* LayerDlOpen(sqlite3_vfs* layer, const char* name) { return Below(layer)->xDlOpen(Below(layer), name); }
void LayerDlError(sqlite3_vfs* layer, int size, char* out) { Below(layer)->xDlError(Below(layer), size, out); }
void (*LayerDlSym(sqlite3_vfs* layer, void* library, const char* symbol))(void) {
  return Below(layer)->xDlSym(Below(layer), library, symbol);
}
void LayerDlClose(sqlite3_vfs* layer, void* library) { Below(layer)->xDlClose(Below(layer), library); }
int LayerRandomness(sqlite3_vfs* layer, int size, char* out) {
  return Below(layer)->xRandomness(Below(layer), size, out);
}
int LayerSleep(sqlite3_vfs* layer, int microseconds) { return Below(layer)->xSleep(Below(layer), microseconds); }
int LayerCurrentTime(sqlite3_vfs* layer, double* now) { return Below(layer)->xCurrentTime(Below(layer), now); }
int LayerGetLastError(sqlite3_vfs* layer, int size, char* out) {
  return Below(layer)->xGetLastError ? Below(layer)->xGetLastError(Below(layer), size, out) : 0;
}
int LayerCurrentTimeInt64(sqlite3_vfs* layer, sqlite3_int64* now) {
  return Below(layer)->xCurrentTimeInt64(Below(layer), now);
}

const char* Register() {
  sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
  if (!below) return nullptr;
  static JoinedWritesLayer layer;
  MakeJoinedWritesLayer(layer, below, "kestrel-joined-writes");
  if (sqlite3_vfs_register(&layer.vfs, 0) != SQLITE_OK) return nullptr;
  return layer.vfs.zName;
}

}  // namespace

void MakeJoinedWritesLayer(JoinedWritesLayer& joined, sqlite3_vfs* below, const char* name,
                           WriteBehindOpener open_write_behind) {
  joined.below = below;
  joined.open_write_behind = open_write_behind;
  sqlite3_vfs& layer = joined.vfs;
  layer = sqlite3_vfs{};
  layer.iVersion = std::min(below->iVersion, 2);
  layer.szOsFile = kJoinedFileSpace + below->szOsFile;
  layer.mxPathname = below->mxPathname;
  layer.zName = name;
  layer.pAppData = &joined;
  layer.xOpen = LayerOpen;
  layer.xDelete = LayerDelete;
  layer.xAccess = LayerAccess;
  layer.xFullPathname = LayerFullPathname;
  layer.xDlOpen = LayerDlOpen;
  layer.xDlError = LayerDlError;
  layer.xDlSym = LayerDlSym;
  layer.xDlClose = LayerDlClose;
  layer.xRandomness = LayerRandomness;
  layer.xSleep = LayerSleep;
  layer.xCurrentTime = LayerCurrentTime;
  layer.xGetLastError = LayerGetLastError;
  if (layer.iVersion >= 2) layer.xCurrentTimeInt64 = LayerCurrentTimeInt64;
}

const char* JoinedWritesVfsName() {
  // SQLite keeps its file layers in a list of its own for the life of the process.
  static const char* const name = Register();
  return name;
}

}  // namespace kestrel::conversion
