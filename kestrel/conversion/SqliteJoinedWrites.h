#pragma once
// A layer over SQLite's own file layer that writes each transaction's frames of the write-ahead log
// with one system call instead of two per frame. SQLite writes a frame as its 24-byte header and
// then its page, right behind it, frame after frame; the frames are held back and go out together
// when the frame that ends the transaction is complete, so a committed transaction is in the file
// before SQLite counts it as committed. Anything else done with the log file (a read, a flush, a
// size query, a close, a write elsewhere) first writes out what is held, as does a run of frames
// that outgrows its room, so the file never lacks anything but frames of a transaction not yet
// committed. Every other file is SQLite's own, untouched. Every megabyte or so written, the layer
// starts the log's pages on their way to disk, so that a checkpoint's flush has little left to do.
#include <sqlite3.h>

#include <cstddef>

#include "kestrel/conversion/WriteBehind.h"

namespace kestrel::conversion {

// The size of the header SQLite writes in front of each page of its write-ahead log.
inline constexpr std::size_t kWalFrameHeaderSize = 24;

// The most bytes held back at once: a transaction of more frames goes out in several writes.
// SQLite itself never writes more than a page of at most 64 KiB at a time, and its Unix file layer
// cuts any write above 128 KiB short (and then reports the disk full), so the room stays below.
inline constexpr std::size_t kMostHeldBytes = 64 * 1024;

// How many bytes of the log are written between two starts of writing them behind.
inline constexpr std::size_t kWriteBehindBytes = 1024 * 1024;

// The name of the layer, to open a connection with; registered with SQLite on the first call.
// Null when SQLite has no default file layer to put it over.
const char* JoinedWritesVfsName();

// The layer as SQLite sees it (`vfs`), with what it is put over.
struct JoinedWritesLayer {
  sqlite3_vfs vfs{};
  sqlite3_vfs* below = nullptr;
  WriteBehindOpener open_write_behind = nullptr;  // null: no writing behind
};

// Fills `layer` as this layer over `below`, under `name`. The caller registers `layer.vfs` if it
// wants to, and keeps `layer`, `below` and `name` alive while any file is open through it.
void MakeJoinedWritesLayer(JoinedWritesLayer& layer, sqlite3_vfs* below, const char* name,
                           WriteBehindOpener open_write_behind = OpenWriteBehind);

}  // namespace kestrel::conversion
