#include "terminals/com/ModuleState_win.h"

#include "terminals/ComponentLoad.h"
#include "terminals/com/ClassFactory_win.h"
#include "terminals/com/HostInterfaces_win.h"

namespace terminals {

HMODULE g_module = nullptr;
LoadedComponent* g_component = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

namespace {

// The state that loading the library sets up, made on the first call into it rather than while
// the system holds its loader lock: the folders, ComponentName and the component log's
// "config path" line. The progress window waits for its own first use.
BOOL CALLBACK LoadOnce(PINIT_ONCE, PVOID, PVOID*) {
  try {
    SystemLoadSteps steps(g_module);
    g_component = new LoadedComponent(LoadStateWithFallbacks(steps));
    g_component->KeepLoadLogFailure(WriteConfigPathLine(g_component->Env()));
  } catch (...) {
    // Without memory for it, the factory refuses every object; nothing may unwind into the system.
  }
  return TRUE;
}

INIT_ONCE g_loaded = INIT_ONCE_STATIC_INIT;

ObjectFactory g_component_factory(ObjectClass::Component);
ObjectFactory g_driver_factory(ObjectClass::Driver);

}  // namespace

void EnsureLoaded() { InitOnceExecuteOnce(&g_loaded, &LoadOnce, nullptr, nullptr); }

IClassFactory* ClassFactoryOf(REFCLSID clsid) {
  if (IsEqualCLSID(clsid, CLSID_AddInObject)) return &g_component_factory;
  if (IsEqualCLSID(clsid, CLSID_DriverObject)) return &g_driver_factory;
  return nullptr;
}

}  // namespace terminals
