/*
 * Works out what the library's registration consists of, as plain lists of names, keys and values,
 * without touching the registry itself. The caller writes or deletes the listed keys in order, and
 * after deleting passes the outcomes to UnregistrationSucceeded.
 */
#include "terminals/com/Registration.h"

namespace terminals {

std::u16string ProgIdFor(std::u16string_view component_name) {
  return std::u16string(kServerName) + u"." + std::u16string(component_name);
}

std::vector<ServerClass> ServerClasses(std::u16string_view component_name) {
  // For the name Scanner the ProgIDs are AddIn.Scanner and AddIn.ScannerDriver.
  return {{kClassId, ProgIdFor(component_name)}, {kDriverClassId, ProgIdFor(DriverNameFor(component_name))}};
}

std::vector<RegistryEntry> RegistrationEntries(std::u16string_view prog_id, std::u16string_view server_path,
                                               std::u16string_view class_id) {
  const std::u16string clsid_key = u"CLSID\\" + std::u16string(class_id);
  const std::u16string prog(prog_id);
  // The links run both ways: Clsid leads from the ProgID to the class, and ProgID leads back.
  return {
      {clsid_key, kDescription},
      {clsid_key + u"\\InprocServer32", std::u16string(server_path)},
      {prog, kDescription},
      {prog + u"\\Clsid", std::u16string(class_id)},
      {clsid_key + u"\\ProgID", prog},
  };
}

std::vector<std::u16string> UnregistrationKeys(std::u16string_view prog_id, std::u16string_view class_id,
                                               ProgIdKeys prog_id_keys) {
  const std::u16string clsid_key = u"CLSID\\" + std::u16string(class_id);
  const std::u16string prog(prog_id);
  // Leaves out the two ProgID keys, so three of the five remain. Subkeys precede their parents
  // because RegDeleteKeyW refuses a key that still has subkeys.
  if (prog_id_keys == ProgIdKeys::KeepForTheOtherView)
    return {clsid_key + u"\\ProgID", clsid_key + u"\\InprocServer32", clsid_key};
  return {clsid_key + u"\\ProgID", prog + u"\\Clsid", prog, clsid_key + u"\\InprocServer32", clsid_key};
}

bool UnregistrationSucceeded(const std::vector<KeyRemoval>& outcomes) {
  // One Failed decides the result; an empty list counts as success.
  for (KeyRemoval outcome : outcomes)
    if (outcome == KeyRemoval::Failed) return false;
  return true;
}

bool NeedsShortPath(std::u16string_view path) { return path.find(u' ') != std::u16string_view::npos; }

}  // namespace terminals
