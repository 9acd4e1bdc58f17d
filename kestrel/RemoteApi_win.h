#pragma once
// The device link's ports on Windows: the remote API of the sync software's rapi.dll and kernel
// events.
#include <memory>

#include "kestrel/RemoteApi.h"

namespace kestrel {

// rapi.dll is loaded when a job first asks for the link, from the system folder, where the sync
// software installs it; never from the program's own folder, which users may write. Where it is
// missing (no sync software) the start of the link fails as a refusing remote API does, and the
// program runs on without it; a later job looks again.
class RapiDll final : public RemoteApi {
 public:
  RapiDll();
  ~RapiDll() override;
  RapiDll(const RapiDll&) = delete;
  RapiDll& operator=(const RapiDll&) = delete;

  RemoteResult CeRapiInitEx(RapiStartRecord& start) override;
  RemoteResult CeRapiUninit() override;
  RemoteHandle CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t attributes) override;
  bool CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  bool CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  std::uint32_t CeGetFileSize(RemoteHandle file) override;
  bool CeCloseHandle(RemoteHandle file) override;
  bool CeDeleteFile(const std::u16string& path) override;
  bool CeMoveFile(const std::u16string& existing, const std::u16string& new_name) override;

 private:
  struct Library;
  // Loads the library with all its functions, once it is there; false while it is not.
  bool Ready();
  std::unique_ptr<Library> library_;
};

class KernelWaits final : public LinkWaits {
 public:
  std::unique_ptr<LinkEvent> NewEvent() override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace kestrel
