#include "terminals/exchange/HostedCommControl_win.h"

#include <windows.h>
#include <objbase.h>

#include <deque>
#include <optional>
#include <utility>

#include "common/win32/kernel_handle.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/CommControlFailures.h"
#include "terminals/exchange/CommControl_win.h"
#include "terminals/exchange/ControlLink.h"

namespace terminals {
namespace {

using common::win32::KernelHandle;
using control_link::Message;
using control_link::MessageType;

constexpr wchar_t kWindowClass[] = L"TerminalsControlLink";
constexpr UINT kEventsArrived = WM_APP + 1;
constexpr UINT_PTR kWatchTimer = 1;
constexpr DWORD kStartLimitMs = 30000;
constexpr DWORD kEndLimitMs = 5000;

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

class Lock {
 public:
  explicit Lock(SRWLOCK& l) : l_(l) { AcquireSRWLockExclusive(&l_); }
  ~Lock() { ReleaseSRWLockExclusive(&l_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SRWLOCK& l_;
};

std::optional<std::u16string> FindHelper(const std::vector<std::u16string>& folders) {
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    const std::u16string path = folder + kControlHostProgram;
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str()));
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  }
  return std::nullopt;
}

// One helper process and the pipes to it. Calls come from the component's thread; a thread of
// its own reads what the helper sends.
class HelperLink final : public control_link::Channel {
 public:
  explicit HelperLink(CommEvents* events) : events_(events) {
    InitializeSRWLock(&lock_);
    reply_ready_ = KernelHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    helper_ready_ = KernelHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }

  ~HelperLink() override {
    events_ = nullptr;
    to_helper_.Reset();  // the helper sees the end of its input, lets the control go and ends
    if (process_ && WaitForSingleObject(process_.Get(), kEndLimitMs) == WAIT_TIMEOUT) {
      TerminateProcess(process_.Get(), 1);
      WaitForSingleObject(process_.Get(), kEndLimitMs);
    }
    child_ends_[0].Reset();
    child_ends_[1].Reset();
    // With the helper gone no one holds the other end of its pipe, so the reader has ended or ends.
    // A helper the system cannot end at once (stuck in the port's driver) still holds it: the
    // reader's read is then cancelled. The thread uses this object, so it is waited for in the end.
    if (reader_ && WaitForSingleObject(reader_.Get(), kEndLimitMs) == WAIT_TIMEOUT) {
      CancelSynchronousIo(reader_.Get());
      WaitForSingleObject(reader_.Get(), INFINITE);
    }
    if (window_) {
      KillTimer(window_, kWatchTimer);
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
      // A class stays registered when its module unloads; a later load elsewhere must find none.
      UnregisterClassW(kWindowClass, ThisModule());
    }
  }

  // Starts the helper and waits until it has taken its ends of the link. On a failure the
  // destructor puts away what was begun.
  void Start(const std::u16string& program) {
    CreateWindowForEvents();
    StartHelper(program);
  }

  Message Call(const Message& request) override {
    {
      Lock hold(lock_);
      if (loss_) throw LinkLost(*loss_);
      reply_.reset();
      in_call_ = true;
    }
    const std::string frame = control_link::Encode(request);
    DWORD written = 0;
    if (!WriteFile(to_helper_.Get(), frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) ||
        written != frame.size())
      Lose(LinkLoss::Ended);
    const ULONGLONG started = GetTickCount64();
    for (;;) {
      {
        Lock hold(lock_);
        if (reply_) {
          in_call_ = false;
          return *std::exchange(reply_, std::nullopt);
        }
        if (loss_) {
          in_call_ = false;
          throw LinkLost(*loss_);
        }
      }
      if (GetTickCount64() - started > static_cast<ULONGLONG>(control_link::kCallLimitMs)) {
        Lose(LinkLoss::Silent);
        continue;
      }
      WaitForSingleObject(reply_ready_.Get(), 200);
    }
  }

 private:
  void CreateWindowForEvents() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HelperLink::WindowProc;
    wc.hInstance = ThisModule();
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);  // fails harmlessly when an earlier instance registered it
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!window_) throw ControlHostNotStarted(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError())));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  void StartHelper(const std::u16string& program) {
    // Neither pipe is inheritable: the helper copies its two ends out of this process, so that no
    // other program the host starts meanwhile inherits them and keeps the link from ending.
    HANDLE to_read = nullptr, to_write = nullptr, from_read = nullptr, from_write = nullptr;
    if (!CreatePipe(&to_read, &to_write, nullptr, 0)) throw ControlHostNotStarted(LastError());
    child_ends_[0] = KernelHandle(to_read);
    to_helper_ = KernelHandle(to_write);
    if (!CreatePipe(&from_read, &from_write, nullptr, 0)) throw ControlHostNotStarted(LastError());
    from_helper_ = KernelHandle(from_read);
    child_ends_[1] = KernelHandle(from_write);

    const std::wstring path = common::win32::ToWide(program);
    std::wstring line = L"\"" + path + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" " +
                        std::to_wstring(reinterpret_cast<std::uintptr_t>(to_read)) + L" " +
                        std::to_wstring(reinterpret_cast<std::uintptr_t>(from_write));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_FORCEOFFFEEDBACK;  // no busy cursor over the host for a window that never comes
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      throw ControlHostNotStarted(LastError());
    process_ = KernelHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    last_heard_ = GetTickCount64();
    reader_ = KernelHandle(CreateThread(nullptr, 0, &HelperLink::ReaderMain, this, 0, nullptr));
    if (!reader_) {
      TerminateProcess(process_.Get(), 1);
      throw ControlHostNotStarted(LastError());
    }
    const HANDLE waits[] = {helper_ready_.Get(), process_.Get()};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStartLimitMs);
    if (woke != WAIT_OBJECT_0) {
      DWORD code = 0;
      if (woke == WAIT_TIMEOUT) TerminateProcess(process_.Get(), 1);
      else GetExitCodeProcess(process_.Get(), &code);
      throw ControlHostNotStarted(woke == WAIT_TIMEOUT ? static_cast<std::uint32_t>(HRESULT_FROM_WIN32(WAIT_TIMEOUT))
                                                       : code);
    }
    // The helper holds its own copies now; with ours gone, its end is the end of the link.
    child_ends_[0].Reset();
    child_ends_[1].Reset();
    SetTimer(window_, kWatchTimer, static_cast<UINT>(control_link::kAliveIntervalMs), nullptr);
  }

  static std::uint32_t LastError() { return static_cast<std::uint32_t>(HRESULT_FROM_WIN32(GetLastError())); }

  static DWORD WINAPI ReaderMain(LPVOID self) {
    static_cast<HelperLink*>(self)->Read();
    return 0;
  }

  void Read() {
    control_link::FrameReader frames;
    char buffer[4096];
    DWORD got = 0;
    try {
      while (ReadFile(from_helper_.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        frames.Append(std::string_view(buffer, got));
        while (auto m = frames.Next()) Take(std::move(*m));
      }
    } catch (const Error&) {
      Lose(LinkLoss::Garbled);
      return;
    }
    Lose(LinkLoss::Ended);
  }

  void Take(Message m) {
    Lock hold(lock_);
    last_heard_ = GetTickCount64();
    switch (m.type) {
      case MessageType::Ready: SetEvent(helper_ready_.Get()); break;
      case MessageType::Result:
      case MessageType::Failure:
        reply_ = std::move(m);
        SetEvent(reply_ready_.Get());
        break;
      case MessageType::Progress:
      case MessageType::Status:
        arrived_.push_back(std::move(m));
        PostMessageW(window_, kEventsArrived, 0, 0);
        break;
      default: break;  // Alive: heard above
    }
  }

  // The link is over: the helper is stopped if it still runs, a call waiting is woken, and the
  // component hears of it after the events that came before.
  void Lose(LinkLoss why) {
    Lock hold(lock_);
    if (loss_) return;
    loss_ = why;
    if (why != LinkLoss::Ended && process_) TerminateProcess(process_.Get(), 1);
    loss_pending_ = true;
    SetEvent(reply_ready_.Get());
    PostMessageW(window_, kEventsArrived, 0, 0);
  }

  void Watch() {
    bool silent = false;
    {
      Lock hold(lock_);
      silent = !loss_ && !in_call_ &&
               GetTickCount64() - last_heard_ > static_cast<ULONGLONG>(control_link::kSilenceLimitMs);
    }
    if (silent) Lose(LinkLoss::Silent);
  }

  // On the component's thread, while it processes messages.
  void DeliverArrived() {
    std::deque<Message> events;
    std::optional<LinkLoss> loss;
    {
      Lock hold(lock_);
      events.swap(arrived_);
      if (loss_pending_) loss = loss_;
      loss_pending_ = false;
    }
    for (const Message& m : events) {
      if (!events_) return;
      try {
        control_link::Deliver(m, *events_);
      } catch (...) {
        // A failure of the component's handler (its log) must not end the delivery of the others.
      }
    }
    if (loss && events_) events_->OnLinkLost(LinkLost(*loss));
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<HelperLink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kEventsArrived) {
      self->DeliverArrived();
      return 0;
    }
    if (self && message == WM_TIMER && wparam == kWatchTimer) {
      self->Watch();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  CommEvents* events_;
  HWND window_ = nullptr;
  KernelHandle process_, reader_, to_helper_, from_helper_, child_ends_[2];
  KernelHandle reply_ready_, helper_ready_;
  SRWLOCK lock_;
  // Under lock_:
  std::optional<Message> reply_;
  std::deque<Message> arrived_;
  std::optional<LinkLoss> loss_;
  bool loss_pending_ = false;
  bool in_call_ = false;
  ULONGLONG last_heard_ = 0;
};

class HostedOseCommCtl final : public control_link::RemoteControl {
 public:
  explicit HostedOseCommCtl(std::unique_ptr<HelperLink> link)
      : control_link::RemoteControl(*link), link_(std::move(link)) {}

 private:
  std::unique_ptr<HelperLink> link_;
};

}  // namespace

bool OseCommCtlRegisteredFor32Bit() {
  wchar_t clsid[64] = {};
  StringFromGUID2(CLSID_OseCommCtl, clsid, 64);
  const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

std::unique_ptr<CommControl> CreateHostedOseCommCtl(CommEvents* events, const std::vector<std::u16string>& folders) {
  const auto program = FindHelper(folders);
  if (!program) {
    std::u16string looked_in;
    for (const auto& f : folders)
      if (!f.empty()) looked_in += (looked_in.empty() ? u"" : u", ") + f;
    throw ControlHostMissing(looked_in);
  }
  auto link = std::make_unique<HelperLink>(events);
  link->Start(*program);
  control_link::AnswerOf(link->Call(control_link::CreateRequest(events != nullptr)));
  return std::make_unique<HostedOseCommCtl>(std::move(link));
}

}  // namespace terminals
