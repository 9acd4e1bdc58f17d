#pragma once
// The driver's parameters: what the library's settings form shows (GetParameters and
// EquipmentParameters), what it sends back (SetParameter by name, or the connection-parameters
// packet of ConnectEquipment) and the settings a device is opened with. The names are kept from
// version to version, because administrators' saved settings are stored under them; nothing sent
// leaves the defaults in force.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace terminals::driver {

enum class TerminalKind { Windows, Batch };
// The record attribute that becomes the fourth value of a goods line in in.tsd ("Инф. поле 2").
enum class InfoField2Source { Article, Unit, Characteristic };
// Which document of the terminal a download returns.
enum class DocumentChoice { Operator, Newest, AllMerged };

// The groups of the terminal database that a full load empties before it loads.
struct ClearGroups {
  bool goods = true;
  bool contragents = false;
  bool warehouses = false;
  bool users = false;
  bool documents = false;
};

struct DriverSettings {
  TerminalKind kind = TerminalKind::Windows;
  // Windows kind
  // Where Kestrel.exe and config.ini lie, with its trailing backslash; empty: the component's
  // own choice (beside it, or what the installer recorded).
  std::u16string exchange_folder;
  std::u16string device_folder = u"\\Program Files\\ZEMTA_TSD_V2.2\\";
  ClearGroups full_load_clears;
  InfoField2Source info_field2 = InfoField2Source::Article;
  DocumentChoice document_choice = DocumentChoice::Operator;
  // Batch kind: the port values as config.ini's [PortParams] holds them
  std::int32_t port_number = 1;
  std::int32_t baud_rate = 115200;
  std::int32_t parity = 0;
  std::int32_t data_bits = 8;
  double stop_bits = 1;
  std::int32_t time_out = 2000;  // milliseconds
  bool device_enabled = true;
  std::int32_t form_number = 1;
  std::int32_t time_limit = 10;  // seconds without activity before a receive gives up
  // Fields of a report line (separated by ";", counted from 1)
  std::int32_t barcode_field = 1;
  std::int32_t quantity_field = 2;
};

// A value as the host passes it: the library sends strings, numbers and booleans.
using ParameterValue = std::variant<std::u16string, double, bool>;

// Sets one parameter by its name (ASCII case not minded). Nothing, or the Russian text of why the
// value was refused; `settings` is then unchanged. Names the driver does not know (the library
// sends "EquipmentType" too) are passed over.
std::optional<std::u16string> SetParameter(DriverSettings& settings, std::u16string_view name,
                                           const ParameterValue& value);

// Rules that join several parameters; nothing, or the Russian text.
std::optional<std::u16string> ValidateSettings(const DriverSettings& settings);

// The settings XML of GetParameters / EquipmentParameters: every parameter with its type, default
// and choices, on a page per terminal kind.
std::u16string SettingsXml();

// The connection parameters of ConnectEquipment / EquipmentTest:
// <Parameters><Parameter Name=".." Value=".."/>...</Parameters>, applied over the defaults; an
// empty text (nothing saved) gives the defaults. The settings, or the Russian text of the refusal.
struct SettingsRead {
  std::optional<DriverSettings> settings;
  std::u16string error;
};
SettingsRead ReadConnectionParameters(std::u16string_view xml);

// The parameters' names, for the tests and the settings XML.
std::vector<std::u16string> ParameterNames();

}  // namespace terminals::driver
