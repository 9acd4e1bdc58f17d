#pragma once
// A layer over SQLite's own file layer that writes each transaction's frames of the write-ahead log
// with one system call instead of two per frame. SQLite writes a frame as its 24-byte header and
// then its page, right behind it, frame after frame; the frames are held back and go out together
// when the frame that ends the transaction is complete, so a committed transaction is in the file
// before SQLite counts it as committed. Anything else done with the log file (a read, a flush, a
// size query, a close, a write elsewhere) first writes out what is held, as does a run of frames
// that outgrows its room, so the file never lacks anything but frames of a transaction not yet
// committed. Every other file is SQLite's own, untouched.
#include <cstddef>

struct sqlite3_vfs;

namespace kestrel::conversion {

// The size of the header SQLite writes in front of each page of its write-ahead log.
inline constexpr std::size_t kWalFrameHeaderSize = 24;

// The most bytes held back at once: a transaction of more frames goes out in several writes.
// SQLite itself never writes more than a page of at most 64 KiB at a time, and its Unix file layer
// cuts any write above 128 KiB short (and then reports the disk full), so the room stays below.
inline constexpr std::size_t kMostHeldBytes = 64 * 1024;

// The name of the layer, to open a connection with; registered with SQLite on the first call.
// Null when SQLite has no default file layer to put it over.
const char* JoinedWritesVfsName();

// Fills `layer` as this layer over `below`, under `name`. The caller registers it if it wants to,
// and keeps `layer`, `below` and `name` alive while any file is open through it.
void MakeJoinedWritesLayer(sqlite3_vfs& layer, sqlite3_vfs* below, const char* name);

}  // namespace kestrel::conversion
