#include "terminals/exchange/ComponentEnvironment.h"

#include <cstdio>

#include "common/files.h"
#include "common/text.h"

namespace terminals {
namespace {

std::string EncodeWindows1251(std::u16string_view text) { return common::EncodeAnsi(text); }
std::u16string DecodeWindows1251(std::string_view bytes) { return common::DecodeAnsi(bytes); }

struct Folders {
  std::u16string component, host, temp;
  NumberFormat numbers;
  AnsiEncoder encode = EncodeWindows1251;
  AnsiDecoder decode = DecodeWindows1251;
};

Folders& State() {
  static Folders folders;
  return folders;
}

}  // namespace

void SetComponentFolder(std::u16string folder) { State().component = std::move(folder); }
void SetHostFolder(std::u16string folder) { State().host = std::move(folder); }
void SetTempFolder(std::u16string folder) { State().temp = std::move(folder); }
const std::u16string& ComponentFolder() { return State().component; }
const std::u16string& HostFolder() { return State().host; }
const std::u16string& TempFolder() { return State().temp; }
void SetUserNumberFormat(const NumberFormat& f) { State().numbers = f; }

void SetAnsiCodec(AnsiEncoder encoder, AnsiDecoder decoder) {
  State().encode = encoder ? encoder : EncodeWindows1251;
  State().decode = decoder ? decoder : DecodeWindows1251;
}
std::string EncodeSystemAnsi(std::u16string_view text) { return State().encode(text); }
std::u16string DecodeSystemAnsi(std::string_view bytes) { return State().decode(bytes); }
const NumberFormat& UserNumberFormat() { return State().numbers; }

std::u16string FolderOfPath(std::u16string_view path) {
  const auto nul = path.find(u'\0');
  if (nul != std::u16string_view::npos) path = path.substr(0, nul);
  path = common::TrimView(path);
  const auto last = path.find_last_of(u"\\:");
  if (last == std::u16string_view::npos) return {};
  return std::u16string(path.substr(0, last + 1));
}

std::u16string WithoutTrailingBackslash(std::u16string_view folder) {
  if (!folder.empty() && folder.back() == u'\\') folder.remove_suffix(1);
  return std::u16string(folder);
}

std::u16string ReportFileName(std::int32_t n) { return TempFolder() + u"\\" + common::ToU16(n) + u".txt"; }
std::u16string ClearFileName(std::int32_t n) { return TempFolder() + u"\\_" + common::ToU16(n) + u"_.txt"; }

std::u16string ConfigFileIn(std::u16string_view folder) { return std::u16string(folder) + u"config.ini"; }

std::u16string FormatGeneralDateTime(const common::LocalDateTime& t) {
  if (t.hour == 0 && t.minute == 0 && t.second == 0) return common::FormatShortDate(t);
  return common::FormatShortDateLongTime(t);
}

std::u16string FormatDriverLogLine(const common::LocalDateTime& t, std::u16string_view message) {
  return FormatGeneralDateTime(t) + u" - " + std::u16string(message);
}

void WriteDriverLog(std::u16string_view message) {
  const std::u16string file = ComponentFolder() + u"log.txt";
  const std::string line = EncodeSystemAnsi(FormatDriverLogLine(common::CurrentLocalTime(), message)) + "\r\n";
  if (!common::AppendToFile(common::ToPath(file), line))
    throw Error(u"Ошибка ввода-вывода: не удалось записать в файл " + file);
}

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
