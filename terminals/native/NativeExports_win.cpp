// The five exports of Native API: the host asks for the class names, creates and destroys objects
// of both classes, and learns what the component needs of it. Plain C names, cdecl on 32-bit
// Windows (see Terminals.def). The objects themselves are portable; this only makes them over the
// loaded component.
#include <windows.h>

#include <memory>
#include <new>

#include "terminals/ClassNames.h"
#include "terminals/com/HostValues_win.h"
#include "terminals/com/ModuleState_win.h"
#include "terminals/native/NativeComponent.h"

namespace terminals {
namespace {

using native::ComponentObject;

// A date as the COM side reads one: the system's own conversion of a VT_DATE.
Value SystemDate(double ole_date) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DATE;
  V_DATE(&v) = ole_date;
  return FromVariant(v);
}

// What only the system can read of the host's values, as the loaded component reads them.
native::ValueIntake SystemIntake(LoadedComponent& component) {
  return {&SystemDate, component.Env().Load().codec.decode};
}

// The host knows each class by its fixed word, whatever the file it unpacked the library into is called.
std::unique_ptr<MemberTable> MembersOf(std::u16string_view class_name, LoadedComponent& component) {
  if (class_name == kDefaultComponentName) return component.Members(ObjectClass::Component, kDefaultComponentName);
  if (class_name == DriverNameFor(kDefaultComponentName))
    return component.Members(ObjectClass::Driver, kDefaultComponentName);
  return nullptr;
}

}  // namespace
}  // namespace terminals

extern "C" {

const terminals::native::Char* TERMINALS_NATIVE_EXPORT GetClassNames() {
  static const std::u16string names = std::u16string(terminals::kDefaultComponentName) + u"|" +
                                      terminals::DriverNameFor(terminals::kDefaultComponentName);
  return names.c_str();
}

// 1 when made: a flag, never the object's address cast to long (that would cut it on 64-bit).
long TERMINALS_NATIVE_EXPORT GetClassObject(const terminals::native::Char* class_name,
                                            terminals::native::ComponentObject** object) {
  if (!object) return 0;
  *object = nullptr;
  try {
    terminals::EnsureLoaded();
    terminals::LoadedComponent* component = terminals::g_component;
    if (!component) return 0;
    auto members = terminals::MembersOf(terminals::native::NulEndedText(class_name), *component);
    if (!members) return 0;
    auto* made =
        new terminals::native::NativeComponent(*component, terminals::SystemIntake(*component), std::move(members));
    ++terminals::g_objects;
    *object = made->Object();
    return 1;
  } catch (...) {
    return 0;
  }
}

// Freed by the allocator that made it; the host's pointer is emptied.
long TERMINALS_NATIVE_EXPORT DestroyObject(terminals::native::ComponentObject** object) {
  if (!object || !*object) return -1;
  delete terminals::native::NativeComponent::Owner(*object);
  *object = nullptr;
  --terminals::g_objects;
  return 0;
}

// The component asks nothing of the platform beyond what every level gives; it works at whatever
// level the host offers.
terminals::native::AppCapabilities TERMINALS_NATIVE_EXPORT
SetPlatformCapabilities(terminals::native::AppCapabilities capabilities) {
  return capabilities;
}

// Nothing keeps the component from running in a process of its own.
terminals::native::AttachType TERMINALS_NATIVE_EXPORT GetAttachType() { return terminals::native::AttachAny; }

}  // extern "C"
