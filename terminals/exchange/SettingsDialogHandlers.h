#pragma once
// What the handlers of TForm2 decide, apart from the window: which settings file they work on,
// which box follows a click, whether "OK" may close after it, and which grid rows show.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini.h"
#include "terminals/exchange/NumberFormat.h"
#include "terminals/exchange/CommControl.h"
#include "terminals/exchange/SettingsDialog.h"

namespace terminals {

// The dialog works on config.ini in `host_folder`; an empty file of that name is made first when
// there is none. Throws Error when it cannot be made.
common::IniFile OpenDialogSettingsFile(std::u16string_view host_folder);

enum class DialogBoxKind { Plain, Error };
struct DialogBox {
  DialogBoxKind kind = DialogBoxKind::Plain;
  std::u16string text;
  bool operator==(const DialogBox&) const = default;
};

// "Применить": the box to show (none after a clean save) and whether "OK" closes after it. Wrong
// field numbers are a plain notice and let the dialog close; any other failure keeps it open.
struct ApplyVerdict {
  std::optional<DialogBox> box;
  bool may_close = false;
};
ApplyVerdict VerdictOn(const ApplyOutcome& outcome);
// Opens the file, applies the values and judges the outcome; a file that cannot be made is an
// error box.
ApplyVerdict ApplyFromDialog(const SettingsDialogValues& values, std::u16string_view host_folder,
                             const NumberFormat& f);

// "Проверка связи": the answer as a plain box; a failure of the control as an error box.
DialogBox ConnectionTestBox(CommControlFactory& factory, int combo1, int combo2);

// Edit1Change: the rows the grid gets and the caption of row 3; nothing where they stay.
struct FieldCountChange {
  std::optional<int> rows;
  std::optional<std::u16string> fourth_caption;
};
FieldCountChange OnFieldCountText(const std::u16string& edit1_text);

// The grid keeps every row it once made; those beyond the wanted count are hidden and lose their
// values. One entry per row made, `made` growing to `wanted` first.
struct GridRow {
  bool shown = false;
  bool cleared = false;
  bool operator==(const GridRow&) const = default;
};
std::vector<GridRow> PlanGridRows(int made, int wanted);

}  // namespace terminals
