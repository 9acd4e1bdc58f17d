#pragma once
// Starting to write a file's changed pages to disk without waiting for them. The write-ahead log of
// a conversion takes two pages per row; its flushes at each checkpoint would otherwise write tens of
// megabytes at once while the conversion waits. Started early, the writing runs beside the
// conversion and the flush finds little left. This changes only when bytes reach the disk, never
// which bytes or what a flush promises, so any failure of it is of no consequence and is ignored.
#include <memory>

namespace kestrel::conversion {

// Whether this system can start such writing at all.
#if defined(__linux__)
inline constexpr bool kCanWriteBehind = true;
#else
inline constexpr bool kCanWriteBehind = false;
#endif

class WriteBehind {
 public:
  virtual ~WriteBehind() = default;
  // Starts writing out every changed page of the file that is not already on its way.
  virtual void Start() noexcept = 0;
};

// Null where the system cannot start such writing, or the file cannot be opened for it.
std::unique_ptr<WriteBehind> OpenWriteBehind(const char* path) noexcept;

using WriteBehindOpener = std::unique_ptr<WriteBehind> (*)(const char* path) noexcept;

}  // namespace kestrel::conversion
