// The four exports of the in-process server and the library's entry point: the class factories,
// the unload answer and the registry entries of both classes. The state of the whole module (its
// handle, the object and lock counts, the loaded component, the factories) lives in ModuleState_win.
#include <windows.h>

#include <string>
#include <vector>

#include "common/win32/com_bstr.h"
#include "common/win32/module_path.h"
#include "common/win32/registry_text.h"
#include "common/win32/window_text.h"
#include "terminals/com/ComChoices.h"
#include "terminals/com/ModuleState_win.h"
#include "terminals/com/Registration.h"

namespace terminals {
namespace {

using common::win32::AsWide;

// The classes are registered under the name they answer COM's hosts by.
std::u16string ComponentName() { return g_component ? ComBaseName(g_component->Env()) : kDefaultComponentName; }

HRESULT WriteRegistry() {
  const auto path = common::win32::ModuleFileName(g_module);
  if (!path) return E_FAIL;  // a path the system cannot give whole is never registered
  std::u16string server = common::win32::FromWide(path->c_str());
  if (NeedsShortPath(server)) {
    if (const auto short_path = common::win32::ShortPathOf(*path)) server = common::win32::FromWide(short_path->c_str());
  }
  for (const ServerClass& server_class : ServerClasses(ComponentName())) {
    for (const RegistryEntry& entry : RegistrationEntries(server_class.prog_id, server, server_class.class_id)) {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CLASSES_ROOT, AsWide(entry.key), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
          ERROR_SUCCESS)
        return E_FAIL;
      const auto bytes = static_cast<DWORD>((entry.value.size() + 1) * sizeof(wchar_t));
      const LONG set =
          RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(AsWide(entry.value)), bytes);
      RegCloseKey(key);
      if (set != ERROR_SUCCESS) return E_FAIL;
    }
  }
  return S_OK;
}

// The registry view of the other bitness on 64-bit Windows; none on 32-bit Windows.
REGSAM OtherRegistryView() {
#if defined(_WIN64)
  return KEY_WOW64_32KEY;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
#endif
}

// The library of the other bitness registers the class under the same ProgID, whose key the two
// views share.
ProgIdKeys ProgIdKeysOf(const ServerClass& server_class) {
  const REGSAM other = OtherRegistryView();
  if (other == 0) return ProgIdKeys::Delete;
  const std::wstring key = common::win32::ToWide(u"CLSID\\" + server_class.class_id + u"\\ProgID");
  const auto named = common::win32::ReadRegistryText(HKEY_CLASSES_ROOT, key.c_str(), nullptr, other);
  const std::wstring ours = common::win32::ToWide(server_class.prog_id);
  return named && _wcsicmp(named->c_str(), ours.c_str()) == 0 ? ProgIdKeys::KeepForTheOtherView : ProgIdKeys::Delete;
}

HRESULT DeleteRegistry() {
  std::vector<KeyRemoval> outcomes;
  for (const ServerClass& server_class : ServerClasses(ComponentName())) {
    for (const auto& key : UnregistrationKeys(server_class.prog_id, server_class.class_id, ProgIdKeysOf(server_class))) {
      const wchar_t* name = AsWide(key);
      // Whatever a tool put below one of our keys goes with it.
      LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, name);
      if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, name);
      outcomes.push_back(rc == ERROR_SUCCESS ? KeyRemoval::Deleted
                         : rc == ERROR_FILE_NOT_FOUND ? KeyRemoval::Missing
                                                     : KeyRemoval::Failed);
    }
  }
  return UnregistrationSucceeded(outcomes) ? S_OK : E_FAIL;
}

}  // namespace
}  // namespace terminals

extern "C" {

// Only what is safe under the loader lock: the module handle is kept. Everything else waits for
// the first call (EnsureLoaded) and for the first use of the progress window.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    terminals::g_module = module;
    DisableThreadLibraryCalls(module);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // A FreeLibrary without a DllCanUnloadNow that let the window go: the window must not call
    // into the library any more. (At process end there is nothing to do.)
    if (terminals::g_component) terminals::g_component->DetachProgressWindow();
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  terminals::EnsureLoaded();
  IClassFactory* factory = terminals::ClassFactoryOf(clsid);
  return factory ? factory->QueryInterface(iid, out) : CLASS_E_CLASSNOTAVAILABLE;
}

// COM asks on the thread that uses the library before it frees it: the progress window, made on
// that thread, goes now, while its own thread can destroy it. (Asked on another thread, the
// window stays; the unload then detaches it.)
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (terminals::g_objects != 0 || terminals::g_locks != 0) return S_FALSE;
  if (terminals::g_component) terminals::g_component->DestroyProgressWindow();
  return S_OK;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    terminals::EnsureLoaded();
    return terminals::WriteRegistry();
  } catch (...) {
    return E_FAIL;
  }
}

// A key that is not there is passed over; one that is there and cannot be deleted is a failure.
HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    terminals::EnsureLoaded();
    return terminals::DeleteRegistry();
  } catch (...) {
    return E_FAIL;
  }
}

}  // extern "C"
