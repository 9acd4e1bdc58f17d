#include "testbed/host-emulator/HostEvents_win.h"

namespace host_emulator {
namespace {

constexpr wchar_t kClassName[] = L"AddInHostEvents";

}  // namespace

HostEvents::~HostEvents() {
  if (window_) DestroyWindow(window_);
}

bool HostEvents::Arm(UINT ms, std::vector<std::string> words) {
  if (!window_) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HostEvents::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // already registered by an earlier instance is fine
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window_) return false;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  const UINT_PTR id = ++last_id_;
  if (!SetTimer(window_, id, ms, nullptr)) return false;
  armed_[id] = std::move(words);
  return true;
}

std::vector<std::vector<std::string>> HostEvents::Pending() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& [id, words] : armed_) out.push_back(words);
  return out;
}

void HostEvents::Fire(UINT_PTR id) {
  KillTimer(window_, id);
  const auto it = armed_.find(id);
  if (it == armed_.end()) return;
  const std::vector<std::string> words = std::move(it->second);
  armed_.erase(it);
  run_(words);
}

LRESULT CALLBACK HostEvents::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    if (auto* self = reinterpret_cast<HostEvents*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->Fire(wparam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace host_emulator
