// ControlHost32.exe: hosts the batch terminal's 32-bit communication control for a 64-bit
// component. The component starts it with its own process id and the values of two pipe handles
// in its process; this program copies those ends, creates the control on request, runs each
// request on it in its one thread and sends back the replies and the control's events. It ends
// when the component closes its end of the link, or when the component is gone.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <string>

#include "common/win32/kernel_handle.h"
#include "common/win32/system_library.h"
#include "terminals/exchange/CommControl_win.h"
#include "terminals/exchange/ControlLink.h"

namespace {

using common::win32::KernelHandle;
using terminals::control_link::Message;
using terminals::control_link::MessageType;

constexpr wchar_t kWindowClass[] = L"ControlHost32";
constexpr UINT kRequestArrived = WM_APP + 1;  // lParam: a Message to be deleted by the receiver
constexpr UINT kInputEnded = WM_APP + 2;
constexpr UINT_PTR kAliveTimer = 1;
// After its input ended the program lets the control go; if the control keeps it, it ends anyway.
constexpr DWORD kLastWordsMs = 10000;

struct Link {
  KernelHandle in, out;
  HWND window = nullptr;
  bool broken = false;

  void Send(const Message& m) {
    if (broken) return;
    const std::string frame = terminals::control_link::Encode(m);
    DWORD written = 0;
    if (!WriteFile(out.Get(), frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) ||
        written != frame.size()) {
      broken = true;  // the component is gone
      PostMessageW(window, kInputEnded, 0, 0);
    }
  }
};

Link g_link;

class InProcessControls final : public terminals::CommControlFactory {
 public:
  std::unique_ptr<terminals::CommControl> CreateControl(terminals::CommEvents* events) override {
    return terminals::CreateOseCommCtl(events);
  }
};

DWORD WINAPI ReadRequests(LPVOID) {
  terminals::control_link::FrameReader frames;
  char buffer[4096];
  DWORD got = 0;
  try {
    while (ReadFile(g_link.in.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      frames.Append(std::string_view(buffer, got));
      while (auto m = frames.Next()) {
        auto request = std::make_unique<Message>(std::move(*m));
        if (PostMessageW(g_link.window, kRequestArrived, 0, reinterpret_cast<LPARAM>(request.get()))) request.release();
      }
    }
  } catch (...) {
    // Not the component's bytes, or no memory for them: the link is over.
  }
  PostMessageW(g_link.window, kInputEnded, 0, 0);
  Sleep(kLastWordsMs);
  ExitProcess(3);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* server = reinterpret_cast<terminals::control_link::ControlServer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case kRequestArrived: {
      std::unique_ptr<Message> request(reinterpret_cast<Message*>(lparam));
      if (server) server->Handle(*request);
      return 0;
    }
    case kInputEnded: PostQuitMessage(0); return 0;
    case WM_TIMER:
      if (wparam == kAliveTimer) {
        g_link.Send({MessageType::Alive, {}, {}});
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The component's pipe end `value` copied into this process.
KernelHandle CopiedEnd(HANDLE component, const wchar_t* value) {
  const auto raw = static_cast<std::uintptr_t>(std::wcstoull(value, nullptr, 10));
  HANDLE mine = nullptr;
  if (!DuplicateHandle(component, reinterpret_cast<HANDLE>(raw), GetCurrentProcess(), &mine, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return {};
  return KernelHandle(mine);
}

}  // namespace

// The program's entry (set at link time): libraries are searched for in the system folder only,
// before the runtime starts and loads anything; then the runtime's own entry runs wWinMain.
extern "C" int WinMainCRTStartup();  // the -municode runtime's entry, which runs wWinMain
extern "C" __attribute__((force_align_arg_pointer)) int ControlHostEntry() {
  common::win32::SearchLibrariesInSystemFolderOnly();
  return WinMainCRTStartup();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  {
    int argc = 0;
    const auto free_local = [](LPWSTR* p) { LocalFree(p); };
    const std::unique_ptr<LPWSTR, decltype(free_local)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), free_local);
    if (!argv || argc != 4) return 2;
    const LPWSTR* args = argv.get();
    const auto component_id = static_cast<DWORD>(std::wcstoul(args[1], nullptr, 10));
    const KernelHandle component(OpenProcess(PROCESS_DUP_HANDLE, FALSE, component_id));
    if (!component) return 2;
    g_link.in = CopiedEnd(component.Get(), args[2]);
    g_link.out = CopiedEnd(component.Get(), args[3]);
  }
  if (!g_link.in || !g_link.out) return 2;

  if (FAILED(OleInitialize(nullptr))) return 2;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  g_link.window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!g_link.window) return 2;
  int exit_code = 0;
  {
    InProcessControls controls;
    terminals::control_link::ControlServer server(controls, [](const Message& m) { g_link.Send(m); });
    SetWindowLongPtrW(g_link.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&server));
    SetTimer(g_link.window, kAliveTimer, static_cast<UINT>(terminals::control_link::kAliveIntervalMs), nullptr);
    g_link.Send({MessageType::Ready, {}, {}});
    const KernelHandle reader(CreateThread(nullptr, 0, &ReadRequests, nullptr, 0, nullptr));
    if (!reader) return 2;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    exit_code = static_cast<int>(msg.wParam);
    SetWindowLongPtrW(g_link.window, GWLP_USERDATA, 0);
  }  // the control goes here, before OLE does
  DestroyWindow(g_link.window);
  OleUninitialize();
  return exit_code;
}
