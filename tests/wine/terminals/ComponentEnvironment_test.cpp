// The component's surroundings on Windows: the progress window TForm1 made on first use by the
// thread that uses it, the component log under a UTF-8 system code page, and module paths read
// whole.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/codepage.h"
#include "common/win32/module_path.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/ProgressWindow_win.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Handoff {
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go_on = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ProgressWindowSlot slot;
  HWND window = nullptr;
  DWORD thread = 0;
  bool destroyed_by_maker = false;
  ~Handoff() {
    CloseHandle(made);
    CloseHandle(go_on);
  }
};

DWORD WINAPI MakerThread(LPVOID parameter) {
  auto* h = static_cast<Handoff*>(parameter);
  TForm1* form = h->slot.Get();
  h->window = form ? form->Handle() : nullptr;
  h->thread = GetCurrentThreadId();
  SetEvent(h->made);
  WaitForSingleObject(h->go_on, 10000);
  h->destroyed_by_maker = h->slot.Destroy();
  return 0;
}

TEST(ProgressWindow, MadeOnFirstUseByTheThreadThatUsesIt) {
  Handoff h;
  HANDLE thread = CreateThread(nullptr, 0, &MakerThread, &h, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(h.made, 10000), WAIT_OBJECT_0);
  ASSERT_NE(h.window, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(h.window, nullptr), h.thread);
  EXPECT_EQ(h.slot.Get()->Handle(), h.window);  // one window, whoever asks
  EXPECT_FALSE(h.slot.Destroy());               // not from a thread that does not own it
  EXPECT_TRUE(IsWindow(h.window));
  SetEvent(h.go_on);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  EXPECT_TRUE(h.destroyed_by_maker);
  EXPECT_FALSE(IsWindow(h.window));

  // Made again on the next use, as it was at load: hidden, 281 x 33, with its bar.
  TForm1* form = h.slot.Get();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(form->Handle(), nullptr), GetCurrentThreadId());
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  RECT client{};
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right - client.left, 281);
  EXPECT_EQ(client.bottom - client.top, 33);
  EXPECT_EQ(form->AdvProgressBar1(), FindWindowExW(form->Handle(), nullptr, L"msctls_progress32", nullptr));
  EXPECT_TRUE(h.slot.Destroy());
  EXPECT_TRUE(h.slot.Destroy());  // nothing left is no failure
}

// The last resort of an unload without DllCanUnloadNow: the window stops calling the library at
// once, closes through its thread's messages, and a later use makes a working one.
TEST(ProgressWindow, DetachedAtUnloadItClosesOnItsOwnThread) {
  ProgressWindowSlot slot;
  TForm1* form = slot.Get();
  ASSERT_NE(form, nullptr);
  HWND window = form->Handle();
  slot.Detach();
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  PumpMessages();
  EXPECT_FALSE(IsWindow(window));

  TForm1* again = slot.Get();  // the class that the first window left behind is replaced
  ASSERT_NE(again, nullptr);
  EXPECT_NE(GetWindowLongPtrW(again->Handle(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  again->SetProgress(40);
  EXPECT_EQ(SendMessageW(again->AdvProgressBar1(), PBM_GETPOS, 0, 0), 40);
  EXPECT_TRUE(slot.Destroy());
}

std::string EncodeUtf8CodePage(std::u16string_view text) { return common::win32::EncodeCodePage(CP_UTF8, text); }

// Under a UTF-8 system code page the system refuses a substitute character; every line must
// still be written whole.
TEST(ComponentLog, UnderCodePage65001NoLineIsLost) {
  const std::wstring folder = FreshFolder(L"журнал 65001");
  LoadState load;
  load.component_folder = std::u16string(folder.begin(), folder.end()) + u"\\";
  load.exchange = ModuleExchangeFolder(load.component_folder);
  load.codec.encode = &EncodeUtf8CodePage;
  testing::FakeExchange outside;
  const Environment env(outside.OnDisk(), load);
  const std::u16string first = u"config path - C:\\Папка ✓\\", second = u"second line";
  env.WriteDriverLog(first);
  env.WriteDriverLog(second);
  const auto bytes = common::ReadFileBytes(common::ToPath(env.LogFilePath()));
  ASSERT_TRUE(bytes);
  const auto lines = common::SplitLines(common::FromUtf8(*bytes));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(u" - " + first)) << *bytes;
  EXPECT_TRUE(lines[1].ends_with(u" - " + second)) << *bytes;
}

TEST(ComponentLog, CodePagesWithASubstituteKeepIt) {
  EXPECT_EQ(common::win32::EncodeCodePage(1251, u"Ёж ✓"), "\xA8\xE6 ?");
  EXPECT_EQ(common::win32::EncodeCodePage(CP_UTF8, u"Ёж ✓"), "\xD0\x81\xD0\xB6 \xE2\x9C\x93");
  EXPECT_EQ(common::win32::EncodeCodePage(CP_UTF8, u""), "");
}

TEST(ModulePaths, ReadWholeWhateverTheirLength) {
  const auto own = common::win32::ModuleFileName(nullptr);
  ASSERT_TRUE(own);
  wchar_t buffer[4 * MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, buffer, 4 * MAX_PATH), 0u);
  EXPECT_EQ(*own, buffer);

  // A path deeper than MAX_PATH comes back whole in its long form, and a missing one not at all.
  std::wstring folder = FreshFolder(L"deep");
  while (folder.size() < MAX_PATH + 40) {
    folder += L"\\" + std::wstring(50, L'п');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
  }
  const std::wstring copy = folder + L"\\copy.dll";
  ASSERT_TRUE(CopyFileW(buffer, (L"\\\\?\\" + copy).c_str(), FALSE));
  const auto long_path = common::win32::LongPathOf(copy);
  ASSERT_TRUE(long_path);
  EXPECT_EQ(*long_path, copy);
  EXPECT_FALSE(common::win32::LongPathOf(folder + L"\\missing.dll"));
}

}  // namespace
}  // namespace terminals
