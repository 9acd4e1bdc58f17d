// Kestrel.exe as the component and the operator meet it: started in a folder of its own, with or
// without config.ini, looked at from another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <sqlite3.h>

#include "KestrelRun.h"
#include "common/exchange_result.h"
#include "common/text.h"

namespace kestrel::wine {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::u16string>;

constexpr auto kGuard = 30s;  // only a guard against a hang, never a measure of speed

std::u16string FromWide(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::string Utf8(const std::wstring& text) { return common::ToUtf8(FromWide(text)); }

HWND Named(HWND window, std::wstring_view name) {
  const auto control = wintest::ControlNamed(window, name);
  return control ? control->hwnd : nullptr;
}

bool IsChecked(HWND window, std::wstring_view name) {
  return SendMessageW(Named(window, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

COLORREF ScreenPixel(HWND window, POINT client_point) {
  ClientToScreen(window, &client_point);
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, client_point.x, client_point.y);
  ReleaseDC(nullptr, screen);
  return color;
}

std::string Ansi(const char* utf8) { return common::EncodeAnsi(common::FromUtf8(utf8)); }

const Lines kStartLines{u"Приложение инициализируется", u"Приложение инициализировано"};

Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(KestrelManualMode, WithoutConfigTheWindowOpensAndTheLogSaysWhy) {
  KestrelRun run(L"kestrel manual");
  run.Start();
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(run.LogMessages(), Concat(kStartLines, {u"Не найден файл config.ini"}));

  EXPECT_EQ(wintest::TextOf(main), L"Kestrel");
  EXPECT_EQ(wintest::ClientSize(main).cx, 629);
  EXPECT_EQ(wintest::ClientSize(main).cy, 535);
  const LONG style = GetWindowLongW(main, GWL_STYLE), ex_style = GetWindowLongW(main, GWL_EXSTYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_TRUE(ex_style & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW) << "shown on the task bar";
  RECT outer;
  GetWindowRect(main, &outer);
  EXPECT_LE(std::abs((outer.left + outer.right) - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - GetSystemMetrics(SM_CYSCREEN)), 1);

  EXPECT_FALSE(wintest::Screenshot(main, L"kestrel-operator-window").empty());

  // Closing the window ends the program.
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

struct ControlRow {
  const wchar_t* name;
  const wchar_t* window_class;
  LONG kind;  // the button type, or -1 where the class says it all
  const wchar_t* caption;
  RECT rect;  // left, top, right, bottom in the parent's client area
  const wchar_t* parent;  // L"" for the form
  bool visible;
};

constexpr LONG kAny = -1;

// clang-format off
const ControlRow kControls[] = {
  {L"clearChB", L"Button", BS_AUTOCHECKBOX, L"Очищать прошлые данные", {12, 10, 182, 27}, L"", true},
  {L"GroupBox2", L"Button", BS_GROUPBOX, L"Выгружать:", {1, 31, 185, 142}, L"", true},
  {L"nomChB", L"Button", BS_AUTOCHECKBOX, L"Номенклатура", {11, 17, 108, 34}, L"GroupBox2", true},
  {L"kontrChB", L"Button", BS_AUTOCHECKBOX, L"Контрагенты", {11, 40, 108, 57}, L"GroupBox2", true},
  {L"whChB", L"Button", BS_AUTOCHECKBOX, L"Склады", {11, 63, 108, 80}, L"GroupBox2", true},
  {L"userchb", L"Button", BS_AUTOCHECKBOX, L"Пользователи", {84, 63, 181, 80}, L"GroupBox2", true},
  {L"docsChB", L"Button", BS_AUTOCHECKBOX, L"Документы", {11, 86, 108, 103}, L"GroupBox2", true},
  {L"Edit2", L"Edit", kAny, L"", {280, 8, 622, 29}, L"", true},
  {L"ConvertInToSDF", L"Button", BS_PUSHBUTTON, L"Конвертировать в БД", {12, 148, 165, 173}, L"", true},
  {L"Button1", L"Button", BS_PUSHBUTTON, L"Выгрузить в ТСД", {12, 179, 165, 204}, L"", true},
  {L"Button6", L"Button", BS_PUSHBUTTON, L"Загрузить из ТСД", {12, 210, 165, 235}, L"", true},
  {L"Button7", L"Button", BS_PUSHBUTTON, L"Преобразовать документы", {12, 241, 165, 266}, L"", true},
  {L"Memo2", L"Edit", kAny, L"", {0, 284, 630, 535}, L"", true},
  {L"Memo1", L"Edit", kAny, L"", {}, L"", false},
  {L"DBGrid1", L"SysListView32", kAny, L"", {}, L"", false},
  {L"RadioButton1", L"Button", BS_AUTORADIOBUTTON, L"nm", {}, L"", false},
  {L"RadioButton2", L"Button", BS_AUTORADIOBUTTON, L"kntr", {}, L"", false},
  {L"RadioButton3", L"Button", BS_AUTORADIOBUTTON, L"wrh", {}, L"", false},
  {L"RadioButton4", L"Button", BS_AUTORADIOBUTTON, L"sdoc", {}, L"", false},
  {L"Button2", L"Button", BS_PUSHBUTTON, L"Показать", {}, L"", false},
  {L"Button3", L"Button", BS_PUSHBUTTON, L"Отключиться", {}, L"", false},
};
// clang-format on

class KestrelWindowTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new KestrelRun(L"kestrel tree");
    run_->Start();
    main_ = run_->WaitForWindow(L"TFMain", kGuard);
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(main_, nullptr); }

  static KestrelRun* run_;
  static HWND main_;
};
KestrelRun* KestrelWindowTree::run_ = nullptr;
HWND KestrelWindowTree::main_ = nullptr;

TEST_F(KestrelWindowTree, EveryControlByNameKindCaptionAndRectangle) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(Utf8(row.name));
    const auto view = wintest::ControlNamed(main_, row.name);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->cls, row.window_class);
    if (row.kind != kAny) {
      EXPECT_EQ(GetWindowLongW(view->hwnd, GWL_STYLE) & BS_TYPEMASK, row.kind);
    }
    EXPECT_EQ(Utf8(view->caption), Utf8(row.caption));
    EXPECT_EQ(view->visible, row.visible);
    if (!row.visible) continue;
    HWND parent = GetParent(view->hwnd);
    EXPECT_EQ(parent == main_ ? L"" : wintest::Describe(parent).name, row.parent);
    EXPECT_EQ(GetAncestor(view->hwnd, GA_ROOT), main_);
    EXPECT_EQ(view->rect.left, row.rect.left);
    EXPECT_EQ(view->rect.top, row.rect.top);
    EXPECT_EQ(view->rect.right, row.rect.right);
    EXPECT_EQ(view->rect.bottom, row.rect.bottom);
  }
}

TEST_F(KestrelWindowTree, LabelBesideTheDeviceFolderField) {
  const auto label = wintest::ControlNamed(main_, L"Label3");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->cls, L"Static");
  EXPECT_EQ(Utf8(label->caption), "Путь на ТСД:");
  EXPECT_EQ(label->rect.left, 207);
  EXPECT_EQ(label->rect.top, 11);
  EXPECT_GT(label->rect.right, label->rect.left);
  EXPECT_TRUE(label->visible);
}

TEST_F(KestrelWindowTree, ManualModeStartsUntickedAndEmpty) {
  for (const wchar_t* box : {L"clearChB", L"nomChB", L"kontrChB", L"whChB", L"userchb", L"docsChB"})
    EXPECT_FALSE(IsChecked(main_, box)) << Utf8(box);
  EXPECT_TRUE(IsChecked(main_, L"RadioButton1"));
  EXPECT_EQ(wintest::TextOf(Named(main_, L"Edit2")), L"");
}

TEST_F(KestrelWindowTree, GroupBoxIsCreamAndTheFormIsNot) {
  constexpr COLORREF kCream = RGB(255, 251, 240);
  EXPECT_EQ(ScreenPixel(main_, {151, 76}), kCream) << "inside GroupBox2, clear of its check boxes";
  EXPECT_NE(ScreenPixel(main_, {400, 150}), kCream) << "the form beside the group";
}

std::string Config(const char* utf8_lines) { return Ansi(utf8_lines); }

TEST(KestrelAutomated, SendWithoutDeviceOrConversionEndsByItselfWithoutAWindow) {
  KestrelRun run(L"kestrel send");
  run.Write(L"config.ini", Config("[operation]\r\nvalue=1\r\n[additional]\r\nnoconvert=1\r\nnorapi=1\r\n"
                                      "nordp=1\r\n[database]\r\npassword=Qw7ertySecret\r\n"));
  run.Start();
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_FALSE(run.FileExists(L"startIN.txt"));
  EXPECT_EQ(run.LogMessages(), Concat(kStartLines, {u"Чтение параметров запуска", run.exe().u16string(),
                                                    u"Выполнение операции выгрузки в ТСД", u"noconvert = true"}));
  const std::string log = run.Read(L"exelog.txt");
  EXPECT_EQ(log.find("Qw7ertySecret"), std::string::npos);
  EXPECT_EQ(log.find("\r\n"), log.find('\n') - 1) << "lines end with CR LF";
}

TEST(KestrelAutomated, CyrillicFolderName) {
  KestrelRun run(L"Обмен с ТСД");
  run.Write(L"config.ini", Config("[additional]\r\nnoconvert=1\r\nnorapi=1\r\nnordp=1\r\n"));
  run.Start();
  ASSERT_TRUE(run.WaitForExit(kGuard));
  const auto log = run.LogMessages();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[3], run.exe().u16string());
  EXPECT_NE(log[3].find(u"Обмен с ТСД"), std::u16string::npos);
}

// A log that cannot be written loses its lines and nothing else.
TEST(KestrelAutomated, UnwritableLogChangesNothing) {
  for (const bool read_only_file : {true, false}) {
    KestrelRun run(L"kestrel unwritable log");
    run.Write(L"config.ini", Config("[additional]\r\nnoconvert=1\r\nnorapi=1\r\nnordp=1\r\n"));
    if (read_only_file) {
      run.Write(L"exelog.txt", "kept\r\n");
      ASSERT_TRUE(SetFileAttributesW(run.File(L"exelog.txt").c_str(), FILE_ATTRIBUTE_READONLY));
      // The superuser under Wine may write to read-only files all the same.
      HANDLE probe = CreateFileW(run.File(L"exelog.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        std::cout << "[ NOTE     ] read-only files are writable here; only the folder case runs\n";
        continue;
      }
    } else {
      ASSERT_TRUE(CreateDirectoryW(run.File(L"exelog.txt").c_str(), nullptr));
    }
    run.Start();
    ASSERT_TRUE(run.WaitForExit(kGuard));
    EXPECT_FALSE(run.ShowedMainWindow());
    if (read_only_file) {
      EXPECT_EQ(run.Read(L"exelog.txt"), "kept\r\n");
    }
  }
}

// How little processor time the wait costs is measured by bench/kestrel.
TEST(KestrelAutomated, StartInMarkerHoldsTheRunUntilTheOutsidePartyRemovesIt) {
  KestrelRun run(L"kestrel marker");
  run.Write(L"config.ini", Config("[additional]\r\nnoconvert=1\r\nnorapi=1\r\nnordp=0\r\n"));
  run.Start();
  ASSERT_TRUE(wintest::WaitUntil([&] { return run.FileExists(L"startIN.txt") || !run.Running(); }, kGuard));
  ASSERT_TRUE(run.FileExists(L"startIN.txt"));
  EXPECT_EQ(run.Read(L"startIN.txt"), "");
  Sleep(500);
  EXPECT_TRUE(run.Running()) << "the run waits while the marker lies there";

  ASSERT_TRUE(DeleteFileW(run.File(L"startIN.txt").c_str()));
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.ShowedMainWindow());
  const auto log = run.LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), u"startIN = " + run.File(L"startIN.txt").u16string());
}

// Answers every box of the run with OK until its main window shows; the texts in order.
std::vector<std::wstring> AnswerBoxesUntilTheWindowShows(KestrelRun& run, HWND& main) {
  std::vector<std::wstring> texts;
  main = nullptr;
  wintest::WaitUntil(
      [&] {
        if (const auto box = wintest::WaitForMessageBox(run.pid(), 0ms)) {
          texts.push_back(box->text);
          wintest::Answer(*box, IDOK);
        }
        main = run.WaitForWindow(L"TFMain", 0ms);
        return main != nullptr || !run.Running();
      },
      kGuard);
  return texts;
}

TEST(KestrelAutomated, FailedJobLeavesTheWindowToTheOperator) {
  KestrelRun run(L"kestrel failed job");
  // A conversion with nothing to convert fails and says so in a box of its own.
  run.Write(L"config.ini", Config("[operation]\r\nvalue=1\r\n"));
  run.Start();
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_FALSE(run.ShowedMainWindow()) << "no main window while the job runs";
  EXPECT_FALSE(box->text.empty());
  ASSERT_TRUE(wintest::Answer(*box, IDOK));
  // Any further boxes of the failing step are answered too, then the window appears.
  HWND main = nullptr;
  AnswerBoxesUntilTheWindowShows(run, main);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(run.Running());
  const Lines log = run.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), u"Выполнение операции выгрузки в ТСД"), log.end());
  // The window shows the parameters as read: all boxes ticked, the default device folder.
  EXPECT_TRUE(IsChecked(main, L"docsChB"));
  EXPECT_EQ(wintest::TextOf(Named(main, L"Edit2")), L"\\Program Files\\ZEMTA_TSD_V2.2\\");
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

TEST(KestrelAutomated, FetchHandedToAnOutsidePartyShowsItsSuccessAndEnds) {
  KestrelRun run(L"kestrel fetch");
  run.Write(L"config.ini", Config("[operation]\r\nvalue=0\r\n[additional]\r\nnorapi=1\r\nnordp=1\r\n"
                                  "formatout=0\r\n"));
  run.Start();
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"Получение файла из ТСД выполнено!");
  wintest::Answer(*box, IDOK);
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_EQ(run.LogMessages(), Concat(kStartLines, {u"Чтение параметров запуска", run.exe().u16string(),
                                                    u"Выполнение операции загрузки из ТСД"}));
}

TEST(KestrelAutomated, AfterAFailedJobTheOperatorsButtonsWork) {
  KestrelRun run(L"kestrel buttons");
  // The conversion is skipped, the push fails: there is no database file to send.
  run.Write(L"config.ini", Config("[additional]\r\nnoconvert=1\r\n"));
  run.Start();
  HWND main = nullptr;
  AnswerBoxesUntilTheWindowShows(run, main);
  ASSERT_NE(main, nullptr);

  wintest::PostClick(Named(main, L"ConvertInToSDF"));
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"Конвертация выполнена успешно!");
  wintest::Answer(*box, IDOK);
  EXPECT_TRUE(wintest::WaitUntil([&] { return !wintest::WaitForMessageBox(run.pid(), 0ms); }, kGuard));
  EXPECT_TRUE(run.Running()) << "no button ends the program";
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

// --- A PC without the sync software: Kestrel.exe starts, and what needs no device works ---------
// These cases run under tests/wine/run-without-library rapi (kestrel_without_the_sync_software).

// The terminal database made from the test schema, and an exchange file with two goods.
void PrepareConversion(const KestrelRun& run) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(common::ToUtf8(run.File(L"dbtsd_v2.2.sdf").u16string()).c_str(), &db), SQLITE_OK);
  const std::string schema = wintest::ReadBytes(TEST_SCHEMA_SQL);
  ASSERT_FALSE(schema.empty());
  EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  run.Write(L"in.tsd", Ansi("@100;4600000000017;12,50;15;Сыр;кг\r\n@101;4600000000024;20;25;Хлеб;шт\r\n"));
}

// The goods of the converted database, "code|name" in code order.
std::vector<std::string> Goods(const KestrelRun& run) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(common::ToUtf8(run.File(L"dbtsd_v2.2.sdf").u16string()).c_str(), &db, SQLITE_OPEN_READONLY,
                      nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT idout || '|' || name FROM tbfoods ORDER BY idout",
        [](void* out, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(db);
  return rows;
}

const std::vector<std::string> kConvertedGoods{"100|Сыр", "101|Хлеб"};

TEST(KestrelWithoutTheSyncSoftware, TheOperatorConvertsByHand) {
  ASSERT_FALSE(wintest::LoadsFromSystemFolder(L"rapi.dll")) << "the PC must lack the remote API";
  KestrelRun run(L"kestrel no sync by hand");
  PrepareConversion(run);
  run.Start();
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr) << "the program starts";
  wintest::SetChecked(Named(main, L"nomChB"), true);
  wintest::PostClick(Named(main, L"ConvertInToSDF"));
  const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"Конвертация выполнена успешно!");
  wintest::Answer(*box, IDOK);
  EXPECT_EQ(Goods(run), kConvertedGoods);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

TEST(KestrelWithoutTheSyncSoftware, TheMarkerModeConvertsAndEnds) {
  ASSERT_FALSE(wintest::LoadsFromSystemFolder(L"rapi.dll")) << "the PC must lack the remote API";
  KestrelRun run(L"kestrel no sync marker");
  PrepareConversion(run);
  run.Write(L"config.ini", Config("[operation]\r\nvalue=1\r\n[additional]\r\nnorapi=1\r\nnordp=1\r\nshowmsg=0\r\n"));
  run.Start();
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_EQ(run.ExitCode(), static_cast<DWORD>(common::kExitSucceeded));
  EXPECT_FALSE(run.ShowedMainWindow());
  EXPECT_EQ(Goods(run), kConvertedGoods);
}

// --- Libraries come from the system folder, never from the program's own --------------------

// The installed folder is writable by users: a library put there under the name of one the program
// needs (rapi.dll, the common controls) or one the system loads by name while it runs (the visual
// styles when the first window appears) must not be loaded into the program.
TEST(KestrelLibraries, NoneComesFromTheProgramsFolder) {
  KestrelRun run(L"kestrel planted");
  const std::vector<std::wstring> planted{L"rapi.dll", L"comctl32.dll", L"uxtheme.dll"};
  for (const auto& name : planted) std::filesystem::copy_file(RAPI_EMULATOR_DLL, run.File(name));
  run.Start();
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr);
  const auto modules = run.LoadedModules();
  ASSERT_FALSE(modules.empty()) << "the program's libraries could not be listed";
  bool visual_styles_loaded = false;
  for (const auto& module : modules) {
    std::error_code ec;
    if (std::filesystem::equivalent(module, run.exe(), ec)) continue;
    EXPECT_FALSE(std::filesystem::equivalent(module.parent_path(), run.folder(), ec)) << Utf8(module.wstring());
    visual_styles_loaded = visual_styles_loaded || _wcsicmp(module.filename().c_str(), L"uxtheme.dll") == 0;
  }
  EXPECT_TRUE(visual_styles_loaded) << "the window loaded the visual styles by name";
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitForExit(kGuard));
}

}  // namespace
}  // namespace kestrel::wine

namespace kestrel::wine {
namespace {

// The exchange folder's lock as another process holds it: its file opened with no sharing.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& folder)
      : file_(CreateFileW((folder / L"exchange.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_FLAG_DELETE_ON_CLOSE, nullptr)) {}
  ~HeldLock() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  bool Held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_;
};

// Answers the box and the ones after it, then closes the window the failed job leaves.
void AnswerAndClose(KestrelRun& run, const wintest::MessageBoxInfo& box) {
  ASSERT_TRUE(wintest::Answer(box, IDOK));
  HWND main = nullptr;
  AnswerBoxesUntilTheWindowShows(run, main);
  ASSERT_NE(main, nullptr) << "the window is left to the operator";
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForExit(kGuard));
}

std::u16string BusyText(const KestrelRun& run) {
  return u"В папке обмена " + run.folder().u16string() + u"\\ уже выполняется обмен с ТСД. Дождитесь его окончания и повторите.";
}

// The Start menu's shortcut passes /manual: the operator window opens and no job runs, even with
// config.ini asking for a send.
TEST(KestrelShortcut, ManualStartOpensTheWindowAndRunsNoJob) {
  KestrelRun run(L"kestrel shortcut");
  run.Write(L"config.ini", Config("[operation]\r\nvalue=1\r\n[paths]\r\ntsd=\\Склад\\\r\n[additional]\r\nnoconvert=1\r\n"
                                  "norapi=1\r\nnordp=1\r\n"));
  run.Start(L"/manual");
  HWND main = run.WaitForWindow(L"TFMain", kGuard);
  ASSERT_NE(main, nullptr) << "the window shows";
  EXPECT_TRUE(run.Running());
  const Lines log = run.LogMessages();
  EXPECT_EQ(std::find(log.begin(), log.end(), u"Выполнение операции выгрузки в ТСД"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), u"Запуск оператором: задание из config.ini не выполняется"), log.end());
  EXPECT_EQ(wintest::TextOf(Named(main, L"Edit2")), L"\\Склад\\") << "the settings are read for the operator";
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForExit(kGuard));
}

// Started by hand with config.ini while another job holds the folder: refused at once with the
// text, no step run, the run closed as failed; once the folder is free the same start runs.
TEST(KestrelLock, AJobStartedByHandIsRefusedWhileTheFolderIsHeld) {
  KestrelRun run(L"kestrel held folder");
  run.Write(L"config.ini", Config("[operation]\r\nvalue=1\r\n[additional]\r\nnoconvert=1\r\nnorapi=1\r\nnordp=0\r\n"));
  {
    HeldLock other(run.folder());
    ASSERT_TRUE(other.Held());
    run.Start();
    const auto box = wintest::WaitForMessageBox(run.pid(), kGuard);
    ASSERT_TRUE(box);
    EXPECT_EQ(FromWide(box->text), BusyText(run));
    EXPECT_FALSE(run.FileExists(L"startIN.txt")) << "no step ran";
    AnswerAndClose(run, *box);
    const Lines log = run.LogMessages();
    EXPECT_EQ(log.back(), u"Операция не выполнена: " + BusyText(run));
  }
  // Free again: the job runs and waits on its marker, holding the folder against a second start.
  run.Start();
  ASSERT_TRUE(wintest::WaitUntil([&] { return run.FileExists(L"startIN.txt"); }, kGuard));
  wintest::Process second(run.exe(), run.folder());
  ASSERT_TRUE(second.Started());
  const auto box = wintest::WaitForMessageBox(second.Id(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_EQ(FromWide(box->text), BusyText(run));
  EXPECT_TRUE(run.Running());
  ASSERT_TRUE(DeleteFileW(run.File(L"startIN.txt").c_str()));
  ASSERT_TRUE(run.WaitForExit(kGuard));
  ASSERT_TRUE(wintest::Answer(*box, IDOK));
  HWND second_main = wintest::WaitForWindow(second.Id(), L"", L"TFMain", kGuard);
  ASSERT_NE(second_main, nullptr) << "the refused run leaves its window to the operator";
  PostMessageW(second_main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(second.WaitForExit(kGuard));
  EXPECT_EQ(second.ExitCode(), 1u);
  // Both runs wrote to one exelog.txt: every line is whole, stamp and message.
  std::size_t from = 0;
  const std::string log = run.Read(L"exelog.txt");
  while (from < log.size()) {
    const std::size_t end = log.find("\r\n", from);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const std::string line = log.substr(from, end - from);
    EXPECT_TRUE(line.size() > 16 && line[2] == '.' && line[5] == ' ' && line.substr(14, 2) == ": ") << line;
    from = end + 2;
  }
}

// Started by the component: the job file names the job and its settings, read over config.ini,
// and the starter's hold on the folder does not refuse its own server. A bad job file runs
// nothing and says why.
TEST(KestrelLock, AJobFileRunsUnderItsStartersHold) {
  KestrelRun run(L"kestrel job file");
  const std::string config = Config("[operation]\r\nvalue=0\r\n[additional]\r\nnorapi=0\r\n");
  run.Write(L"config.ini", config);
  // UTF-8 with its mark, as the component writes it.
  run.Write(L"exchange-job.ini", "\xEF\xBB\xBF[operation]\r\nvalue=1\r\n[additional]\r\nnoconvert=1\r\nnorapi=1\r\nnordp=1\r\n");
  HeldLock starter(run.folder());
  ASSERT_TRUE(starter.Held());
  run.Start(L"/job \"" + run.File(L"exchange-job.ini").wstring() + L"\"");
  ASSERT_TRUE(run.WaitForExit(kGuard));
  EXPECT_FALSE(run.ShowedMainWindow());
  const Lines log = run.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), u"Выполнение операции выгрузки в ТСД"), log.end());
  EXPECT_EQ(run.Read(L"config.ini"), config) << "config.ini only read";

  KestrelRun bad(L"kestrel bad job file");
  bad.Write(L"exchange-job.ini", "[operation]\r\nvalue=1\r\n[exportparams]\r\nwipe_everything=1\r\n");
  bad.Start(L"/job \"" + bad.File(L"exchange-job.ini").wstring() + L"\"");
  const auto box = wintest::WaitForMessageBox(bad.pid(), kGuard);
  ASSERT_TRUE(box);
  EXPECT_NE(box->text.find(L"повреждён"), std::wstring::npos) << Utf8(box->text);
  AnswerAndClose(bad, *box);
  const Lines bad_log = bad.LogMessages();
  EXPECT_EQ(std::find(bad_log.begin(), bad_log.end(), u"Выполнение операции выгрузки в ТСД"), bad_log.end());
}

}  // namespace
}  // namespace kestrel::wine
