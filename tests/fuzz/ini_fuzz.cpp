// The INI reader and writer on any file: reads never fail, a written value reads back as it was
// written, and a write leaves the other keys' values as they were.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/ini.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

struct Probe {
  std::u16string_view section, key;
};

// Keys that the programs read, and names in odd cases and forms.
constexpr Probe kProbes[] = {
    {u"PortParams", u"PortNumber"}, {u"portparams", u"BAUDRATE"}, {u"operation", u"value"},
    {u"paths", u"tsd"},             {u"AddInName", u"Name"},      {u"", u""},
    {u"Раздел", u"Ключ"},           {u" PortParams ", u" Parity "},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz-ini-" + std::to_string(getpid()) + ".ini");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  common::IniFile ini(file);
  std::vector<std::optional<std::u16string>> before;
  for (const Probe& p : kProbes) {
    before.push_back(ini.Find(p.section, p.key));
    ini.ReadInteger(p.section, p.key, 7);
  }

  // A written value reads back, in this object and from the file.
  const std::u16string value = u"Значение 42";
  if (!ini.WriteString(u"Fuzz", u"Key", value)) return 0;
  FUZZ_CHECK(ini.Find(u"Fuzz", u"Key") == value);
  common::IniFile again(file);
  FUZZ_CHECK(again.Find(u"fuzz", u"KEY") == value);
  for (std::size_t k = 0; k < std::size(kProbes); ++k) FUZZ_CHECK(again.Find(kProbes[k].section, kProbes[k].key) == before[k]);

  FUZZ_CHECK(again.WriteInteger(u"PortParams", u"PortNumber", -12));
  FUZZ_CHECK(common::IniFile(file).ReadInteger(u"PortParams", u"PortNumber", 0) == -12);
  return 0;
}
