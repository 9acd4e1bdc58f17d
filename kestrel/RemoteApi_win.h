#pragma once
// The device link's ports on Windows: the remote API of rapi.dll (imported at load time) and
// kernel events.
#include <memory>

#include "kestrel/RemoteApi.h"

namespace kestrel {

class RapiDll final : public RemoteApi {
 public:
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
};

class KernelWaits final : public LinkWaits {
 public:
  std::unique_ptr<LinkEvent> NewEvent() override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace kestrel
