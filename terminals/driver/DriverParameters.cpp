#include "terminals/driver/DriverParameters.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/text.h"
#include "terminals/driver/DecimalText.h"
#include "terminals/driver/DriverXml.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals::driver {
namespace {

enum class Page { Windows, Batch, Both };

struct Choice {
  std::u16string value;
  std::u16string presentation;
};

// What a value is refused for, or nothing.
using Apply = std::function<std::optional<std::u16string>(DriverSettings&, std::u16string_view)>;
using Show = std::function<std::u16string(const DriverSettings&)>;

struct ParameterSpec {
  const char* name;
  std::u16string caption;
  const char* type;  // String, Number, Boolean
  Page page;
  std::u16string description;
  std::vector<Choice> choices;
  Show show;
  Apply apply;
};

std::u16string NumberText(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  std::u16string text = common::ToU16(buffer);
  for (char16_t& c : text)
    if (c == u',') c = u'.';  // whatever the C library's locale says
  return text;
}

std::u16string IntText(std::int32_t v) { return common::ToU16(static_cast<long long>(v)); }
std::u16string BoolText(bool v) { return v ? u"true" : u"false"; }

std::optional<std::int64_t> ParseWhole(std::u16string_view text) {
  const auto canonical = CanonicalDecimal(text);
  if (!canonical) return std::nullopt;
  const auto dot = canonical->find(u'.');
  if (dot != std::u16string::npos && canonical->find_first_not_of(u'0', dot + 1) != std::u16string::npos)
    return std::nullopt;  // not a whole number
  const std::u16string whole = canonical->substr(0, dot);
  const bool negative = !whole.empty() && whole[0] == u'-';
  std::int64_t v = 0;
  for (std::size_t i = negative ? 1 : 0; i < whole.size(); ++i) {
    v = v * 10 + (whole[i] - u'0');
    if (v > 0x7FFFFFFF) return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<bool> ParseBool(std::u16string_view text) {
  const std::u16string_view t = common::TrimView(text);
  for (const std::u16string_view yes : {u"true", u"1", u"истина", u"да", u"yes"})
    if (common::EqualsNoCase(t, yes)) return true;
  for (const std::u16string_view no : {u"false", u"0", u"ложь", u"нет", u"no"})
    if (common::EqualsNoCase(t, no)) return false;
  return std::nullopt;
}

std::u16string Refusal(const char* name, std::u16string_view value, std::u16string_view rule) {
  return u"Значение \"" + std::u16string(value) + u"\" параметра " + common::ToU16(name) + u" не подходит: " +
         std::u16string(rule);
}

std::u16string ChoiceList(const std::vector<Choice>& choices) {
  std::u16string list;
  for (const Choice& c : choices) list += (list.empty() ? u"" : u", ") + c.value;
  return list;
}

// "1.50" and "1.5", "2.0" and "2" are the same number.
std::u16string WithoutTrailingZeros(std::u16string number) {
  if (number.find(u'.') == std::u16string::npos) return number;
  while (number.back() == u'0') number.pop_back();
  if (number.back() == u'.') number.pop_back();
  return number;
}

// A choice among fixed texts; the index of the one taken.
std::optional<std::size_t> FindChoice(const std::vector<Choice>& choices, std::u16string_view text) {
  const std::u16string_view t = common::TrimView(text);
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (common::EqualsNoCase(choices[i].value, t)) return i;
  // Numeric choices match by value too, as 115200 may come as a number written "115200.0".
  const auto number = CanonicalDecimal(t);
  for (std::size_t i = 0; number && i < choices.size(); ++i) {
    const auto choice_number = CanonicalDecimal(choices[i].value);
    if (choice_number && WithoutTrailingZeros(*choice_number) == WithoutTrailingZeros(*number)) return i;
  }
  return std::nullopt;
}

std::vector<Choice> NumberChoices(std::initializer_list<int> values) {
  std::vector<Choice> out;
  for (const int v : values) out.push_back({IntText(v), IntText(v)});
  return out;
}

ParameterSpec IntegerParameter(const char* name, std::u16string caption, Page page, std::u16string description,
                               std::int32_t DriverSettings::*field, std::int32_t min, std::int32_t max) {
  return {name, std::move(caption), "Number", page, std::move(description), {},
          [field](const DriverSettings& s) { return IntText(s.*field); },
          [name, field, min, max](DriverSettings& s, std::u16string_view v) -> std::optional<std::u16string> {
            const auto n = ParseWhole(v);
            if (!n || *n < min || *n > max)
              return Refusal(name, v, u"ожидается целое число от " + IntText(min) + u" до " + IntText(max) + u".");
            s.*field = static_cast<std::int32_t>(*n);
            return std::nullopt;
          }};
}

ParameterSpec ChoiceParameter(const char* name, std::u16string caption, Page page, std::u16string description,
                              const char* type, std::vector<Choice> choices,
                              std::function<std::size_t(const DriverSettings&)> current,
                              std::function<void(DriverSettings&, std::size_t)> take) {
  auto shown = choices;
  return {name, std::move(caption), type, page, std::move(description), choices,
          [shown, current](const DriverSettings& s) { return shown[current(s)].value; },
          [name, shown, take](DriverSettings& s, std::u16string_view v) -> std::optional<std::u16string> {
            const auto i = FindChoice(shown, v);
            if (!i) return Refusal(name, v, u"ожидается одно из значений " + ChoiceList(shown) + u".");
            take(s, *i);
            return std::nullopt;
          }};
}

ParameterSpec BoolParameter(const char* name, std::u16string caption, Page page, std::u16string description,
                            bool ClearGroups::*group) {
  return {name, std::move(caption), "Boolean", page, std::move(description), {},
          [group](const DriverSettings& s) { return BoolText(s.full_load_clears.*group); },
          [name, group](DriverSettings& s, std::u16string_view v) -> std::optional<std::u16string> {
            const auto b = ParseBool(v);
            if (!b) return Refusal(name, v, u"ожидается true или false.");
            s.full_load_clears.*group = *b;
            return std::nullopt;
          }};
}

std::optional<std::u16string> ApplyDeviceFolder(DriverSettings& s, std::u16string_view v) {
  std::u16string folder(common::TrimView(v));
  if (folder.empty() || folder[0] != u'\\')
    return Refusal("DeviceFolder", v, u"ожидается полный путь папки на терминале, начиная с \"\\\".");
  if (folder.find_first_of(u"/:*?\"<>|") != std::u16string::npos)
    return Refusal("DeviceFolder", v, u"в имени папки есть недопустимые символы.");
  for (const char16_t c : folder)
    if (c < 0x20) return Refusal("DeviceFolder", v, u"в имени папки есть управляющие символы.");
  // A part of dots and blanks only ("..", ". .") is refused: the system reads some of them as the
  // parent folder, and none names a folder of the terminal's own.
  for (std::size_t start = 1; start < folder.size();) {
    const std::size_t end = std::min(folder.find(u'\\', start), folder.size());
    const std::u16string_view part = std::u16string_view(folder).substr(start, end - start);
    if (!part.empty() && part.find_first_not_of(u". ") == std::u16string_view::npos)
      return Refusal("DeviceFolder", v, u"путь не может подниматься в родительскую папку (\"..\").");
    start = end + 1;
  }
  if (folder.back() != u'\\') folder += u'\\';  // file names are appended to it directly
  s.device_folder = std::move(folder);
  return std::nullopt;
}

// Empty leaves the folder to the component; anything else must name a whole folder path.
std::optional<std::u16string> ApplyExchangeFolder(DriverSettings& s, std::u16string_view v) {
  if (common::TrimView(v).empty()) {
    s.exchange_folder.clear();
    return std::nullopt;
  }
  std::optional<std::u16string> folder = AbsoluteFolderPath(v);
  // The parameter comes from the infobase and names the program the driver starts: a folder on a
  // drive of this computer, never a network share every workplace would run a program from.
  if (!folder || folder->starts_with(u"\\\\"))
    return Refusal("ExchangeFolder", v,
                   u"ожидается полный путь папки на этом компьютере, например C:\\TerminalExchange\\, или пусто.");
  s.exchange_folder = std::move(*folder);
  return std::nullopt;
}

const std::vector<ParameterSpec>& Specs() {
  static const std::vector<ParameterSpec> specs = [] {
    std::vector<ParameterSpec> v;
    v.push_back(ChoiceParameter(
        "TerminalKind", u"Вид терминала", Page::Both, u"Windows: терминал с Windows через сервер обмена; Batch: пакетный терминал через компонент связи.",
        "String", {{u"Windows", u"Терминал с Windows (сервер обмена)"}, {u"Batch", u"Пакетный терминал"}},
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.kind); },
        [](DriverSettings& s, std::size_t i) { s.kind = static_cast<TerminalKind>(i); }));
    v.push_back({"ExchangeFolder", u"Папка сервера обмена", "String", Page::Windows,
                 u"Папка Kestrel.exe и config.ini на этом компьютере. Пусто: папка компоненты, если Kestrel.exe "
                 u"лежит рядом с ней, иначе папка, записанная программой установки.",
                 {}, [](const DriverSettings& s) { return s.exchange_folder; }, ApplyExchangeFolder});
    v.push_back({"DeviceFolder", u"Папка на терминале", "String", Page::Windows,
                 u"Папка базы терминала и файла документов на устройстве.", {},
                 [](const DriverSettings& s) { return s.device_folder; }, ApplyDeviceFolder});
    v.push_back(BoolParameter("ClearGoods", u"Полная выгрузка очищает товары", Page::Windows, u"", &ClearGroups::goods));
    v.push_back(BoolParameter("ClearContragents", u"Полная выгрузка очищает контрагентов", Page::Windows, u"",
                              &ClearGroups::contragents));
    v.push_back(BoolParameter("ClearWarehouses", u"Полная выгрузка очищает склады", Page::Windows, u"",
                              &ClearGroups::warehouses));
    v.push_back(BoolParameter("ClearUsers", u"Полная выгрузка очищает пользователей", Page::Windows, u"", &ClearGroups::users));
    v.push_back(BoolParameter("ClearDocuments", u"Полная выгрузка очищает документы", Page::Windows, u"",
                              &ClearGroups::documents));
    v.push_back(ChoiceParameter(
        "InfoField2", u"Инф. поле 2", Page::Windows, u"Какой реквизит товара записывается четвёртым значением строки товара.",
        "String", {{u"Article", u"Артикул"}, {u"Unit", u"Единица измерения"}, {u"Characteristic", u"Характеристика"}},
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.info_field2); },
        [](DriverSettings& s, std::size_t i) { s.info_field2 = static_cast<InfoField2Source>(i); }));
    v.push_back(ChoiceParameter(
        "DocumentChoice", u"Документ при загрузке", Page::Windows, u"Какой документ терминала загружается.", "String",
        {{u"Operator", u"Выбирает оператор в списке"}, {u"Newest", u"Последний документ"},
         {u"AllMerged", u"Все документы, строка за строкой"}},
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.document_choice); },
        [](DriverSettings& s, std::size_t i) { s.document_choice = static_cast<DocumentChoice>(i); }));

    std::vector<Choice> ports;
    for (int p = 1; p <= 10; ++p) ports.push_back({IntText(p), u"COM" + IntText(p)});
    v.push_back(ChoiceParameter(
        "PortNumber", u"Номер порта", Page::Batch, u"", "Number", ports,
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.port_number - 1); },
        [](DriverSettings& s, std::size_t i) { s.port_number = static_cast<std::int32_t>(i + 1); }));
    const std::vector<Choice> speeds = NumberChoices({9600, 14400, 19200, 38400, 57600, 115200});
    v.push_back(ChoiceParameter(
        "BaudRate", u"Скорость обмена", Page::Batch, u"", "Number", speeds,
        [speeds](const DriverSettings& s) {
          for (std::size_t i = 0; i < speeds.size(); ++i)
            if (speeds[i].value == IntText(s.baud_rate)) return i;
          return speeds.size() - 1;
        },
        [speeds](DriverSettings& s, std::size_t i) { s.baud_rate = static_cast<std::int32_t>(*ParseWhole(speeds[i].value)); }));
    v.push_back(ChoiceParameter(
        "Parity", u"Четность", Page::Batch, u"", "Number", {{u"0", u"Нет"}, {u"1", u"Нечетность"}, {u"2", u"Четность"}},
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.parity); },
        [](DriverSettings& s, std::size_t i) { s.parity = static_cast<std::int32_t>(i); }));
    v.push_back(ChoiceParameter(
        "DataBits", u"Биты данных", Page::Batch, u"", "Number", NumberChoices({8, 7}),
        [](const DriverSettings& s) { return s.data_bits == 7 ? std::size_t{1} : std::size_t{0}; },
        [](DriverSettings& s, std::size_t i) { s.data_bits = i == 1 ? 7 : 8; }));
    v.push_back(ChoiceParameter(
        "StopBits", u"Стоп-биты", Page::Batch, u"", "Number", {{u"1", u"1"}, {u"1.5", u"1.5"}, {u"2", u"2"}},
        [](const DriverSettings& s) { return s.stop_bits == 1.5 ? std::size_t{1} : s.stop_bits == 2 ? std::size_t{2} : std::size_t{0}; },
        [](DriverSettings& s, std::size_t i) { s.stop_bits = i == 0 ? 1 : i == 1 ? 1.5 : 2; }));
    const std::vector<Choice> timeouts = NumberChoices({1000, 2000, 3000, 4000, 5000});
    v.push_back(ChoiceParameter(
        "TimeOut", u"Таймаут, мс", Page::Batch, u"", "Number", timeouts,
        [](const DriverSettings& s) { return static_cast<std::size_t>(s.time_out / 1000 - 1); },
        [](DriverSettings& s, std::size_t i) { s.time_out = static_cast<std::int32_t>((i + 1) * 1000); }));
    v.push_back({"DeviceEnabled", u"Устройство включено", "Boolean", Page::Batch, u"", {},
                 [](const DriverSettings& s) { return BoolText(s.device_enabled); },
                 [](DriverSettings& s, std::u16string_view text) -> std::optional<std::u16string> {
                   const auto b = ParseBool(text);
                   if (!b) return Refusal("DeviceEnabled", text, u"ожидается true или false.");
                   s.device_enabled = *b;
                   return std::nullopt;
                 }});
    v.push_back(IntegerParameter("FormNumber", u"Номер формы отчета", Page::Batch,
                                 u"Номер формы, отчет которой загружается с терминала.", &DriverSettings::form_number, 0, 99));
    v.push_back(IntegerParameter("TimeLimit", u"Время ожидания, с", Page::Batch,
                                 u"Сколько секунд без признаков обмена ждать терминал.", &DriverSettings::time_limit, 1, 600));
    v.push_back(IntegerParameter("BarcodeField", u"Поле штрихкода", Page::Batch,
                                 u"Номер поля строки отчета (поля разделены \";\") со штрихкодом.",
                                 &DriverSettings::barcode_field, 1, 10));
    v.push_back(IntegerParameter("QuantityField", u"Поле количества", Page::Batch,
                                 u"Номер поля строки отчета с количеством.", &DriverSettings::quantity_field, 1, 10));
    return v;
  }();
  return specs;
}

const ParameterSpec* FindSpec(std::u16string_view name) {
  const std::u16string_view n = common::TrimView(name);
  for (const ParameterSpec& spec : Specs())
    if (common::EqualsNoCase(common::ToU16(spec.name), n)) return &spec;
  return nullptr;
}

std::u16string ValueText(const ParameterValue& value) {
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  if (const auto* b = std::get_if<bool>(&value)) return BoolText(*b);
  return NumberText(std::get<double>(value));
}

void AppendParameter(pugi::xml_node& group, const ParameterSpec& spec, const DriverSettings& defaults) {
  pugi::xml_node p = group.append_child("Parameter");
  p.append_attribute("Name") = spec.name;
  SetAttribute(p, "Caption", spec.caption);
  p.append_attribute("TypeValue") = spec.type;
  SetAttribute(p, "DefaultValue", spec.show(defaults));
  if (!spec.description.empty()) SetAttribute(p, "Description", spec.description);
  if (spec.choices.empty()) return;
  pugi::xml_node list = p.append_child("ChoiceList");
  for (const Choice& c : spec.choices) {
    pugi::xml_node item = list.append_child("Item");
    SetAttribute(item, "Value", c.value);
    item.text().set(common::ToUtf8(c.presentation).c_str());
  }
}

}  // namespace

std::optional<std::u16string> SetParameter(DriverSettings& settings, std::u16string_view name,
                                           const ParameterValue& value) {
  const ParameterSpec* spec = FindSpec(name);
  if (!spec) return std::nullopt;
  DriverSettings changed = settings;
  if (auto refusal = spec->apply(changed, ValueText(value))) return refusal;
  settings = std::move(changed);
  return std::nullopt;
}

std::optional<std::u16string> ValidateSettings(const DriverSettings& settings) {
  if (settings.kind == TerminalKind::Batch && settings.barcode_field == settings.quantity_field)
    return std::u16string(u"Поле штрихкода и поле количества должны быть разными (сейчас оба ") +
           IntText(settings.barcode_field) + u").";
  return std::nullopt;
}

std::u16string SettingsXml() {
  const DriverSettings defaults;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Settings");
  const auto page = [&root](std::u16string_view caption, std::u16string_view group_caption) {
    pugi::xml_node p = root.append_child("Page");
    SetAttribute(p, "Caption", caption);
    pugi::xml_node g = p.append_child("Group");
    SetAttribute(g, "Caption", group_caption);
    return g;
  };
  pugi::xml_node common_group = page(u"Терминал", u"Вид терминала");
  pugi::xml_node windows_group = page(u"Терминал с Windows", u"Обмен через сервер обмена");
  pugi::xml_node batch_group = page(u"Пакетный терминал", u"Параметры порта и отчета");
  for (const ParameterSpec& spec : Specs()) {
    pugi::xml_node& group = spec.page == Page::Both ? common_group : spec.page == Page::Windows ? windows_group : batch_group;
    AppendParameter(group, spec, defaults);
  }
  return WriteXml(root);
}

SettingsRead ReadConnectionParameters(std::u16string_view xml) {
  SettingsRead read;
  DriverSettings settings;
  if (common::TrimView(xml).empty()) {
    read.settings = settings;
    return read;
  }
  pugi::xml_document doc;
  if (auto refusal = ParseXml(xml, doc)) {
    read.error = u"Параметры подключения: " + *refusal;
    return read;
  }
  const pugi::xml_node root = doc.document_element();
  if (!SameAsciiName(root.name(), "Parameters")) {
    read.error = u"Параметры подключения: ожидается элемент Parameters, а не " + common::FromUtf8(root.name()) + u".";
    return read;
  }
  std::size_t index = 0;
  for (const pugi::xml_node p : root.children()) {
    if (p.type() != pugi::node_element) continue;
    ++index;
    if (!SameAsciiName(p.name(), "Parameter")) continue;
    const auto name = AttributeAnyOf(p, {"Name"});
    const auto value = AttributeAnyOf(p, {"Value"});
    if (!name || !value) {
      read.error = u"Параметры подключения: у параметра номер " + IntText(static_cast<std::int32_t>(index)) +
                   u" нет атрибута " + (name ? u"Value" : u"Name") + u".";
      return read;
    }
    if (auto refusal = SetParameter(settings, *name, *value)) {
      read.error = u"Параметры подключения: " + *refusal;
      return read;
    }
  }
  if (auto refusal = ValidateSettings(settings)) {
    read.error = u"Параметры подключения: " + *refusal;
    return read;
  }
  read.settings = settings;
  return read;
}

std::vector<std::u16string> ParameterNames() {
  std::vector<std::u16string> names;
  for (const ParameterSpec& spec : Specs()) names.push_back(common::ToU16(spec.name));
  return names;
}

}  // namespace terminals::driver
