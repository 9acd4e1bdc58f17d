#pragma once
// A layer over SQLite's own file layer that writes each write-ahead-log frame with one system call
// instead of two. SQLite writes a frame as its 24-byte header and then its page, right behind it;
// the header is held back until the page comes and both go out together. Anything else done with
// the log file (a read, a flush, a size query, a close, a write elsewhere) first writes out what
// is held, so the file never differs from what SQLite believes it wrote by more than a header that
// is useless without its page. Every other file is SQLite's own, untouched.
#include <cstddef>

struct sqlite3_vfs;

namespace kestrel::conversion {

// The size of the header SQLite writes in front of each page of its write-ahead log.
inline constexpr std::size_t kWalFrameHeaderSize = 24;

// The name of the layer, to open a connection with; registered with SQLite on the first call.
// Null when SQLite has no default file layer to put it over.
const char* JoinedWritesVfsName();

// Fills `layer` as this layer over `below`, under `name`. The caller registers it if it wants to,
// and keeps `layer`, `below` and `name` alive while any file is open through it.
void MakeJoinedWritesLayer(sqlite3_vfs& layer, sqlite3_vfs* below, const char* name);

}  // namespace kestrel::conversion
