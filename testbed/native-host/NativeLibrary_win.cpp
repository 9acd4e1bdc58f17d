#include "testbed/native-host/NativeLibrary_win.h"

namespace native_host {
namespace {

template <class Fn>
Fn Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

NativeLibrary::NativeLibrary(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
  using namespace terminals::native;
  get_class_names = Export<GetClassNamesFn>(module_, kGetClassNamesExport);
  get_class_object = Export<GetClassObjectFn>(module_, kGetClassObjectExport);
  destroy_object = Export<DestroyObjectFn>(module_, kDestroyObjectExport);
  set_platform_capabilities = Export<SetPlatformCapabilitiesFn>(module_, kSetPlatformCapabilitiesExport);
  get_attach_type = Export<GetAttachTypeFn>(module_, kGetAttachTypeExport);
}

NativeLibrary::~NativeLibrary() {
  if (module_) FreeLibrary(module_);
}

bool NativeLibrary::Complete() const {
  return module_ && get_class_names && get_class_object && destroy_object && set_platform_capabilities &&
         get_attach_type;
}

}  // namespace native_host
