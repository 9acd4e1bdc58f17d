#pragma once
// A layer over SQLite's own file layer that starts the write-ahead log's pages on their way to disk
// every megabyte or so written, so that a checkpoint's flush has little left to do. It passes every
// call to the file below at once and unchanged: which bytes are written, in which order and when
// SQLite learns of it stays SQLite's own. Every other file is SQLite's own, untouched.
#include <sqlite3.h>

#include <cstddef>

#include "kestrel/conversion/WriteBehind.h"

namespace kestrel::conversion {

// How many bytes of the log are written between two starts of writing them behind.
inline constexpr std::size_t kWriteBehindBytes = 1024 * 1024;

// The name of the layer, to open a connection with; registered with SQLite on the first call.
// Null, which opens with SQLite's own layer, where the system cannot write behind (Windows' cache
// manager does it on its own) or SQLite has no default layer to put it over.
const char* WriteBehindVfsName();

// The layer as SQLite sees it (`vfs`), with what it is put over.
struct WriteBehindLayer {
  sqlite3_vfs vfs{};
  sqlite3_vfs* below = nullptr;
  WriteBehindOpener open_write_behind = nullptr;  // null: the log is only passed through
};

// Fills `layer` as this layer over `below`, under `name`. The caller registers `layer.vfs` if it
// wants to, and keeps `layer`, `below` and `name` alive while any file is open through it.
void MakeWriteBehindLayer(WriteBehindLayer& layer, sqlite3_vfs* below, const char* name,
                          WriteBehindOpener open_write_behind = OpenWriteBehind);

}  // namespace kestrel::conversion
