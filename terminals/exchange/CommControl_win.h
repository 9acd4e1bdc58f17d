#pragma once
// TOseCommCtl: the batch terminal's ActiveX control reached through IDispatch by the names of its
// methods, with its events received through a connection-point sink on the component's thread.
#include <windows.h>

#include <memory>

#include "terminals/exchange/CommControl.h"

namespace terminals {

// The control's class, its interface and its event interface.
extern const CLSID CLSID_OseCommCtl;
extern const IID IID_IOseCommCtl;
extern const IID DIID_IOseCommCtlEvents;

// Creates a fresh instance; throws Error with a Russian text when the control is not registered
// or does not offer what the component needs. `in_process_only`: no out-of-process server either,
// for a caller that has a way of its own to reach one.
std::unique_ptr<CommControl> CreateOseCommCtl(CommEvents* events, bool in_process_only = false);

}  // namespace terminals
