#pragma once
// How the library presents itself to COM: its class, names and registry entries.
#include <string>
#include <string_view>
#include <vector>

#include "terminals/ClassNames.h"

namespace terminals {

inline constexpr char16_t kClassId[] = u"{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}";
inline constexpr char16_t kServerName[] = u"AddIn";
inline constexpr char16_t kDescription[] = u"V7 AddIn 2.0";
// The second class, the equipment driver, has a class id of its own.
inline constexpr char16_t kDriverClassId[] = u"{8F017F4F-F836-43B5-8CD0-0D0B7033BFAE}";

std::u16string ProgIdFor(std::u16string_view component_name);

// One object class of the library as the registry knows it.
struct ServerClass {
  std::u16string class_id;
  std::u16string prog_id;
};
// Both classes a library registers and unregisters together: the component, then its driver.
std::vector<ServerClass> ServerClasses(std::u16string_view component_name);

// A key under HKEY_CLASSES_ROOT and the text of its default value.
struct RegistryEntry {
  std::u16string key;
  std::u16string value;
};

// The entries in the order they are written.
std::vector<RegistryEntry> RegistrationEntries(std::u16string_view prog_id, std::u16string_view server_path,
                                               std::u16string_view class_id = kClassId);

// Whether the ProgID's keys go with the class. On 64-bit Windows the class keys have a copy in each
// registry view but the ProgID's key is one for both: while the library of the other bitness is
// registered for the class, its ProgID stays.
enum class ProgIdKeys { Delete, KeepForTheOtherView };

// The keys in the order they are deleted: innermost first.
std::vector<std::u16string> UnregistrationKeys(std::u16string_view prog_id, std::u16string_view class_id = kClassId,
                                               ProgIdKeys prog_id_keys = ProgIdKeys::Delete);

// What became of one key that unregistration deletes.
enum class KeyRemoval { Deleted, Missing, Failed };
// Unregistration succeeds when every key is gone: deleted now or not there before.
bool UnregistrationSucceeded(const std::vector<KeyRemoval>& outcomes);

// A path with a blank is registered in its short form.
bool NeedsShortPath(std::u16string_view path);

}  // namespace terminals
