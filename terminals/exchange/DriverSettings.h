#pragma once
// The driver settings in config.ini: what the settings dialog reads and what the link
// initialisation reads, each with its own defaults.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ini.h"
#include "terminals/exchange/NumberFormat.h"

namespace terminals {

// "config.ini" in the given folder.
std::u16string ConfigFileIn(std::u16string_view folder);

// The driver settings as the settings dialog reads them.
struct DialogSettings {
  std::u16string name = u"Terminals";
  std::int32_t port_number = 1;
  std::int32_t baud_rate = 115200;
  std::int32_t parity = 0;
  std::int32_t data_bits = 8;
  double stop_bits = 1;
  double time_out = 2000;
  std::int32_t device_enabled = 0;  // 0: the box "Устройство включено" is ticked
  std::uint8_t fields_count = 3;
  std::int32_t field[4] = {1, 2, 3, 4};  // Field1 .. Field4
  std::int32_t field_shtrih_size = 13;
  std::int32_t with_float = 0;
};

// The driver settings as the link initialisation reads them.
struct LinkSettings {
  std::int32_t port_number = 3;
  std::int32_t baud_rate = 115200;
  std::int32_t field_shtrih_size = 13;
  std::int32_t with_float = 0;
  std::int32_t in_form_number = 0;
  std::uint8_t out_fields_count = 2;
};

DialogSettings ReadDialogSettings(const common::IniFile& ini, const NumberFormat& f);
LinkSettings ReadLinkSettings(const common::IniFile& ini);

// A floating-point setting written with the user's decimal separator; the default when it is
// missing or no number.
double ReadFloatSetting(const common::IniFile& ini, std::u16string_view section, std::u16string_view key,
                        double fallback, const NumberFormat& f);

}  // namespace terminals
