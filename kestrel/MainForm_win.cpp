#include "kestrel/MainForm_win.h"

#include "common/files.h"
#include "common/win32/window_text.h"
#include "kestrel/DocumentPicker_win.h"
#include "kestrel/Failure.h"
#include "kestrel/LaunchSettings.h"
#include "kestrel/MainForm.h"
#include "kestrel/conversion/AdoDatabase_win.h"

namespace kestrel {

using common::win32::ControlKind;
using common::win32::FromWide;
using common::win32::ToWide;

namespace {
constexpr COLORREF kCream = RGB(255, 251, 240);
}

namespace {

// SQLite files are opened with SQLite, the SQL Server Compact files of Windows terminals through ADO.
std::unique_ptr<conversion::Database> OpenDatabase(const std::filesystem::path& file, const std::u16string& password) {
  return conversion::OpenTerminalDatabase(file, password, [](const std::filesystem::path& f, const std::u16string& p) {
    return conversion::OpenAdoDatabase(f, p);
  });
}

}  // namespace

TFMain::TFMain(const std::filesystem::path& executable, Log& log, const Clock& clock, const CommandLine& command_line)
    : form_({.class_name = L"TFMain",
             .caption = L"Kestrel",
             .client_width = 629,
             .client_height = 535,
             .frame = common::win32::FormFrame::FixedDialog,
             .on_taskbar = true}),
      ui_(form_.hwnd()),
      env_({.ui = &ui_,
            .clock = &clock,
            .log = &log,
            .files = &files_,
            .remote_api = &rapi_,
            .link_waits = &waits_,
            .open_database = OpenDatabase,
            .window = this,
            .locks = &locks_}),
      operations_(WindowsDocumentPickerPorts(form_.hwnd())) {
  CreateControls();
  form_.OnDestroy([] { PostQuitMessage(0); });
  form_.OnClick(L"ConvertInToSDF", [this] { ConvertInToSDFClick(env_, Inputs(), operations_); });
  form_.OnClick(L"Button1", [this] { Button1Click(env_, Inputs(), operations_); });
  form_.OnClick(L"Button6", [this] { Button6Click(env_, Inputs(), operations_); });
  form_.OnClick(L"Button7", [this] { Button7Click(env_, Inputs(), operations_); });
  FormCreate(executable, log, command_line);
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

void TFMain::FormCreate(const std::filesystem::path& executable, Log& log, const CommandLine& command_line) {
  // A run the component started keeps its starter's hold on the folder even when its job file
  // turns out bad: the operator's steps in the window then work under that hold.
  params_.lock_held = command_line.job_file && !command_line.manual;
  // The folder of the job is known even when its file turns out bad: the steps by hand then work
  // on the exchange folder's files, never on bare names in whatever folder the host ran in.
  if (params_.lock_held)
    params_.program_folder = common::FromPath(executable.parent_path()) +
                             static_cast<char16_t>(std::filesystem::path::preferred_separator);
  try {
    for (const std::u16string& word : command_line.unknown) log.WriteLog(u"Неизвестный параметр запуска: " + word);
    // The operator's own start reads no job file, whatever else the line says.
    const LaunchSettings settings = ReadLaunchSettings(
        files_, executable, log, command_line.manual ? std::nullopt : command_line.job_file);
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
    if (command_line.manual) {
      log.WriteLog(u"Запуск оператором: задание из config.ini не выполняется");
      return;
    }
    outcome_ = RunStartupJob(env_, Inputs(), operations_);
  } catch (...) {
    // The window then appears, so the run never lingers without one.
    const std::u16string error = CurrentExceptionText();
    ui_.Error(error);
    outcome_ = CloseFailedJob(env_, error);
  }
}

int TFMain::Run() {
  if (end_requested_) return common::ExitCodeOf(outcome_);
  form_.Show();
  loop_running_ = true;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form_.hwnd() && IsDialogMessageW(form_.hwnd(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  loop_running_ = false;
  return common::ExitCodeOf(outcome_);
}

JobInputs TFMain::Inputs() const {
  JobInputs inputs;
  inputs.params = params_;
  inputs.boxes = {form_.Checked(L"clearChB"), form_.Checked(L"nomChB"), form_.Checked(L"kontrChB"),
                  form_.Checked(L"whChB"),    form_.Checked(L"userchb"), form_.Checked(L"docsChB")};
  inputs.device_folder = FromWide(form_.Text(L"Edit2"));
  inputs.database_password = password_;
  return inputs;
}

void TFMain::AppendMemo2(const std::u16string& line) { form_.AppendLine(L"Memo2", ToWide(line)); }

void TFMain::RequestEnd() {
  end_requested_ = true;
  if (loop_running_) PostQuitMessage(0);
}

}  // namespace kestrel
