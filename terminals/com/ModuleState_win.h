#pragma once
// What the whole module holds, for both host technologies: its handle, the count of live objects
// and server locks that DllCanUnloadNow answers from, the loaded component every object works in,
// and the class factories COM asks for. The exports of both technologies are plain functions that
// the host calls with no object to hold state, so these are globals, here only.
#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "terminals/LoadedComponent_win.h"

namespace terminals {

extern HMODULE g_module;  // kept when the system attaches the library
// Made on the first call into the library and kept to the end of the process: at process end
// the terminal control's own library may be gone already, so the link is not torn down then.
// Null after EnsureLoaded only when there was no memory for it.
extern LoadedComponent* g_component;
extern std::atomic<long> g_objects;
extern std::atomic<long> g_locks;

// Runs the load sequence once, on the first call into the library.
void EnsureLoaded();

// The class factory of a class id; null for one the library does not serve.
IClassFactory* ClassFactoryOf(REFCLSID clsid);

}  // namespace terminals
