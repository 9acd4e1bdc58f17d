// Runs Kestrel.exe as an unattended exchange would and watches it: every window it shows is
// photographed (WINTEST_SCREENSHOTS names the folder), success boxes are answered with OK, and a
// main window left open after a failed job is photographed and closed.
//   kestrel-watch <Kestrel.exe> [timeout seconds]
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

std::wstring ShotName(int number, const std::wstring& cls, const std::wstring& title) {
  const wchar_t* kind = cls == L"#32770"                 ? L"message-box"
                        : title == L"Прогрес работы ТСД" ? L"progress-window"
                        : title == L"Kestrel"            ? L"main-window"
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
  wintest::Process process(exe, exe.parent_path());
  if (!process.Started()) {
    Say(L"kestrel-watch: Kestrel.exe did not start");
    return 1;
  }
  std::map<HWND, int> seen;  // window -> photographs taken
  int shots = 0;
  bool failed = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (process.Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      Say(L"kestrel-watch: Kestrel.exe did not end in time");
      return 1;
    }
    for (HWND w : wintest::TopWindows(process.Id())) {
      const std::wstring cls = wintest::ClassOf(w), title = wintest::TextOf(w);
      int& taken = seen[w];
      if (taken == 0) Say(L"window: \"" + title + L"\" (" + cls + L")");
      // A progress window is photographed a few times while it moves; others once.
      const int wanted = title == L"Прогрес работы ТСД" ? 3 : 1;
      if (taken < wanted) {
        if (taken > 0) std::this_thread::sleep_for(150ms);
        const auto file = wintest::Screenshot(w, ShotName(++shots, cls, title));
        if (!file.empty()) Say(L"screenshot: " + file.wstring());
        ++taken;
      }
      if (cls == L"#32770") {
        if (auto box = wintest::WaitForMessageBox(process.Id(), 1s)) {
          Say(L"message: " + box->text);
          const bool question = box->buttons.size() > 1;
          // The retry question is answered Yes; every other box is acknowledged.
          wintest::Answer(*box, question ? IDYES : IDOK);
          seen.erase(box->hwnd);
        }
      } else if (title == L"Kestrel") {
        Say(L"kestrel-watch: the main window stayed open, so the job failed; closing it");
        failed = true;
        PostMessageW(w, WM_CLOSE, 0, 0);
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return failed ? 1 : 0;
}
