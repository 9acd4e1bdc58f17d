#pragma once
// The class factory of one object class: a static object per class and loaded library, made over
// the module's state; only LockServer counts towards the unload answer.
#include <windows.h>
#include <objbase.h>

#include "terminals/ClassNames.h"

namespace terminals {

class ObjectFactory final : public IClassFactory {
 public:
  explicit ObjectFactory(ObjectClass object_class) : class_(object_class) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ObjectClass class_;
};

}  // namespace terminals
