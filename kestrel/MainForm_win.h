#pragma once
// TFMain, the operator window. Creating it runs the start-up job (FormCreate) before the message
// loop; the window is shown only when that job did not end the program.
#include <windows.h>

#include <filesystem>

#include "common/exchange_result.h"
#include "common/win32/exchange_lock_win.h"
#include "common/win32/window_form.h"
#include "kestrel/Environment.h"
#include "kestrel/LaunchSettings.h"
#include "kestrel/LocalFiles.h"
#include "kestrel/Operations.h"
#include "kestrel/RemoteApi_win.h"
#include "kestrel/Ui_win.h"

namespace kestrel {

class TFMain final : public MainWindow {
 public:
  // `log` and `clock` serve the whole run; the window adds its dialogs, rapi.dll and the database.
  // The command line says whether a job runs (see ParseCommandLine).
  TFMain(const std::filesystem::path& executable, Log& log, const Clock& clock, const CommandLine& command_line);

  // Shows the window unless the end was requested, and runs the message loop until it is. The
  // exit code says how the start-up job ended (ExitCodeOf).
  int Run();

  void AppendMemo2(const std::u16string& line) override;
  void RequestEnd() override;

 private:
  void CreateControls();
  void FormCreate(const std::filesystem::path& executable, Log& log, const CommandLine& command_line);
  // What the controls hold now, for the operation a button starts.
  JobInputs Inputs() const;

  common::win32::Form form_;
  WindowsUi ui_;
  LocalFiles files_;
  RapiDll rapi_;
  KernelWaits waits_;
  common::win32::WindowsExchangeLocks locks_;
  Environment env_;
  ProgramOperations operations_;
  LaunchParameters params_;
  std::u16string password_ = kDefaultDatabasePassword;
  common::JobOutcome outcome_ = common::JobOutcome::kNoJob;
  bool end_requested_ = false;
  bool loop_running_ = false;
};

}  // namespace kestrel
