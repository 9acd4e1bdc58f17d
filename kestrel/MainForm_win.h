#pragma once
// TFMain, the operator window. Creating it runs the start-up job (FormCreate) before the message
// loop; the window is shown only when that job did not end the program.
#include <windows.h>

#include <filesystem>

#include "common/win32/window_form.h"
#include "kestrel/Environment.h"
#include "kestrel/Operations.h"
#include "kestrel/Ui_win.h"

namespace kestrel {

class TFMain final : public Environment {
 public:
  explicit TFMain(const std::filesystem::path& executable);

  // Shows the window unless the end was requested, and runs the message loop until it is.
  int Run();

  const LaunchParameters& Params() const override { return params_; }
  CheckBoxes Boxes() const override;
  std::u16string DeviceFolderText() const override;
  void AppendMemo2(const std::u16string& line) override;
  std::u16string DatabasePassword() const override { return password_; }
  common::LocalDateTime Now() const override;
  Ui& ui() override { return ui_; }
  void RequestEnd() override;

 private:
  void CreateControls();
  void FormCreate(const std::filesystem::path& executable);

  common::win32::Form form_;
  WindowsUi ui_;
  ProgramOperations operations_;
  LaunchParameters params_;
  std::u16string password_ = kDefaultDatabasePassword;
  bool end_requested_ = false;
  bool loop_running_ = false;
};

}  // namespace kestrel
