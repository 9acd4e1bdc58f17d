// The window layer and Kestrel's dialogs in this process: the progress window TFHelp, the message
// boxes, and how notifications of controls inside a group reach the form.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <future>

#include "common/win32/window_form.h"
#include "kestrel/ProgressWindow_win.h"
#include "kestrel/Ui_win.h"
#include "tests/wine/lib/wintest.h"

namespace kestrel::wine {
namespace {

using namespace std::chrono_literals;
using common::win32::ControlKind;

HWND OwnWindow(std::wstring_view window_class) {
  return wintest::WaitForWindow(GetCurrentProcessId(), L"", window_class, 0ms);
}

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The forms' font: Tahoma, 8 points at the screen's resolution.
void ExpectTahoma8(HWND window) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr) << "the system font, not the form's";
  LOGFONTW info{};
  ASSERT_EQ(GetObjectW(font, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(std::wstring(info.lfFaceName), L"Tahoma");
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(info.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);
}

TEST(HelpWindow, BorderlessTopmostCentredWithTwoGroupsAndTwoBars) {
  WindowsUi ui(nullptr);
  auto progress = ui.CreateProgressWindow();
  EXPECT_EQ(OwnWindow(L"TFHelp"), nullptr) << "created hidden";
  progress->Show();
  HWND help = OwnWindow(L"TFHelp");
  ASSERT_NE(help, nullptr);

  EXPECT_EQ(wintest::TextOf(help), L"Прогрес работы ТСД");
  EXPECT_EQ(wintest::ClientSize(help).cx, 647);
  EXPECT_EQ(wintest::ClientSize(help).cy, 125);
  const LONG style = GetWindowLongW(help, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
  EXPECT_TRUE(GetWindowLongW(help, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT outer;
  GetWindowRect(help, &outer);
  EXPECT_LE(std::abs(outer.left + outer.right - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs(outer.top + outer.bottom - GetSystemMetrics(SM_CYSCREEN)), 1);

  struct Row {
    const wchar_t *name, *cls, *caption;
    RECT rect;
  };
  for (const Row& row : {Row{L"GroupBox1", L"Button", L"Конвертация данных", Rect(0, 0, 647, 61)},
                         Row{L"GroupBox2", L"Button", L"Передача данных", Rect(0, 61, 647, 63)},
                         Row{L"ProgressBar1", PROGRESS_CLASSW, L"", Rect(8, 16, 631, 35)},
                         Row{L"ProgressBar2", PROGRESS_CLASSW, L"", Rect(8, 78, 630, 35)}}) {
    const auto control = wintest::ControlNamed(help, row.name);
    ASSERT_TRUE(control) << "missing control";
    EXPECT_EQ(control->cls, row.cls);
    EXPECT_EQ(control->caption, row.caption);
    EXPECT_TRUE(control->rect == row.rect);
    EXPECT_EQ(GetParent(control->hwnd), help) << "the bars lie on the window, over the groups";
    if (row.cls != std::wstring_view(PROGRESS_CLASSW)) ExpectTahoma8(control->hwnd);
  }

  // Bars start at 0..100; a maximum in bytes beyond 32 bits keeps its proportion.
  HWND bar1 = wintest::ControlNamed(help, L"ProgressBar1")->hwnd;
  HWND bar2 = wintest::ControlNamed(help, L"ProgressBar2")->hwnd;
  EXPECT_EQ(SendMessageW(bar1, PBM_GETRANGE, FALSE, 0), 100);
  progress->SetBar1(40);
  EXPECT_EQ(SendMessageW(bar1, PBM_GETPOS, 0, 0), 40);
  progress->SetBar2Max(6'000'000'000);
  progress->SetBar2(3'000'000'000);
  const auto range = SendMessageW(bar2, PBM_GETRANGE, FALSE, 0);
  EXPECT_NEAR(static_cast<double>(SendMessageW(bar2, PBM_GETPOS, 0, 0)) / static_cast<double>(range), 0.5, 1e-6);

  wintest::Screenshot(help, L"kestrel-progress-window");
  progress.reset();
  EXPECT_EQ(OwnWindow(L"TFHelp"), nullptr) << "gone with its owner object";
}

// Answers the next box of this process from another thread and tells what it showed.
std::future<wintest::MessageBoxInfo> AnswerNextBox(int button) {
  return std::async(std::launch::async, [button] {
    auto box = wintest::WaitForMessageBox(GetCurrentProcessId(), 10s);
    if (!box) return wintest::MessageBoxInfo{};
    wintest::Answer(*box, button);
    return *box;
  });
}

TEST(WindowsUi, BoxesCarryTheProgramTitleAndReturnTheAnswer) {
  WindowsUi ui(nullptr);
  struct Row {
    int button;
    bool expected;
    bool (*ask)(WindowsUi&, const std::u16string&);
  };
  const auto question = [](WindowsUi& u, const std::u16string& t) { return u.Question(t); };
  const auto error_question = [](WindowsUi& u, const std::u16string& t) { return u.ErrorQuestion(t); };
  for (const Row& row : {Row{IDYES, true, question}, Row{IDNO, false, question}, Row{IDYES, true, error_question},
                         Row{IDNO, false, error_question}}) {
    auto shown = AnswerNextBox(row.button);
    EXPECT_EQ(row.ask(ui, u"Не удалось подключиться к ТСД. Повторить попытку?"), row.expected);
    const auto box = shown.get();
    EXPECT_EQ(box.title, L"Kestrel");
    EXPECT_EQ(box.text, L"Не удалось подключиться к ТСД. Повторить попытку?");
    EXPECT_EQ(box.buttons.size(), 2u);
  }
  auto shown = AnswerNextBox(IDOK);
  ui.Message(u"Конвертация выполнена успешно!");
  EXPECT_EQ(shown.get().text, L"Конвертация выполнена успешно!");
  shown = AnswerNextBox(IDOK);
  ui.Error(u"Ошибка получения файла из ТСД!");
  EXPECT_EQ(shown.get().buttons.size(), 1u);
}

TEST(Form, ClicksInsideAGroupReachTheFormAndStateReadsBack) {
  common::win32::Form form({.class_name = L"TestForm", .caption = L"Форма", .client_width = 300, .client_height = 200});
  form.Add({ControlKind::GroupBox, L"Group", L"Группа", {10, 10, 200, 100}});
  form.SetBackground(L"Group", RGB(255, 251, 240));
  form.Add({ControlKind::CheckBox, L"Inside", L"Внутри", {10, 20, 100, 17}, L"Group"});
  form.Add({ControlKind::Button, L"Outside", L"Снаружи", {10, 150, 100, 25}});
  form.Add({ControlKind::Memo, L"Memo", L"", {120, 120, 170, 70}});
  int inside = 0, outside = 0;
  form.OnClick(L"Inside", [&] { ++inside; });
  form.OnClick(L"Outside", [&] { ++outside; });
  form.Show();

  EXPECT_EQ(GetParent(form.Control(L"Inside")), form.Control(L"Group"));
  ExpectTahoma8(form.Control(L"Inside"));
  SendMessageW(form.Control(L"Inside"), BM_CLICK, 0, 0);
  SendMessageW(form.Control(L"Outside"), BM_CLICK, 0, 0);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(outside, 1);
  EXPECT_TRUE(form.Checked(L"Inside"));
  form.SetChecked(L"Inside", false);
  EXPECT_FALSE(form.Checked(L"Inside"));

  form.AppendLine(L"Memo", L"16.12.2026 1:02:03 - 100000 - 250000");
  form.AppendLine(L"Memo", L"вторая");
  EXPECT_EQ(form.Text(L"Memo"), L"16.12.2026 1:02:03 - 100000 - 250000\r\nвторая\r\n");
  EXPECT_EQ(form.Control(L"Nothing"), nullptr);
}

}  // namespace
}  // namespace kestrel::wine
