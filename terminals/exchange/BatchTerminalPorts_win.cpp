#include "terminals/exchange/BatchTerminalPorts_win.h"

#include <windows.h>

#include "common/win32/window_messagebox.h"
#include "terminals/Registration.h"
#include "terminals/exchange/CommControl_win.h"
#include "terminals/exchange/ComponentEnvironment_win.h"
#include "terminals/exchange/MessageWait_win.h"
#include "terminals/exchange/SettingsDialog_win.h"

namespace terminals {
namespace {

HMODULE ThisComponent() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisComponent), &module);
  return module;
}

class WindowsBatchPorts final : public BatchTerminalPorts {
 public:
  std::unique_ptr<CommControl> CreateControl(CommEvents* events) override { return CreateOseCommCtl(events); }
  std::int64_t NowMs() override { return static_cast<std::int64_t>(GetTickCount64()); }
  void WaitForMessages(std::int64_t max_ms) override { WaitAndProcessMessages(max_ms); }
  void ShowProgressWindow() override {
    if (TForm1* form = Form1()) {
      form->SetProgress(0);
      form->Show();
    }
  }
  void HideProgressWindow() override {
    if (TForm1* form = Form1()) form->Hide();
    RepostPendingQuit();  // the member's wait is over
  }
  void SetProgress(std::int32_t percentage) override {
    if (TForm1* form = Form1()) form->SetProgress(percentage);
  }
  void ShowBox(Box kind, const std::u16string& text) override {
    common::win32::ShowMessageBox(GetActiveWindow(), ComponentTitle(), AsWideView(text),
                                  kind == Box::Error ? common::win32::BoxKind::Error : common::win32::BoxKind::Plain);
  }
  std::u16string DetermineComponentFolder() override { return FolderOfPath(LongModulePath(ThisComponent())); }
  void ShowSettingsDialog() override { ShowTForm2(*this); }

 private:
  static std::wstring_view AsWideView(const std::u16string& text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
  }
  // Boxes carry the component's name, as the host knows it.
  static std::wstring ComponentTitle() {
    const std::u16string name = ComponentNameFromPath(LongModulePath(ThisComponent()));
    return std::wstring(name.begin(), name.end());
  }
};

struct ComponentLink {
  WindowsBatchPorts ports;
  BatchTerminalLink link{ports};
};

// Made on first use and kept to the end of the process: at process end the control's own
// library may be gone already, so the link is not torn down then.
ComponentLink* Instance() {
  static ComponentLink* instance = new ComponentLink;
  return instance;
}

}  // namespace

BatchTerminalLink& ComponentBatchTerminal() { return Instance()->link; }
void ReleaseBatchTerminalControl() { Instance()->link.ReleaseControl(); }

}  // namespace terminals
