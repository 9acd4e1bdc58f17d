#include "terminals/exchange/DriverSettings.h"

#include "common/text.h"

namespace terminals {

std::u16string ConfigFileIn(std::u16string_view folder) { return std::u16string(folder) + u"config.ini"; }

double ReadFloatSetting(const common::IniFile& ini, std::u16string_view section, std::u16string_view key,
                        double fallback, const NumberFormat& f) {
  const auto text = ini.Find(section, key);
  double value = 0;
  if (!text || !TryParseLocaleFloat(*text, f, value)) return fallback;
  return value;
}

DialogSettings ReadDialogSettings(const common::IniFile& ini, const NumberFormat& f) {
  DialogSettings s;
  s.name = ini.ReadString(u"AddInName", u"Name", u"Terminals");
  s.port_number = ini.ReadInteger(u"PortParams", u"PortNumber", 1);
  s.baud_rate = ini.ReadInteger(u"PortParams", u"BaudRate", 115200);
  s.parity = ini.ReadInteger(u"PortParams", u"Parity", 0);
  s.data_bits = ini.ReadInteger(u"PortParams", u"DataBits", 8);
  s.stop_bits = ReadFloatSetting(ini, u"PortParams", u"StopBits", 1, f);
  s.time_out = ReadFloatSetting(ini, u"PortParams", u"TimeOut", 2000, f);
  s.device_enabled = ini.ReadInteger(u"PortParams", u"DeviceEnabled", 0);
  s.fields_count = static_cast<std::uint8_t>(ini.ReadInteger(u"FieldsParams", u"FieldsCount", 3));
  for (int k = 0; k < 4; ++k)
    s.field[k] = ini.ReadInteger(u"FieldsParams", u"Field" + common::ToU16(k + 1), k + 1);
  s.field_shtrih_size = ini.ReadInteger(u"FieldShtrihSize", u"FieldShtrihSize", 13);
  s.with_float = ini.ReadInteger(u"WithFloat", u"WithFloat", 0);
  return s;
}

LinkSettings ReadLinkSettings(const common::IniFile& ini) {
  LinkSettings s;
  s.port_number = ini.ReadInteger(u"PortParams", u"PortNumber", 3);
  s.baud_rate = ini.ReadInteger(u"PortParams", u"BaudRate", 115200);
  s.field_shtrih_size = ini.ReadInteger(u"FieldShtrihSize", u"FieldShtrihSize", 13);
  s.with_float = ini.ReadInteger(u"WithFloat", u"WithFloat", 0);
  s.in_form_number = ini.ReadInteger(u"InFormNumber", u"InFormNumber", 0);
  s.out_fields_count = static_cast<std::uint8_t>(ini.ReadInteger(u"FieldsParams", u"OutFieldsCount", 2));
  return s;
}

}  // namespace terminals
