// The document picker of the real Kestrel.exe: the automated fetch that converts out.tsd into
// out2.tsd by itself or through the operator's choice, and the operator button that opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelRun.h"
#include "common/text.h"

namespace kestrel::wine {
namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 30s;  // only a guard against a hang, never a measure of speed

std::string Ansi(const char* utf8) { return common::EncodeAnsi(common::FromUtf8(utf8)); }
std::string Utf8(const std::wstring& text) { return common::ToUtf8(std::u16string(text.begin(), text.end())); }

HWND Named(HWND window, std::wstring_view name) {
  const auto control = wintest::ControlNamed(window, name);
  return control ? control->hwnd : nullptr;
}

std::vector<std::string> ListEntries(HWND list) {
  std::vector<std::string> entries;
  const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(Utf8(text));
  }
  return entries;
}

// The automated fetch: the documents file is already in the folder (no device, no marker).
constexpr char kFetchConfig[] =
    "[operation]\r\nvalue=0\r\n[additional]\r\nnorapi=1\r\nnordp=1\r\nformatout=1\r\nshowmsg=0\r\n";

constexpr char kThreeDocuments[] =
    "|1;20261203;Приход 12;Склад 1;\r\n"
    "?1;1;0;0;2;4600001;\r\n"
    "?1;2;0;0;3;4600002;\r\n"
    "|2;20261203;Приход 1;Склад 1;\r\n"
    "?2;1;0;0;7;4600007;\r\n"
    "|3;20261203;Возврат;Склад 2;\r\n"
    "?3;1;0;0;1;4600009;\r\n";

TEST(KestrelFetchAndConvert, OneDocumentIsConvertedAndTheRunEnds) {
  KestrelRun run(L"kestrel fetch one");
  run.Write(L"config.ini", kFetchConfig);
  run.Write(L"out.tsd", Ansi("|1;20261203;Приход;Склад 1;\r\n?1;1;0;0;10.5;4600001;\r\n?1;2;0;0;1;4600002;\r\n"));
  run.Start();
  ASSERT_TRUE(run.WaitForExit(kGuard)) << "no box or window may hold the run";
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_EQ(run.Read(L"out2.tsd"), "1;4600001;10.5;\r\n2;4600002;1;\r\n");
  EXPECT_FALSE(run.FileExists(L"out2.tsd.part"));
}

TEST(KestrelFetchAndConvert, SeveralDocumentsAreOfferedAndTheChoiceConverted) {
  KestrelRun run(L"kestrel fetch three");
  run.Write(L"config.ini", kFetchConfig);
  run.Write(L"out.tsd", Ansi(kThreeDocuments));
  run.Write(L"out2.tsd", "old\r\n");
  run.Start();
  HWND picker = run.WaitForWindow(L"TFMListData", kGuard);
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_EQ(Utf8(wintest::TextOf(picker)), "Выбор документа");
  HWND list = Named(picker, L"docsLB");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListEntries(list), (std::vector<std::string>{"Приход 12", "Приход 1", "Возврат"}));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "the first entry is selected";
  EXPECT_FALSE(wintest::Screenshot(picker, L"kestrel-document-picker").empty());

  // "Приход 1" is contained in the name before it; the operator's entry is what counts.
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  wintest::PostClick(Named(picker, L"Button2"));
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_EQ(run.Read(L"out2.tsd"), "1;4600007;7;\r\n");
}

TEST(KestrelFetchAndConvert, PickerLayout) {
  KestrelRun run(L"kestrel picker layout");
  run.Write(L"config.ini", kFetchConfig);
  run.Write(L"out.tsd", Ansi(kThreeDocuments));
  run.Start();
  HWND picker = run.WaitForWindow(L"TFMListData", kGuard);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(wintest::ClientSize(picker).cx, 305);
  EXPECT_EQ(wintest::ClientSize(picker).cy, 204);
  const LONG style = GetWindowLongW(picker, GWL_STYLE), ex_style = GetWindowLongW(picker, GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_TRUE(ex_style & WS_EX_DLGMODALFRAME);
  RECT outer;
  GetWindowRect(picker, &outer);
  EXPECT_LE(std::abs((outer.left + outer.right) - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - GetSystemMetrics(SM_CYSCREEN)), 1);

  struct Row {
    const wchar_t* name;
    const wchar_t* cls;
    const char* caption;
    RECT rect;
  } rows[] = {
      {L"docsLB", L"ListBox", "", {0, 0, 305, 169}},
      {L"Button1", L"Button", "Получить документы", {8, 174, 153, 199}},
      {L"Button2", L"Button", "Преобразовать", {192, 174, 297, 199}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Utf8(row.name));
    const auto control = wintest::ControlNamed(picker, row.name);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->cls, row.cls);
    EXPECT_EQ(Utf8(control->caption), row.caption);
    EXPECT_TRUE(control->visible);
    EXPECT_EQ(control->rect.left, row.rect.left);
    EXPECT_EQ(control->rect.top, row.rect.top);
    EXPECT_EQ(control->rect.right, row.rect.right);
    EXPECT_EQ(control->rect.bottom, row.rect.bottom);
  }
  // At least 12 pixels, and whole lines of the 16-pixel type.
  EXPECT_GE(SendMessageW(Named(picker, L"docsLB"), LB_GETITEMHEIGHT, 0, 0), 16);

  // Closed without a choice: nothing is converted and the run ends all the same.
  PostMessageW(picker, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.FileExists(L"out2.tsd"));
}

TEST(KestrelOperatorPicker, Button7OpensAnEmptyPickerWhoseButtonsWork) {
  KestrelRun run(L"kestrel button7");
  run.Start();
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr);

  wintest::PostClick(Named(main, L"Button7"));
  HWND picker = run.WaitForWindow(L"TFMListData", kGuard);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(GetWindow(picker, GW_OWNER), main);
  EXPECT_FALSE(IsWindowEnabled(main)) << "shown modally";
  HWND list = Named(picker, L"docsLB");
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

  // An empty list: "Преобразовать" does nothing.
  wintest::PostClick(Named(picker, L"Button2"));
  EXPECT_FALSE(wintest::WaitForMessageBox(run.pid(), 1s));
  EXPECT_TRUE(IsWindowVisible(picker));

  // Without out.tsd "Получить документы" is silent.
  wintest::PostClick(Named(picker, L"Button1"));
  EXPECT_FALSE(wintest::WaitForMessageBox(run.pid(), 1s));
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);

  run.Write(L"out.tsd", Ansi(kThreeDocuments));
  wintest::PostClick(Named(picker, L"Button1"));
  ASSERT_TRUE(wintest::WaitUntil([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 3; }, kGuard));
  EXPECT_TRUE(IsWindowVisible(picker));
  SendMessageW(list, LB_SETCURSEL, 2, 0);
  wintest::PostClick(Named(picker, L"Button2"));
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_EQ(Utf8(box->text), "Преобразование файла выполнено.");
  wintest::Answer(*box, IDOK);
  ASSERT_TRUE(wintest::WaitUntil([&] { return !IsWindow(picker) || !IsWindowVisible(picker); }, kGuard));
  EXPECT_EQ(run.Read(L"out2.tsd"), "1;4600009;1;\r\n");
  ASSERT_TRUE(wintest::WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }, kGuard));
  EXPECT_TRUE(run.Running()) << "the picker does not end the program";

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

TEST(KestrelOperatorPicker, UnreadableDocumentsFileIsNamedInAnErrorBox) {
  KestrelRun run(L"kestrel unreadable out");
  ASSERT_TRUE(CreateDirectoryW(run.File(L"out.tsd").c_str(), nullptr));
  run.Start();
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr);
  wintest::PostClick(Named(main, L"Button7"));
  HWND picker = run.WaitForWindow(L"TFMListData", kGuard);
  ASSERT_NE(picker, nullptr);
  wintest::PostClick(Named(picker, L"Button1"));
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_NE(box->text.find(run.File(L"out.tsd").wstring()), std::wstring::npos) << Utf8(box->text);
  wintest::Answer(*box, IDOK);
  EXPECT_TRUE(run.Running());
  PostMessageW(picker, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wintest::WaitUntil([&] { return IsWindowEnabled(main) != FALSE; }, kGuard));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

}  // namespace
}  // namespace kestrel::wine
