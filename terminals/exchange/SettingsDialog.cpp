#include "terminals/exchange/SettingsDialog.h"

#include <algorithm>
#include <set>

#include "common/files.h"
#include "common/text.h"
#include "terminals/exchange/DriverSettings.h"
#include "terminals/exchange/Error.h"

namespace terminals {
namespace {

std::u16string Decimal(std::int64_t n) { return common::ToU16(std::to_string(n)); }

int PositionOf(const std::vector<std::u16string>& items, const std::u16string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

int PositionIn(const std::vector<std::u16string>& items, std::int64_t position) {
  return position >= 0 && position < static_cast<std::int64_t>(items.size()) ? static_cast<int>(position) : -1;
}

// A conversion of the applying stops the saving at its key.
struct ConversionFailure {
  std::u16string message;
};

std::u16string SelectedItem(const std::vector<std::u16string>& items, int selection) {
  if (selection < 0 || selection >= static_cast<int>(items.size()))
    throw ConversionFailure{u"Не выбрано значение из списка."};
  return items[static_cast<std::size_t>(selection)];
}

std::int32_t IntegerOf(const std::u16string& text) {
  if (const auto n = common::ParseWholeNumber(text)) return *n;
  throw ConversionFailure{u"\"" + text + u"\" не является правильным целым числом."};
}

double FloatOf(const std::u16string& text, const NumberFormat& f) {
  double v = 0;
  if (TryParseLocaleFloat(text, f, v)) return v;
  throw ConversionFailure{u"\"" + text + u"\" не является правильным числом с плавающей точкой."};
}

struct WriteFailure {};

class Writer {
 public:
  explicit Writer(common::IniFile& ini) : ini_(ini) {}
  void Text(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    if (!ini_.WriteString(section, key, value)) throw WriteFailure{};
  }
  void Integer(std::u16string_view section, std::u16string_view key, std::int32_t value) {
    if (!ini_.WriteInteger(section, key, value)) throw WriteFailure{};
  }

 private:
  common::IniFile& ini_;
};

}  // namespace

const std::vector<std::u16string>& PortItems() {
  static const std::vector<std::u16string> items = [] {
    std::vector<std::u16string> v;
    for (int k = 1; k <= 10; ++k) v.push_back(u"COM" + Decimal(k));
    return v;
  }();
  return items;
}
const std::vector<std::u16string>& BaudItems() {
  static const std::vector<std::u16string> items{u"9600", u"14400", u"19200", u"38400", u"57600", u"115200"};
  return items;
}
const std::vector<std::u16string>& ParityItems() {
  static const std::vector<std::u16string> items{u"Нет", u"Нечетность", u"Четность"};
  return items;
}
const std::vector<std::u16string>& DataBitsItems() {
  static const std::vector<std::u16string> items{u"8", u"7"};
  return items;
}
const std::vector<std::u16string>& StopBitsItems() {
  static const std::vector<std::u16string> items{u"1", u"1.5", u"2"};
  return items;
}
const std::vector<std::u16string>& TimeOutItems() {
  static const std::vector<std::u16string> items{u"1000", u"2000", u"3000", u"4000", u"5000"};
  return items;
}
const std::array<std::u16string, 4>& FieldCaptions() {
  static const std::array<std::u16string, 4> captions{u"Штрих-код", u"Наименование", u"Инф. поле 1 (Цена)",
                                                      u"Инф. поле 2"};
  return captions;
}

SettingsDialogValues ShowSettings(const common::IniFile& ini, const NumberFormat& f) {
  const DialogSettings s = ReadDialogSettings(ini, f);
  SettingsDialogValues v;
  v.edit3 = s.name;
  v.combo1 = PositionIn(PortItems(), static_cast<std::int64_t>(s.port_number) - 1);
  v.combo2 = PositionOf(BaudItems(), Decimal(s.baud_rate));
  v.combo4 = PositionOf(DataBitsItems(), Decimal(s.data_bits));
  v.combo3 = PositionIn(ParityItems(), s.parity);
  v.combo5 = PositionOf(StopBitsItems(), FormatGeneralDouble(s.stop_bits, f));
  v.combo6 = PositionOf(TimeOutItems(), FormatGeneralDouble(s.time_out, f));
  v.check1 = s.device_enabled == 0;
  const int n = s.fields_count;
  v.edit1 = Decimal(n);
  const int rows = std::max(n, 1);
  for (int r = 0; r < rows; ++r) {
    v.numbers.push_back(Decimal(ini.ReadInteger(u"FieldsParams", u"Field" + Decimal(r + 1), r + 1)));
    v.captions.push_back(r < 3 || (r == 3 && n == 4) ? FieldCaptions()[static_cast<std::size_t>(std::min(r, 3))]
                                                      : std::u16string());
  }
  v.edit2 = Decimal(s.field_shtrih_size);
  v.check2 = s.with_float == 1;
  return v;
}

bool FieldNumbersValid(const std::vector<std::int32_t>& numbers) {
  std::set<std::int32_t> allowed{1, 2, 3, 4};
  bool ok = true;
  for (std::int32_t v : numbers) {
    if (allowed.erase(v) == 0) ok = false;
  }
  return ok;
}

ApplyOutcome ApplySettings(const SettingsDialogValues& v, common::IniFile& ini, const NumberFormat& f) {
  Writer w(ini);
  ApplyOutcome outcome;
  try {
    w.Text(u"AddInName", u"Name", v.edit3);
    w.Integer(u"PortParams", u"PortNumber", static_cast<std::int32_t>(v.combo1 < 0 ? -1 : v.combo1) + 1);
    w.Integer(u"PortParams", u"BaudRate", IntegerOf(SelectedItem(BaudItems(), v.combo2)));
    w.Integer(u"PortParams", u"Parity", v.combo3);
    w.Integer(u"PortParams", u"DataBits", IntegerOf(SelectedItem(DataBitsItems(), v.combo4)));
    const double stop_bits = FloatOf(SelectedItem(StopBitsItems(), v.combo5), f);
    w.Text(u"PortParams", u"StopBits", FormatGeneralDouble(stop_bits, f));
    w.Integer(u"PortParams", u"TimeOut", IntegerOf(SelectedItem(TimeOutItems(), v.combo6)));
    w.Integer(u"PortParams", u"DeviceEnabled", v.check1 ? 0 : 1);
    w.Integer(u"FieldsParams", u"FieldsCount", IntegerOf(v.edit1));
    std::vector<std::int32_t> numbers;
    for (const auto& cell : v.numbers) numbers.push_back(IntegerOf(cell));
    if (FieldNumbersValid(numbers)) {
      for (std::size_t r = 0; r < numbers.size(); ++r)
        w.Integer(u"FieldsParams", u"Field" + Decimal(static_cast<std::int64_t>(r) + 1), numbers[r]);
    } else {
      outcome = {ApplyOutcome::WrongFieldNumbers, kWrongFieldNumbersText};
    }
    w.Integer(u"FieldShtrihSize", u"FieldShtrihSize", IntegerOf(v.edit2));
    w.Integer(u"WithFloat", u"WithFloat", v.check2 ? 1 : 0);
  } catch (const ConversionFailure& failure) {
    return {ApplyOutcome::ConversionFailed, failure.message};
  } catch (const WriteFailure&) {
    return {ApplyOutcome::WriteFailed, u"Не удалось записать настройки в файл " + common::FromPath(ini.Path())};
  }
  return outcome;
}

bool Edit1AcceptsKey(char16_t key) { return key == 8 || key == 13 || key == u'3' || key == u'4'; }
bool StringGrid1AcceptsKey(char16_t key) { return key >= u'1' && key <= u'4'; }

std::optional<int> GridRowsForFieldCount(const std::u16string& edit1_text) {
  const auto n = static_cast<std::uint8_t>(common::ParseWholeNumber(edit1_text).value_or(0));
  if (n == 0) return std::nullopt;
  return n;
}

std::int32_t NumberOnEntering(const std::u16string& text) { return common::ParseWholeNumber(text).value_or(0); }

std::u16string TextOnLeaving(const std::u16string& text, std::int32_t remembered) {
  return text.empty() ? Decimal(remembered) : text;
}

std::u16string TestConnection(CommControlFactory& factory, int combo1, int combo2) {
  std::int32_t baud = 0;
  try {
    baud = IntegerOf(SelectedItem(BaudItems(), combo2));
  } catch (const ConversionFailure& failure) {
    throw Error(failure.message);
  }
  return TestConnectionOn(factory, combo1 + 1, baud);
}

std::u16string TestConnectionOn(CommControlFactory& factory, std::int32_t port_number, std::int32_t baud_rate) {
  const auto control = factory.CreateControl(nullptr);
  control->ClearProtocolOptionsList();
  control->SetComport(static_cast<std::int16_t>(port_number));
  control->SetBaudrate(baud_rate);
  control->SetIrDADevice(1);
  control->StartProtocol(1, 10);
  const std::int16_t answer = control->AddGetTerminalTimeDate(1);
  control->StopProtocol();
  return answer != 0 ? kLinkUpText : kLinkDownText;
}

}  // namespace terminals
