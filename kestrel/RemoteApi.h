#pragma once
// The seams of the device link: the desktop sync software's remote API (the functions the
// exchange server uses, with their own names and meaning) and the waits around it. The Windows
// shell binds them to rapi.dll and kernel events; tests use an in-memory terminal.
#include <cstdint>
#include <memory>
#include <string>

namespace kestrel {

using RemoteHandle = std::uintptr_t;    // a device file handle
using EventHandle = std::uintptr_t;     // the handle of a kernel event, as the remote API sees it
using RemoteResult = std::int32_t;      // HRESULT; 0 is success

inline constexpr RemoteHandle kInvalidRemoteHandle = ~RemoteHandle{0};  // the value -1
inline constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;

// Access, sharing, disposition and attribute values as the remote API takes them.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kNoSharing = 0;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kOpenAlways = 4;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

// The start record: its size in bytes, the event signalled once the device is connected, and a
// result that the platform fills.
struct RapiStartRecord {
  std::uint32_t size = 12;
  EventHandle event = 0;
  RemoteResult result = 0;
};

class RemoteApi {
 public:
  virtual ~RemoteApi() = default;
  virtual RemoteResult CeRapiInitEx(RapiStartRecord& start) = 0;
  virtual RemoteResult CeRapiUninit() = 0;
  // No security attributes and no template are ever passed.
  virtual RemoteHandle CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t attributes) = 0;
  virtual bool CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  virtual bool CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
  // The low 32 bits of the size; no place for the high part is passed.
  virtual std::uint32_t CeGetFileSize(RemoteHandle file) = 0;
  virtual bool CeCloseHandle(RemoteHandle file) = 0;
  // Fails when the file does not exist or is in use.
  virtual bool CeDeleteFile(const std::u16string& path) = 0;
  // Fails when the new name is taken: a file is never moved over another.
  virtual bool CeMoveFile(const std::u16string& existing, const std::u16string& new_name) = 0;
};

// An automatic-reset event, not signalled when made; closed when destroyed.
class LinkEvent {
 public:
  virtual ~LinkEvent() = default;
  virtual EventHandle Handle() const = 0;
  virtual void Reset() = 0;
  // True when the event was signalled within the time.
  virtual bool Wait(std::uint32_t milliseconds) = 0;
};

class LinkWaits {
 public:
  virtual ~LinkWaits() = default;
  virtual std::unique_ptr<LinkEvent> NewEvent() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// What a transfer needs to reach the terminal.
struct DeviceLink {
  RemoteApi& api;
  LinkWaits& waits;
};

}  // namespace kestrel
