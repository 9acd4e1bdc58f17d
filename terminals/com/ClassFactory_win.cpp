/*
 * Answers COM's requests for new objects. CreateInstance builds an AddInObject over the module's
 * one loaded component, asks it for the wanted interface and then drops its own reference.
 * g_component stays null until EnsureLoaded has run, so that call must come first or every
 * creation is refused.
 */
#include "terminals/com/ClassFactory_win.h"

#include <memory>
#include <new>

#include "terminals/com/AddInObject_win.h"
#include "terminals/com/ComChoices.h"
#include "terminals/com/ModuleState_win.h"

namespace terminals {

HRESULT STDMETHODCALLTYPE ObjectFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  *out = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_component) return E_OUTOFMEMORY;
  AddInObject* object = nullptr;
  // Nothing may unwind through a COM call, so an exception from building the member table ends as
  // E_OUTOFMEMORY too.
  try {
    object = new AddInObject(*g_component, g_objects, g_component->Members(class_, ComBaseName(g_component->Env())));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();  // the creation reference; the caller holds its own on success
  return hr;
}

HRESULT STDMETHODCALLTYPE ObjectFactory::LockServer(BOOL lock) {
  if (lock)
    ++g_locks;
  else
    --g_locks;
  return S_OK;
}

}  // namespace terminals
