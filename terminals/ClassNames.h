#pragma once
// The names of the library's two object classes: the component's, taken from the module's file
// name or fixed, and the equipment driver's, the component's name with a suffix.
#include <string>
#include <string_view>

namespace terminals {

// The library's two object classes.
enum class ObjectClass { Component, Driver };

inline constexpr char16_t kDefaultComponentName[] = u"Terminals";
inline constexpr char16_t kDriverNameSuffix[] = u"Driver";

// The module's file name (from its long path) trimmed, up to its first "."; "Terminals" when
// nothing is left.
std::u16string ComponentNameFromPath(std::u16string_view long_path);

// What the driver class answers to RegisterExtensionAs: the component's name + "Driver".
std::u16string DriverNameFor(std::u16string_view component_name);

}  // namespace terminals
