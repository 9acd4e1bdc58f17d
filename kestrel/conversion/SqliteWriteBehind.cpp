#include "kestrel/conversion/SqliteWriteBehind.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrel::conversion {
namespace {

const WriteBehindLayer& Layer(sqlite3_vfs* vfs) { return *static_cast<const WriteBehindLayer*>(vfs->pAppData); }
// SQLite's own file layer, under this one.
sqlite3_vfs* Below(sqlite3_vfs* layer) { return Layer(layer).below; }

// How much of the log went out since its pages were last started on their way.
struct Behind {
  std::unique_ptr<WriteBehind> write_behind;
  std::size_t written_since = 0;
};

// What SQLite sees as the log file: its handle, with the file below right behind it in memory.
struct LogFile {
  sqlite3_file base;
  sqlite3_file* below;
  Behind* behind;
};
static_assert(std::is_standard_layout_v<LogFile>, "SQLite sees only the leading sqlite3_file");

constexpr int kLogFileSpace = (sizeof(LogFile) + 7) / 8 * 8;

LogFile& Log(sqlite3_file* file) { return *reinterpret_cast<LogFile*>(file); }
sqlite3_file* BelowOf(sqlite3_file* file) { return Log(file).below; }
const sqlite3_io_methods& BelowMethods(sqlite3_file* file) { return *BelowOf(file)->pMethods; }

int LogClose(sqlite3_file* file) {
  const int rc = BelowMethods(file).xClose(BelowOf(file));
  delete Log(file).behind;
  Log(file).behind = nullptr;
  return rc;
}

int LogWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  const int rc = BelowMethods(file).xWrite(BelowOf(file), data, amount, offset);
  Behind& behind = *Log(file).behind;
  if (rc != SQLITE_OK || !behind.write_behind) return rc;
  behind.written_since += static_cast<std::size_t>(amount);
  if (behind.written_since >= kWriteBehindBytes) {
    behind.write_behind->Start();
    behind.written_since = 0;
  }
  return rc;
}

// A call of the log file that goes to the file below as it is; `Method` names the call.
template <auto Method, typename Signature>
struct Forward;
template <auto Method, typename Result, typename... Args>
struct Forward<Method, Result (*)(sqlite3_file*, Args...)> {
  static Result Call(sqlite3_file* file, Args... args) { return (BelowMethods(file).*Method)(BelowOf(file), args...); }
};
template <auto Method>
inline constexpr auto kForward =
    &Forward<Method, std::remove_cvref_t<decltype(std::declval<sqlite3_io_methods>().*Method)>>::Call;

// The methods of a log file, for as many versions as the file below has.
sqlite3_io_methods MethodsFor(int version) {
  sqlite3_io_methods m{};
  m.iVersion = std::min(version, 3);
  m.xClose = LogClose;
  m.xWrite = LogWrite;
  m.xRead = kForward<&sqlite3_io_methods::xRead>;
  m.xTruncate = kForward<&sqlite3_io_methods::xTruncate>;
  m.xSync = kForward<&sqlite3_io_methods::xSync>;
  m.xFileSize = kForward<&sqlite3_io_methods::xFileSize>;
  m.xLock = kForward<&sqlite3_io_methods::xLock>;
  m.xUnlock = kForward<&sqlite3_io_methods::xUnlock>;
  m.xCheckReservedLock = kForward<&sqlite3_io_methods::xCheckReservedLock>;
  m.xFileControl = kForward<&sqlite3_io_methods::xFileControl>;
  m.xSectorSize = kForward<&sqlite3_io_methods::xSectorSize>;
  m.xDeviceCharacteristics = kForward<&sqlite3_io_methods::xDeviceCharacteristics>;
  if (m.iVersion >= 2) {
    m.xShmMap = kForward<&sqlite3_io_methods::xShmMap>;
    m.xShmLock = kForward<&sqlite3_io_methods::xShmLock>;
    m.xShmBarrier = kForward<&sqlite3_io_methods::xShmBarrier>;
    m.xShmUnmap = kForward<&sqlite3_io_methods::xShmUnmap>;
  }
  if (m.iVersion >= 3) {
    m.xFetch = kForward<&sqlite3_io_methods::xFetch>;
    m.xUnfetch = kForward<&sqlite3_io_methods::xUnfetch>;
  }
  return m;
}

const sqlite3_io_methods* LogMethods(int version) {
  static const sqlite3_io_methods v1 = MethodsFor(1), v2 = MethodsFor(2), v3 = MethodsFor(3);
  return version <= 1 ? &v1 : version == 2 ? &v2 : &v3;
}

int LayerOpen(sqlite3_vfs* layer, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  if ((flags & SQLITE_OPEN_WAL) == 0) return Below(layer)->xOpen(Below(layer), name, file, flags, out_flags);
  LogFile& log = Log(file);
  log.base.pMethods = nullptr;
  log.below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(file) + kLogFileSpace);
  log.behind = new (std::nothrow) Behind;
  if (!log.behind) return SQLITE_NOMEM;
  const int rc = Below(layer)->xOpen(Below(layer), name, log.below, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (log.below->pMethods) log.below->pMethods->xClose(log.below);
    delete log.behind;
    log.behind = nullptr;
    return rc;
  }
  log.base.pMethods = LogMethods(log.below->pMethods->iVersion);
  // Null when it cannot be had: the log is written the same, only flushed more slowly.
  if (const WriteBehindOpener open_write_behind = Layer(layer).open_write_behind)
    log.behind->write_behind = open_write_behind(name);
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
  if constexpr (!kCanWriteBehind) return nullptr;
  sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
  if (!below) return nullptr;
  static WriteBehindLayer layer;
  MakeWriteBehindLayer(layer, below, "kestrel-write-behind");
  if (sqlite3_vfs_register(&layer.vfs, 0) != SQLITE_OK) return nullptr;
  return layer.vfs.zName;
}

}  // namespace

void MakeWriteBehindLayer(WriteBehindLayer& behind, sqlite3_vfs* below, const char* name,
                          WriteBehindOpener open_write_behind) {
  behind.below = below;
  behind.open_write_behind = open_write_behind;
  sqlite3_vfs& layer = behind.vfs;
  layer = sqlite3_vfs{};
  layer.iVersion = std::min(below->iVersion, 2);
  layer.szOsFile = kLogFileSpace + below->szOsFile;
  layer.mxPathname = below->mxPathname;
  layer.zName = name;
  layer.pAppData = &behind;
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

const char* WriteBehindVfsName() {
  // SQLite keeps its file layers in a list of its own for the life of the process.
  static const char* const name = Register();
  return name;
}

}  // namespace kestrel::conversion
