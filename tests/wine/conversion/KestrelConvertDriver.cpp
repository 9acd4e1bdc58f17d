// Drives the real Kestrel.exe through an automated send job whose conversion meets a goods row
// that the database refuses: finds the Yes/No error dialog on screen and answers it.
//   kestrel_convert_driver <folder> no    answers No: the run goes on and the program ends itself
//   kestrel_convert_driver <folder> yes   answers Yes: the run stops and the main window stays
//   kestrel_convert_driver <folder> fail  the database cannot be opened: the failure box, then
//                                         the main window stays
//   kestrel_convert_driver <folder> trouble <text>...  the conversion's failure box holds every text
//                                         given; the main window stays (the log may be unwritable)
//   kestrel_convert_driver <folder> refused <text>...  as trouble, but the job never began: the box
//                                         is not the conversion's
// The folder already holds Kestrel.exe, config.ini, in.tsd and the database.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/exchange_result.h"
#include "common/text.h"
#include "tests/wine/lib/wintest.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kGuard = 60s;  // against a hang only

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

std::string Utf8(const std::wstring& w) { return common::ToUtf8(std::u16string(w.begin(), w.end())); }

std::vector<std::u16string> LogMessages(const std::filesystem::path& folder) {
  std::vector<std::u16string> messages;
  for (const auto& line : common::SplitLines(common::DecodeAnsi(wintest::ReadBytes(folder / L"exelog.txt"))))
    messages.push_back(line.size() > 16 ? line.substr(16) : line);
  return messages;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrel_convert_driver <folder> no|yes|fail|trouble|refused [text...]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::wstring mode = argv[2];
  const bool stop = mode == L"yes";
  std::filesystem::remove(folder / L"exelog.txt");

  wintest::Process kestrel(folder / L"Kestrel.exe", folder);
  if (!kestrel.Started()) {
    std::fprintf(stderr, "Kestrel.exe did not start\n");
    return 1;
  }
  const auto box = wintest::WaitForMessageBox(kestrel.Id(), kGuard);
  if (mode == L"trouble" || mode == L"refused") {
    Check(box.has_value(), "the failure box appears");
    if (!box) return 1;
    std::fprintf(stderr, "box: %s\n", Utf8(box->text).c_str());
    const bool conversion_box = box->text.rfind(L"Ошибка при конвертации данных!\r\n", 0) == 0;
    Check(conversion_box == (mode == L"trouble"),
          mode == L"trouble" ? "the failure box names the conversion" : "no conversion began");
    for (int i = 3; i < argc; ++i)
      Check(box->text.find(argv[i]) != std::wstring::npos, ("the box tells " + Utf8(argv[i])).c_str());
    Check(box->buttons.size() == 1, "OK only");
    wintest::Answer(*box, IDOK);
    HWND main = wintest::WaitForWindow(kestrel.Id(), L"", L"TFMain", kGuard);
    Check(main != nullptr, "the main window stays after the failure");
    Check(!wintest::WaitForMessageBox(kestrel.Id(), 1s).has_value(), "no further box: nothing is pushed");
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    Check(kestrel.WaitForExit(kGuard), "closing the window ends the program");
    Check(kestrel.ExitCode() == static_cast<DWORD>(common::kExitFailed), "the run ends as a failure");
    return failures == 0 ? 0 : 1;
  }
  if (mode == L"fail") {
    Check(box.has_value(), "the failure box appears");
    if (!box) return 1;
    std::fprintf(stderr, "box: %s\n", Utf8(box->text).c_str());
    Check(box->text.rfind(L"Ошибка при конвертации данных!", 0) == 0, "the failure box names the conversion");
    Check(box->buttons.size() == 1, "OK only");
    wintest::Answer(*box, IDOK);
    HWND main = wintest::WaitForWindow(kestrel.Id(), L"", L"TFMain", kGuard);
    Check(main != nullptr, "the main window stays after the failure");
    const auto lines = LogMessages(folder);
    Check(lines.size() >= 2 && lines[lines.size() - 2] == u"Конвертация данных не выполнена", "the failure is logged");
    Check(!lines.empty() && lines.back().starts_with(u"Операция не выполнена: Ошибка при конвертации данных!"),
          "the run's failure closes the log with its reason");
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    Check(kestrel.WaitForExit(kGuard), "closing the window ends the program");
    Check(kestrel.ExitCode() == static_cast<DWORD>(common::kExitFailed), "the run ends as a failure");
    return failures == 0 ? 0 : 1;
  }
  Check(box.has_value(), "the goods dialog appears");
  if (!box) return 1;
  const std::wstring head = L"Ошибка при обработке товара < Хлеб >\r\n";
  std::fprintf(stderr, "dialog: %s\n", Utf8(box->text).c_str());
  Check(box->text.rfind(head, 0) == 0 || box->text.rfind(L"Ошибка при обработке товара < Хлеб >\n", 0) == 0,
        "the dialog names the goods");
  Check(box->text.find(L"pricein") != std::wstring::npos, "the dialog gives the error");
  Check(box->text.find(L"Прервать процесс конвертации?") != std::wstring::npos, "the dialog asks whether to stop");
  Check(box->buttons.size() == 2, "Yes and No");
  wintest::Screenshot(box->hwnd, stop ? L"conversion-dialog-yes" : L"conversion-dialog-no");
  Check(wintest::Answer(*box, stop ? IDYES : IDNO), "the answer is taken");

  const auto log = [&] { return LogMessages(folder); };
  if (!stop) {
    Check(kestrel.WaitForExit(kGuard), "after No the job goes on, succeeds and the program ends");
    const auto lines = log();
    Check(!lines.empty() && lines.back() == u"Конвертация данных выполнена успешно", "success is logged last");
    Check(kestrel.ExitCode() == static_cast<DWORD>(common::kExitSucceeded), "the run ends as a success");
  } else {
    HWND main = wintest::WaitForWindow(kestrel.Id(), L"", L"TFMain", kGuard);
    Check(main != nullptr, "after Yes the job failed and the main window stays");
    const auto lines = log();
    for (const auto& line : lines)
      Check(line != u"Конвертация данных не выполнена" && line != u"Конвертация данных выполнена успешно",
            "a stop by the operator logs no result");
    Check(!wintest::WaitForMessageBox(kestrel.Id(), 1s).has_value(), "no further dialog");
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    Check(kestrel.WaitForExit(kGuard), "closing the window ends the program");
    Check(kestrel.ExitCode() == static_cast<DWORD>(common::kExitFailed), "a stopped conversion is a failed run");
  }
  return failures == 0 ? 0 : 1;
}
