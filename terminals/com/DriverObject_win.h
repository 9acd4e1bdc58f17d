#pragma once
// The equipment driver class (AddIn.<name>Driver): the driver's methods in both languages through
// the same host interfaces as the component's own class; no properties.
#include <atomic>

#include "terminals/com/AddInObject_win.h"
#include "terminals/LoadedComponent_win.h"

namespace terminals {

// A new driver object, with one reference for the caller.
HostObject* NewDriverObject(LoadedComponent& component, std::atomic<long>& objects);

}  // namespace terminals
