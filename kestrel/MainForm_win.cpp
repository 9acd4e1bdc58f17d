#include "kestrel/MainForm_win.h"

#include "common/win32/window_text.h"
#include "kestrel/DocumentPicker_win.h"
#include "kestrel/Failure.h"
#include "kestrel/LaunchSettings.h"
#include "kestrel/MainForm.h"

namespace kestrel {

using common::win32::ControlKind;
using common::win32::FromWide;
using common::win32::ToWide;

namespace {
constexpr COLORREF kCream = RGB(255, 251, 240);
}

TFMain::TFMain(const std::filesystem::path& executable)
    : form_({.class_name = L"TFMain",
             .caption = L"Kestrel",
             .client_width = 629,
             .client_height = 535,
             .frame = common::win32::FormFrame::FixedDialog,
             .on_taskbar = true}),
      ui_(form_.hwnd()),
      operations_(WindowsDocumentPickerPorts(form_.hwnd())) {
  CreateControls();
  form_.OnDestroy([] { PostQuitMessage(0); });
  form_.OnClick(L"ConvertInToSDF", [this] { ConvertInToSDFClick(*this, operations_); });
  form_.OnClick(L"Button1", [this] { Button1Click(*this, operations_); });
  form_.OnClick(L"Button6", [this] { Button6Click(*this, operations_); });
  form_.OnClick(L"Button7", [this] { Button7Click(*this, operations_); });
  FormCreate(executable);
}

void TFMain::CreateControls() {
  auto& f = form_;
  f.Add({ControlKind::CheckBox, L"clearChB", L"Очищать прошлые данные", {12, 10, 170, 17}});
  f.Add({ControlKind::GroupBox, L"GroupBox2", L"Выгружать:", {1, 31, 184, 111}});
  f.SetBackground(L"GroupBox2", kCream);
  f.Add({ControlKind::CheckBox, L"nomChB", L"Номенклатура", {11, 17, 97, 17}, L"GroupBox2"});
  f.Add({ControlKind::CheckBox, L"kontrChB", L"Контрагенты", {11, 40, 97, 17}, L"GroupBox2"});
  f.Add({ControlKind::CheckBox, L"whChB", L"Склады", {11, 63, 97, 17}, L"GroupBox2"});
  f.Add({ControlKind::CheckBox, L"userchb", L"Пользователи", {84, 63, 97, 17}, L"GroupBox2"});
  f.Add({ControlKind::CheckBox, L"docsChB", L"Документы", {11, 86, 97, 17}, L"GroupBox2"});
  f.Add({ControlKind::Label, L"Label3", L"Путь на ТСД:", {207, 11, 0, 0}});
  f.Add({ControlKind::Edit, L"Edit2", L"", {280, 8, 342, 21}});
  f.Add({ControlKind::Button, L"ConvertInToSDF", L"Конвертировать в БД", {12, 148, 153, 25}});
  f.Add({ControlKind::Button, L"Button1", L"Выгрузить в ТСД", {12, 179, 153, 25}});
  f.SetToolTip(L"Button1", L"Передать файл dbtsd_v2.2.sdf");
  f.Add({ControlKind::Button, L"Button6", L"Загрузить из ТСД", {12, 210, 153, 25}});
  f.Add({ControlKind::Button, L"Button7", L"Преобразовать документы", {12, 241, 153, 25}});
  f.Add({ControlKind::Memo, L"Memo2", L"", {0, 284, 630, 251}});

  // Never shown: the conversion's line buffer and the table viewer.
  f.Add({ControlKind::Memo, L"Memo1", L"", {192, 40, 185, 89}, L"", false});
  f.Add({ControlKind::Grid, L"DBGrid1", L"", {192, 40, 430, 196}, L"", false});
  f.Add({ControlKind::RadioButton, L"RadioButton1", L"nm", {192, 245, 50, 17}, L"", false});
  f.Add({ControlKind::RadioButton, L"RadioButton2", L"kntr", {246, 245, 50, 17}, L"", false});
  f.Add({ControlKind::RadioButton, L"RadioButton3", L"wrh", {300, 245, 50, 17}, L"", false});
  f.Add({ControlKind::RadioButton, L"RadioButton4", L"sdoc", {354, 245, 50, 17}, L"", false});
  f.SetChecked(L"RadioButton1", true);
  f.Add({ControlKind::Button, L"Button2", L"Показать", {430, 241, 90, 25}, L"", false});
  f.Add({ControlKind::Button, L"Button3", L"Отключиться", {530, 241, 90, 25}, L"", false});
}

void TFMain::FormCreate(const std::filesystem::path& executable) {
  try {
    const LaunchSettings settings = ReadLaunchSettings(executable);
    password_ = settings.database_password;
    if (!settings.config_found) return;
    params_ = settings.params;
    form_.SetText(L"Edit2", ToWide(params_.device_folder));
    const CheckBoxes& b = settings.boxes;
    form_.SetChecked(L"clearChB", b.clear);
    form_.SetChecked(L"nomChB", b.nom);
    form_.SetChecked(L"kontrChB", b.kontr);
    form_.SetChecked(L"whChB", b.wh);
    form_.SetChecked(L"userchb", b.user);
    form_.SetChecked(L"docsChB", b.docs);
    RunStartupJob(*this, operations_);
  } catch (...) {
    // The window then appears, so the run never lingers without one.
    ui_.Error(CurrentExceptionText());
  }
}

int TFMain::Run() {
  if (end_requested_) return 0;
  form_.Show();
  loop_running_ = true;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form_.hwnd() && IsDialogMessageW(form_.hwnd(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  loop_running_ = false;
  return 0;
}

CheckBoxes TFMain::Boxes() const {
  return {form_.Checked(L"clearChB"), form_.Checked(L"nomChB"), form_.Checked(L"kontrChB"),
          form_.Checked(L"whChB"),    form_.Checked(L"userchb"), form_.Checked(L"docsChB")};
}

std::u16string TFMain::DeviceFolderText() const { return FromWide(form_.Text(L"Edit2")); }

void TFMain::AppendMemo2(const std::u16string& line) { form_.AppendLine(L"Memo2", ToWide(line)); }

common::LocalDateTime TFMain::Now() const { return common::CurrentLocalTime(); }

void TFMain::RequestEnd() {
  end_requested_ = true;
  if (loop_running_) PostQuitMessage(0);
}

}  // namespace kestrel
