#pragma once
// The rules of the settings dialog TForm2: what it shows from config.ini, how it writes its values
// back, the input rules of its edits and its grid, and the connection test with the chosen port.
// The window itself only moves these values in and out of its controls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ini.h"
#include "terminals/exchange/NumberFormat.h"
#include "terminals/exchange/CommControl.h"

namespace terminals {

// The item lists of the combo boxes ComboBox1 .. ComboBox6.
const std::vector<std::u16string>& PortItems();      // "COM1" .. "COM10"
const std::vector<std::u16string>& BaudItems();      // "9600" .. "115200"
const std::vector<std::u16string>& ParityItems();    // "Нет", "Нечетность", "Четность"
const std::vector<std::u16string>& DataBitsItems();  // "8", "7"
const std::vector<std::u16string>& StopBitsItems();  // "1", "1.5", "2"
const std::vector<std::u16string>& TimeOutItems();   // "1000" .. "5000"

// Captions of column 0 of StringGrid1; the fourth shows only with four fields.
const std::array<std::u16string, 4>& FieldCaptions();

// The values of the dialog's controls. A selection is a list position, -1 for none.
struct SettingsDialogValues {
  std::u16string edit3;      // driver name
  int combo1 = -1;           // port
  int combo2 = -1;           // speed
  int combo3 = -1;           // parity
  int combo4 = -1;           // data bits
  int combo5 = -1;           // stop bits
  int combo6 = -1;           // time-out
  bool check1 = false;       // "Устройство включено"
  std::u16string edit1;      // number of fields
  std::u16string edit2;      // barcode length
  std::vector<std::u16string> captions;  // column 0, one per grid row
  std::vector<std::u16string> numbers;   // column 1, one per grid row
  bool check2 = false;       // fractional quantities
};

// FormShow: the values shown for the settings in this file.
SettingsDialogValues ShowSettings(const common::IniFile& ini, const NumberFormat& f);

// The outcome of "Применить": ok, or the first failure. A conversion failure stops the saving at
// its key (keys before it stay written); wrong field numbers only leave the Field keys unwritten.
struct ApplyOutcome {
  enum Kind { Saved, WrongFieldNumbers, ConversionFailed, WriteFailed } kind = Saved;
  std::u16string message;  // the text for the box; empty when saved
};
inline constexpr char16_t kWrongFieldNumbersText[] = u"Ошибка в номерах полей!";
ApplyOutcome ApplySettings(const SettingsDialogValues& v, common::IniFile& ini, const NumberFormat& f);

// The field numbers of the grid are valid: each in 1..4 and none twice.
bool FieldNumbersValid(const std::vector<std::int32_t>& numbers);

// Input rules.
bool Edit1AcceptsKey(char16_t key);        // Backspace, Enter, "3", "4"
bool StringGrid1AcceptsKey(char16_t key);  // "1" .. "4"
inline constexpr int kEdit1MaxLength = 1;
inline constexpr int kEdit2MaxLength = 2;
// Edit1Change: the new number of grid rows, or nothing when the text gives none.
std::optional<int> GridRowsForFieldCount(const std::u16string& edit1_text);
// Edit1Exit / Edit2Exit: the text to keep when the edit is left; `remembered` is its number on entry.
std::u16string TextOnLeaving(const std::u16string& text, std::int32_t remembered);
// Edit1Enter / Edit2Enter: the number remembered on entry (0 when the text is none).
std::int32_t NumberOnEntering(const std::u16string& text);

// Button1Click: the link test with the port and the speed chosen in the dialog; the message to show.
inline constexpr char16_t kLinkUpText[] = u"Связь установлена!";
inline constexpr char16_t kLinkDownText[] = u"Связь отсутствует!";
std::u16string TestConnection(CommControlFactory& factory, int combo1, int combo2);
// The same test with the port number (COM1 is 1) and the speed given as numbers.
std::u16string TestConnectionOn(CommControlFactory& factory, std::int32_t port_number, std::int32_t baud_rate);

}  // namespace terminals
