#include "terminals/LoadedComponent_win.h"

#include <shellapi.h>

#include "common/win32/codepage.h"
#include "common/win32/exchange_lock_win.h"
#include "common/win32/kernel_handle.h"
#include "common/win32/module_path.h"
#include "common/win32/registry_text.h"
#include "common/win32/window_messagebox.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/NumberFormat_win.h"
#include "terminals/ClassNames.h"
#include "terminals/ComponentMembers.h"
#include "terminals/driver/ComponentDeviceWork.h"
#include "terminals/driver/DeviceCheck_win.h"
#include "terminals/driver/DriverDescription.h"
#include "terminals/driver/DriverMembers.h"
#include "terminals/driver/TerminalSetupObserver.h"
#include "terminals/exchange/CommControlFailures.h"
#include "terminals/exchange/CommControl_win.h"
#include "terminals/exchange/ComponentPaths.h"
#include "terminals/exchange/DiskPorts.h"
#include "terminals/exchange/DocumentList_win.h"
#include "terminals/exchange/HostedCommControl_win.h"
#include "terminals/exchange/MessageWait_win.h"
#include "terminals/exchange/ProgressWindow_win.h"
#include "terminals/exchange/ReportReceiver.h"
#include "terminals/exchange/SettingsDialog_win.h"

namespace terminals {
namespace {

using common::win32::KernelHandle;

class WindowsProcesses final : public Processes {
 public:
  explicit WindowsProcesses(ProgressWindowSlot& progress) : progress_(progress) {}

  void Open(const std::u16string& program) override {
    KernelHandle opened;
    Execute(program, {}, opened);
  }

  Started Start(const std::u16string& program, const std::u16string& parameters) override {
    job_.Reset();
    const DWORD error = Execute(program, parameters, job_);
    if (error != ERROR_SUCCESS) return {false, 0, common::win32::SystemErrorText(error)};
    if (!job_) return {false, 0, u"система не дала дескриптор запущенного процесса"};
    return {true, static_cast<std::uint32_t>(GetProcessId(job_.Get())), {}};
  }

  Exit WaitForExit(std::chrono::milliseconds interval) override {
    if (!job_) return {true, kUnknownExitCode};
    const DWORD waited = WaitForSingleObject(job_.Get(), static_cast<DWORD>(interval.count()));
    if (waited == WAIT_TIMEOUT) return {false, 0};
    DWORD code = kUnknownExitCode;
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(job_.Get(), &code)) code = kUnknownExitCode;
    job_.Reset();
    return {true, static_cast<std::uint32_t>(code)};
  }

 private:
  // Through the shell's "open" verb, with no working directory: the program inherits the host's.
  // The started process goes into `process`; the system's error, or ERROR_SUCCESS.
  DWORD Execute(const std::u16string& program, const std::u16string& parameters, KernelHandle& process) {
    const std::wstring file = common::win32::ToWide(program);
    const std::wstring params = common::win32::ToWide(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    TForm1* form = progress_.Get();
    info.hwnd = form ? form->Handle() : nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
      const DWORD error = GetLastError();
      return error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error;
    }
    process = KernelHandle(info.hProcess);
    return ERROR_SUCCESS;
  }

  ProgressWindowSlot& progress_;
  KernelHandle job_;  // the process Start began, for WaitForExit
};

// Files on disk, with the time of writing as precise as the system keeps it (the standard
// library's is whole seconds here): a fetch tells its own out.tsd from an earlier one by it.
class WindowsFiles final : public DiskFiles {
 public:
  FileFacts Facts(const std::u16string& path) override {
    FileFacts facts = DiskFiles::Facts(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (facts.kind == FileFacts::File &&
        GetFileAttributesExW(common::win32::ToWide(path).c_str(), GetFileExInfoStandard, &data)) {
      facts.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                 data.ftLastWriteTime.dwLowDateTime);
    }
    return facts;
  }
};

// The device test's look at this computer: the exchange folder, the sync software, its services.
class WindowsTerminalSetup final : public driver::TerminalSetupObserver {
 public:
  driver::WindowsTerminalFacts Observe(const std::u16string& exchange_folder) override {
    return driver::ObserveWindowsTerminal(exchange_folder);
  }
};

class WindowsDialogs final : public Dialogs {
 public:
  WindowsDialogs(ProgressWindowSlot& progress, const Environment& env) : progress_(progress), env_(env) {}

  void ShowBox(Box kind, const std::u16string& text) override {
    // Boxes carry the component's name, as the host knows it.
    const std::u16string& title = env_.ComponentName();
    common::win32::ShowMessageBox(GetActiveWindow(), std::wstring(title.begin(), title.end()),
                                  {reinterpret_cast<const wchar_t*>(text.data()), text.size()},
                                  kind == Box::Error ? common::win32::BoxKind::Error : common::win32::BoxKind::Plain);
  }
  void ShowProgressWindow() override {
    if (TForm1* form = progress_.Get()) {
      form->SetProgress(0);
      form->Show();
    }
  }
  void HideProgressWindow() override {
    if (TForm1* form = progress_.Get()) form->Hide();
    wait_.RepostPendingQuit();  // the member's wait is over
  }
  void SetProgress(std::int32_t percentage) override {
    if (TForm1* form = progress_.Get()) form->SetProgress(percentage);
  }
  void WaitForMessages(std::int64_t max_ms) override { wait_.WaitAndProcessMessages(max_ms); }
  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override {
    TFViewDocuments view(entries);
    return view.ShowModal();
  }
  void ShowSettingsDialog() override { ShowTForm2(env_); }

 private:
  ProgressWindowSlot& progress_;
  MessageWait wait_;
  const Environment& env_;
};

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// The terminal's control is a 32-bit in-process control: a 32-bit build loads it; a 64-bit build
// loads a 64-bit one where one is registered, and otherwise reaches the 32-bit one, registered for
// 32-bit processes, through the helper that lies beside this module or, for a module that 1C
// unpacked elsewhere, where the installer put it beside the 64-bit twin.
class OseCommControls final : public CommControlFactory {
 public:
  void SetEnvironment(const Environment* env) { env_ = env; }
  std::unique_ptr<CommControl> CreateControl(CommEvents* events) override {
#if defined(_WIN64)
    try {
      return CreateOseCommCtl(events, true);
    } catch (const Error& e) {
      // Installed for neither kind of process: the error a 32-bit build gives.
      if (e.Kind() != ErrorKind::ControlMissing || !OseCommCtlRegisteredFor32Bit()) throw;
    }
    std::vector<std::u16string> folders{FolderOfPath(LongModulePath(ThisModule()))};
    // The installed folder holds the helper in the twin's subfolder x64.
    if (env_) {
      const std::u16string installed_twin = env_->Exchange().folder + u"x64\\";
      if (installed_twin != folders.front()) folders.push_back(installed_twin);
    }
    return CreateHostedOseCommCtl(events, folders);
#else
    return CreateOseCommCtl(events);
#endif
  }

 private:
  const Environment* env_ = nullptr;
};

}  // namespace

std::u16string LongModulePath(HMODULE module) {
  const auto path = common::win32::ModuleFileName(module);
  if (!path) return {};
  const auto long_path = common::win32::LongPathOf(*path);
  return common::win32::FromWide((long_path ? *long_path : *path).c_str());  // stops at the first NUL
}

std::optional<std::u16string> SystemLoadSteps::InstallerFolder() {
  // The installer is 32-bit and writes the 32-bit view; a 64-bit process reads the same value.
  const std::wstring key = common::win32::ToWide(kInstallerKey);
  const std::wstring name = common::win32::ToWide(kInstallerValue);
  const auto value = common::win32::ReadRegistryText(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), KEY_WOW64_32KEY);
  if (!value) return std::nullopt;
  return common::win32::FromWide(*value);
}

FileFacts SystemLoadSteps::Facts(const std::u16string& path) { return DiskFiles().Facts(path); }

LoadState DiscoverLoadState(HMODULE module) {
  LoadState load;
  load.component_folder = FolderOfPath(LongModulePath(module));
  load.host_folder = FolderOfPath(LongModulePath(nullptr));
  wchar_t temp[MAX_PATH + 1] = {};  // the system's answer is at most MAX_PATH + 1 with its NUL
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  load.temp_folder = n > 0 && n <= MAX_PATH ? WithoutTrailingBackslash(common::win32::FromWide(temp)) : std::u16string();
  load.numbers = ReadUserNumberFormat();
  load.codec = {&common::win32::EncodeAnsiCodePage, &common::win32::DecodeAnsiCodePage};
  return load;
}

// The ports are built before the environment that holds them; the dialogs learn the environment
// (its folders, its control factory) once it is there.
struct LoadedComponent::Parts {
  explicit Parts(LoadState load)
      : processes(progress),
        env(Environment::Ports{&files, &settings, &clock, &log, &processes, &dialogs, &host, &controls,
                               &terminal_setup, &locks},
            std::move(load)),
        dialogs(progress, env),
        driver_work(env) {
    controls.SetEnvironment(&env);
  }

  ProgressWindowSlot progress;
  WindowsFiles files;
  DiskSettings settings;
  SystemClock clock;
  DiskLogFile log;
  WindowsProcesses processes;
  HostRouter host;
  OseCommControls controls;
  WindowsTerminalSetup terminal_setup;
  common::win32::WindowsExchangeLocks locks;
  Environment env;
  WindowsDialogs dialogs;
  driver::ComponentDeviceWork driver_work;
};

LoadedComponent::LoadedComponent(LoadState load) : parts_(std::make_unique<Parts>(std::move(load))) {}
LoadedComponent::~LoadedComponent() = default;

Environment& LoadedComponent::Env() { return parts_->env; }
HostRouter& LoadedComponent::Host() { return parts_->host; }

// The driver tells of itself the product's version and the log it writes.
std::unique_ptr<MemberTable> LoadedComponent::Members(ObjectClass c, std::u16string_view base_name) {
  Environment& env = parts_->env;
  if (c == ObjectClass::Component) return std::make_unique<ComponentMembers>(env, std::u16string(base_name));
  return std::make_unique<driver::DriverMembers>(parts_->driver_work,
                                                 driver::DescriptionFacts{TERMINALS_VERSION, env.LogFilePath()},
                                                 env.Load().codec, parts_->host, DriverNameFor(base_name));
}

void LoadedComponent::ReleaseControl() { parts_->env.BatchTerminal().ReleaseControl(); }
bool LoadedComponent::DestroyProgressWindow() { return parts_->progress.Destroy(); }
void LoadedComponent::DetachProgressWindow() { parts_->progress.Detach(); }

}  // namespace terminals
