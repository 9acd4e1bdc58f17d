#pragma once
// A library loaded the way a Native API host loads one: by its path, with its five exports looked
// up by their plain names. Freed with the object.
#include <windows.h>

#include <string>

#include "terminals/native/NativeAbi.h"

namespace native_host {

class NativeLibrary {
 public:
  explicit NativeLibrary(const std::wstring& path);
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // True when the library loaded and has all five exports.
  bool Complete() const;
  HMODULE Module() const { return module_; }

  terminals::native::GetClassNamesFn get_class_names = nullptr;
  terminals::native::GetClassObjectFn get_class_object = nullptr;
  terminals::native::DestroyObjectFn destroy_object = nullptr;
  terminals::native::SetPlatformCapabilitiesFn set_platform_capabilities = nullptr;
  terminals::native::GetAttachTypeFn get_attach_type = nullptr;

 private:
  HMODULE module_ = nullptr;
};

}  // namespace native_host
