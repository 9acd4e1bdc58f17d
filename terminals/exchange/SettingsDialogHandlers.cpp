#include "terminals/exchange/SettingsDialogHandlers.h"

#include <algorithm>

#include "common/files.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/DriverSettings.h"

namespace terminals {

common::IniFile OpenDialogSettingsFile(std::u16string_view host_folder) {
  const std::u16string file = ConfigFileIn(host_folder);
  const auto path = common::ToPath(file);
  if (!common::FileExists(path) && !common::AppendToFile(path, ""))
    throw Error(u"Не удалось создать файл настроек " + file);
  return common::IniFile(path);
}

ApplyVerdict VerdictOn(const ApplyOutcome& outcome) {
  switch (outcome.kind) {
    case ApplyOutcome::Saved: return {std::nullopt, true};
    case ApplyOutcome::WrongFieldNumbers: return {DialogBox{DialogBoxKind::Plain, outcome.message}, true};
    case ApplyOutcome::ConversionFailed:
    case ApplyOutcome::WriteFailed: break;
  }
  return {DialogBox{DialogBoxKind::Error, outcome.message}, false};
}

ApplyVerdict ApplyFromDialog(const SettingsDialogValues& values, std::u16string_view host_folder,
                             const NumberFormat& f) {
  try {
    common::IniFile ini = OpenDialogSettingsFile(host_folder);
    return VerdictOn(ApplySettings(values, ini, f));
  } catch (const Error& e) {
    return {DialogBox{DialogBoxKind::Error, e.Text()}, false};
  }
}

DialogBox ConnectionTestBox(CommControlFactory& factory, int combo1, int combo2) {
  try {
    return {DialogBoxKind::Plain, TestConnection(factory, combo1, combo2)};
  } catch (const Error& e) {
    return {DialogBoxKind::Error, e.Text()};
  }
}

FieldCountChange OnFieldCountText(const std::u16string& edit1_text) {
  FieldCountChange change;
  change.rows = GridRowsForFieldCount(edit1_text);
  if (common::ParseWholeNumber(edit1_text).value_or(0) == 4) change.fourth_caption = FieldCaptions()[3];
  return change;
}

std::vector<GridRow> PlanGridRows(int made, int wanted) {
  std::vector<GridRow> rows;
  for (int r = 0; r < std::max(made, wanted); ++r) rows.push_back(r < wanted ? GridRow{true, false} : GridRow{false, true});
  return rows;
}

}  // namespace terminals
