// Runs Kestrel.exe as an unattended exchange would and watches it: every window it shows is
// photographed (WINTEST_SCREENSHOTS names the folder), success boxes are answered with OK, and a
// main window left open after a failed job is photographed and closed. With an entry number, the
// document picker, once photographed, gets that entry (from 1) chosen and "Преобразовать" pressed.
//   kestrel-watch <Kestrel.exe> [timeout seconds] [document picker entry]
// Exit code 0 when Kestrel ended by itself with no main window, 1 otherwise.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tests/wine/lib/wintest.h"

namespace {

using namespace std::chrono_literals;

void Say(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
  bytes += '\n';
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// The caption as the window manager keeps it: no message is sent, so a window whose thread is
// busy (the progress window during a transfer) cannot hold the watch up.
std::wstring Caption(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

bool IsProgress(const std::wstring& cls, const std::wstring& title) {
  return cls == L"TFHelp" || title == L"Прогрес работы ТСД";
}

// What has been seen of one window: photographs are taken once it had time to paint.
struct Seen {
  std::chrono::steady_clock::time_point first = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_shot{};
  int taken = 0, attempts = 0;
  bool chosen = false;  // the document picker's entry was chosen
};

std::wstring ShotName(int number, const std::wstring& cls, const std::wstring& title) {
  const wchar_t* kind = cls == L"#32770"  ? L"message-box"
                        : IsProgress(cls, title) ? L"progress-window"
                        : cls == L"TFMain" || title == L"Kestrel" ? L"main-window"
                        : cls == L"TFMListData"  ? L"document-picker"
                                                 : L"window";
  wchar_t prefix[8];
  std::swprintf(prefix, 8, L"%02d-", number);
  return prefix + std::wstring(kind);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrel-watch <Kestrel.exe> [timeout seconds]\n");
    return 2;
  }
  const std::filesystem::path exe = argv[1];
  const auto timeout = std::chrono::seconds(argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 120);
  const long picker_entry = argc > 3 ? std::wcstol(argv[3], nullptr, 10) : 0;
  wintest::Process process(exe, exe.parent_path());
  if (!process.Started()) {
    Say(L"kestrel-watch: Kestrel.exe did not start");
    return 1;
  }
  std::map<HWND, Seen> seen;
  int shots = 0;
  bool failed = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process.Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      Say(L"kestrel-watch: Kestrel.exe did not end in time");
      return 1;
    }
    for (HWND w : wintest::TopWindows(process.Id())) {
      const std::wstring cls = wintest::ClassOf(w), title = Caption(w);
      const bool is_new = seen.find(w) == seen.end();
      Seen& state = seen[w];
      if (is_new) Say(L"window: \"" + title + L"\" (" + cls + L")");
      // A progress window is photographed a few times while it moves; others once.
      const int wanted = IsProgress(cls, title) ? 3 : 1;
      const auto now = std::chrono::steady_clock::now();
      if (state.taken < wanted && state.attempts < 10 && now - state.first >= 150ms &&
          now - state.last_shot >= 300ms) {
        ++state.attempts;
        const auto file = wintest::Screenshot(w, ShotName(shots + 1, cls, title));
        if (!file.empty()) {
          ++shots;
          ++state.taken;
          state.last_shot = now;
          Say(L"screenshot: " + file.wstring());
        }
      }
      if (cls == L"TFMListData" && picker_entry > 0 && state.taken > 0 && !state.chosen) {
        const auto list = wintest::ControlNamed(w, L"docsLB");
        const auto button = wintest::ControlNamed(w, L"Button2");
        if (list && button) {
          state.chosen = true;
          SendMessageW(list->hwnd, LB_SETCURSEL, static_cast<WPARAM>(picker_entry - 1), 0);
          Say(L"document picker: entry " + std::to_wstring(picker_entry) + L" chosen, \"Преобразовать\" pressed");
          wintest::PostClick(button->hwnd);
        }
      }
      const bool is_box = cls == L"#32770", is_main = !is_box && (cls == L"TFMain" || title == L"Kestrel");
      // Boxes are answered, and a main window closed, once photographed (or when no photograph
      // could be taken).
      if ((is_box || is_main) && state.taken == 0 && state.attempts < 10) continue;
      if (is_box) {
        if (auto box = wintest::WaitForMessageBox(process.Id(), 1s)) {
          Say(L"message: " + box->text);
          const bool question = box->buttons.size() > 1;
          // The retry question is answered Yes; every other box is acknowledged.
          wintest::Answer(*box, question ? IDYES : IDOK);
          seen.erase(box->hwnd);
        }
      } else if (is_main) {
        Say(L"kestrel-watch: the main window stayed open, so the job failed; closing it");
        failed = true;
        PostMessageW(w, WM_CLOSE, 0, 0);
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return failed ? 1 : 0;
}
