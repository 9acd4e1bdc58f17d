// The connection parameters of the driver, on any text: a packet is either refused with a text or
// gives settings that keep every rule, and each parameter set by name keeps them too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "terminals/driver/DriverParameters.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace terminals::driver;

namespace {

void CheckSettings(const DriverSettings& s) {
  FUZZ_CHECK(s.device_folder.size() >= 1 && s.device_folder.front() == u'\\' && s.device_folder.back() == u'\\');
  FUZZ_CHECK(s.device_folder.find(u"\\..\\") == std::u16string::npos);
  FUZZ_CHECK(s.device_folder.find(u"\\.\\") == std::u16string::npos);
  FUZZ_CHECK(s.port_number >= 1 && s.port_number <= 10);
  FUZZ_CHECK(s.data_bits == 7 || s.data_bits == 8);
  FUZZ_CHECK(s.parity >= 0 && s.parity <= 2);
  FUZZ_CHECK(s.time_out >= 1000 && s.time_out <= 5000);
  FUZZ_CHECK(s.barcode_field >= 1 && s.barcode_field <= 10 && s.quantity_field >= 1 && s.quantity_field <= 10);
  FUZZ_CHECK(s.time_limit >= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = ::common::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const SettingsRead read = ReadConnectionParameters(text);
  FUZZ_CHECK(read.settings.has_value() == read.error.empty());
  if (read.settings) {
    CheckSettings(*read.settings);
    FUZZ_CHECK(!ValidateSettings(*read.settings).has_value());
  }
  // The same text as the value of every parameter: refused or kept within the rules.
  for (const std::u16string& name : ParameterNames()) {
    DriverSettings s;
    const auto refusal = SetParameter(s, name, text);
    if (refusal) FUZZ_CHECK(!refusal->empty());
    CheckSettings(s);
  }
  return 0;
}
