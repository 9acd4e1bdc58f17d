#include "kestrel/conversion/SqliteJoinedWrites.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrel::conversion {
namespace {

// SQLite's own file layer, under this one.
sqlite3_vfs* Below(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

struct Held {
  bool header = false;
  sqlite3_int64 offset = 0;
  unsigned char bytes[kWalFrameHeaderSize] = {};
  std::vector<unsigned char> joined;  // kept between frames so that a frame allocates nothing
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

// Writes out a header held back; SQLITE_OK when none was held.
int WriteHeld(sqlite3_file* file) {
  Held& held = *Joined(file).held;
  if (!held.header) return SQLITE_OK;
  held.header = false;
  return BelowMethods(file).xWrite(BelowOf(file), held.bytes, static_cast<int>(kWalFrameHeaderSize), held.offset);
}

int JoinedClose(sqlite3_file* file) {
  const int written = WriteHeld(file);
  const int closed = BelowMethods(file).xClose(BelowOf(file));
  delete Joined(file).held;
  Joined(file).held = nullptr;
  return written != SQLITE_OK ? written : closed;
}

int JoinedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  Held& held = *Joined(file).held;
  if (held.header && offset == held.offset + static_cast<sqlite3_int64>(kWalFrameHeaderSize) && amount > 0) {
    held.header = false;
    try {
      held.joined.resize(kWalFrameHeaderSize + static_cast<std::size_t>(amount));
    } catch (const std::bad_alloc&) {
      held.header = true;  // written the slow way below
    }
    if (!held.header) {
      std::memcpy(held.joined.data(), held.bytes, kWalFrameHeaderSize);
      std::memcpy(held.joined.data() + kWalFrameHeaderSize, data, static_cast<std::size_t>(amount));
      return BelowMethods(file).xWrite(BelowOf(file), held.joined.data(), static_cast<int>(held.joined.size()),
                                       held.offset);
    }
  }
  if (const int rc = WriteHeld(file); rc != SQLITE_OK) return rc;
  if (amount == static_cast<int>(kWalFrameHeaderSize)) {
    std::memcpy(held.bytes, data, kWalFrameHeaderSize);
    held.offset = offset;
    held.header = true;
    return SQLITE_OK;
  }
  return BelowMethods(file).xWrite(BelowOf(file), data, amount, offset);
}

// Calls of the log file that go to the file below as they are, before or after writing out a
// held header; `Method` names the call.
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
  static sqlite3_vfs layer{};
  MakeJoinedWritesLayer(layer, below, "kestrel-joined-writes");
  if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) return nullptr;
  return layer.zName;
}

}  // namespace

void MakeJoinedWritesLayer(sqlite3_vfs& layer, sqlite3_vfs* below, const char* name) {
  layer = sqlite3_vfs{};
  layer.iVersion = std::min(below->iVersion, 2);
  layer.szOsFile = kJoinedFileSpace + below->szOsFile;
  layer.mxPathname = below->mxPathname;
  layer.zName = name;
  layer.pAppData = below;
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
