#pragma once
// The Native API technology (being written): the loader and objects of a DLL's five exports.
#include <windows.h>

#include <memory>
#include <string>

#include "testbed/host-emulator/HostedObject.h"

namespace host_emulator {

class NativeLibraries {
 public:
  std::unique_ptr<HostedObject> Create(const std::wstring&, const std::u16string&, bool, bool, Printer print) {
    print("Native API: not in this build");
    return nullptr;
  }
  bool Sound(const Printer&) const { return true; }
};

}  // namespace host_emulator
