// The real Kestrel.exe against the emulated terminal (our rapi.dll in the system folder, where the
// sync software installs the real one; the program in a test folder): automated send and fetch,
// the retry question, the refusal, a PC without the sync software, a copy of rapi.dll planted
// beside the program, and faults in the middle of a transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/exchange_result.h"
#include "common/text.h"
#include "testbed/device-emulator/EmulatorRules.h"
#include "tests/wine/lib/wintest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kBoxTimeout = 20s;  // the retry question comes after the 5-second wait

std::string Pattern(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed | 1u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::wstring FromAnsi1251(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

class KestrelDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(KESTREL_EXE, dir() / L"Kestrel.exe");
    ASSERT_TRUE(wintest::InstallInSystemFolder(RAPI_EMULATOR_DLL, L"rapi.dll"));
    fs::create_directories(DeviceFile(L"").parent_path());
  }

  const fs::path& dir() const { return folder_.path(); }
  fs::path DeviceFile(const std::wstring& name) const {
    return dir() / L"device" / L"Program Files" / L"ZEMTA_TSD_V2.2" / name;
  }
  void Config(const std::string& text) const { wintest::WriteBytes(dir() / L"config.ini", text); }
  void Emulator(const std::string& text) const {
    wintest::WriteBytes(dir() / L"rapi-emulator.ini", "[device]\r\nconnect_delay_ms=20\r\n" + text);
  }

  // The messages of exelog.txt without their time stamps.
  std::vector<std::wstring> LogMessages() const {
    std::vector<std::wstring> out;
    for (const auto& line : Lines(wintest::ReadBytes(dir() / L"exelog.txt")))
      out.push_back(FromAnsi1251(line.size() > 16 ? line.substr(16) : std::string()));
    return out;
  }
  // The reason of the failed job as the component reads it from exelog.txt.
  std::optional<std::u16string> LoggedFailure() const {
    return common::LastFailureText(common::DecodeAnsi(wintest::ReadBytes(dir() / L"exelog.txt")));
  }
  bool Logged(const std::wstring& message) const {
    const auto log = LogMessages();
    return std::find(log.begin(), log.end(), message) != log.end();
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : Lines(wintest::ReadBytes(dir() / L"rapi-emulator.log")))
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  std::unique_ptr<wintest::Process> Start() {
    auto p = std::make_unique<wintest::Process>(dir() / L"Kestrel.exe", dir());
    EXPECT_TRUE(p->Started());
    return p;
  }

  // Answers the next box of the program, which must carry `text`.
  void ExpectBox(wintest::Process& p, const std::wstring& text, int answer, const std::wstring& shot = L"") {
    const auto box = wintest::WaitForMessageBox(p.Id(), kBoxTimeout);
    ASSERT_TRUE(box.has_value()) << "no message box appeared";
    EXPECT_EQ(box->text, text);
    if (!shot.empty()) wintest::Screenshot(box->hwnd, shot);
    EXPECT_TRUE(wintest::Answer(*box, answer));
  }

  // After a failed job the operator window stays; the operator closes it, and the run still ends
  // as a failure.
  void ExpectWindowLeftOpenThenClose(wintest::Process& p) {
    // By class: the program's boxes carry the same title, and one just answered may not be gone yet.
    const HWND main = wintest::WaitForWindow(p.Id(), L"Kestrel", L"TFMain", 10s);
    ASSERT_NE(main, nullptr) << "the main window must appear after a failed job";
    // A close that comes while the program is still ending its job can go unheeded; the operator
    // closes again, as a person would, until the program has ended.
    EXPECT_TRUE(wintest::WaitUntil(
        [&] {
          PostMessageW(main, WM_CLOSE, 0, 0);
          return p.WaitForExit(1s);
        },
        10s));
    EXPECT_EQ(p.ExitCode(), static_cast<DWORD>(common::kExitFailed));
    EXPECT_TRUE(LoggedFailure().has_value()) << "a failed job closes with its reason";
  }
  void ExpectSucceeded(const wintest::Process& p) const {
    EXPECT_EQ(p.ExitCode(), static_cast<DWORD>(common::kExitSucceeded));
    EXPECT_EQ(LoggedFailure(), std::nullopt);
  }

  wintest::TempFolder folder_{L"kestrel-device"};
};

// What the operator reads after a push cut off with the device gone: the terminal kept its database,
// and the partial file beside it waits for the next push.
const std::wstring kPushCutOffPartLeft =
    L"При передаче возникли ошибки!\r\nНа ТСД осталась прежняя база данных.\r\n"
    L"На ТСД остался неполный файл \\Program Files\\ZEMTA_TSD_V2.2\\dbtsd_v2.2.sdf.part; "
    L"следующая передача заменит его.";

const std::string kSendNoConvert = "[operation]\r\nvalue=1\r\n[additional]\r\nnoconvert=1\r\n";
const std::string kFetchOnly = "[operation]\r\nvalue=0\r\n[additional]\r\nformatout=0\r\n";

TEST_F(KestrelDeviceTest, AutomatedSendPutsTheDatabaseOnTheTerminalByteForByte) {
  const std::string db = Pattern(250001, 7);
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", db);
  wintest::WriteBytes(DeviceFile(L"dbtsd_v2.2.sdf"), Pattern(400000, 9));  // an older, longer one
  Config(kSendNoConvert);
  Emulator("");
  auto p = Start();
  ExpectBox(*p, L"Передача файла на ТСД успешно завершена!", IDOK, L"device-send-success");
  ASSERT_TRUE(p->WaitForExit(10s));
  ExpectSucceeded(*p);
  EXPECT_TRUE(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")) == db) << "the device file differs";
  EXPECT_EQ(Calls("CeWriteFile"), (std::vector<std::string>{"CeWriteFile 100000 100000", "CeWriteFile 100000 100000",
                                                            "CeWriteFile 50001 50001"}));
  EXPECT_EQ(Calls("CeRapiUninit").size(), 1u);
  EXPECT_TRUE(Logged(L"Данные выгружены"));
}

TEST_F(KestrelDeviceTest, AutomatedFetchBringsTheDocumentsFileBack) {
  const std::string docs = Pattern(25000, 11);
  wintest::WriteBytes(DeviceFile(L"out.tsd"), docs);
  wintest::WriteBytes(dir() / L"out.tsd", "documents of an earlier run");
  Config(kFetchOnly);
  Emulator("");
  auto p = Start();
  ExpectBox(*p, L"Получение файла из ТСД выполнено!", IDOK);
  ASSERT_TRUE(p->WaitForExit(10s));
  ExpectSucceeded(*p);
  EXPECT_TRUE(wintest::ReadBytes(dir() / L"out.tsd") == docs);
  EXPECT_EQ(Calls("CeReadFile"), (std::vector<std::string>{"CeReadFile 10000 10000", "CeReadFile 10000 10000",
                                                           "CeReadFile 10000 5000"}));
  EXPECT_TRUE(Logged(L"Размер out.tsd - 25000"));
  EXPECT_TRUE(Logged(L"Данные получены"));
}

TEST_F(KestrelDeviceTest, RetryYesConnectsWhenTheDeviceAppears) {
  const std::string db = Pattern(1000, 3);
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", db);
  Config(kSendNoConvert + "showmsg=0\r\n");
  Emulator("[faults]\r\nabsent_attempts=1\r\n");
  auto p = Start();
  ExpectBox(*p, L"Не удалось подключиться к ТСД. Повторить попытку?", IDYES, L"device-retry-question");
  ASSERT_TRUE(p->WaitForExit(15s));
  ExpectSucceeded(*p);
  EXPECT_TRUE(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")) == db);
  const auto log = LogMessages();
  const auto absent = std::find(log.begin(), log.end(), L"ТСД не подключен");
  ASSERT_NE(absent, log.end());
  EXPECT_NE(std::find(absent, log.end(), L"ТСД подключен"), log.end());
}

TEST_F(KestrelDeviceTest, RetryNoEndsTheProgramWithoutTouchingTheDevice) {
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", "db");
  Config(kSendNoConvert);
  Emulator("[faults]\r\nnever_connect=1\r\n");
  auto p = Start();
  ExpectBox(*p, L"Не удалось подключиться к ТСД. Повторить попытку?", IDNO);
  ASSERT_TRUE(p->WaitForExit(10s)) << "No ends the program even though the job failed";
  EXPECT_EQ(p->ExitCode(), static_cast<DWORD>(common::kExitFailed)) << "and the run says it failed";
  EXPECT_EQ(LoggedFailure(), u"ТСД не подключен");
  EXPECT_FALSE(fs::exists(DeviceFile(L"dbtsd_v2.2.sdf")));
  EXPECT_TRUE(Logged(L"ТСД не подключен"));
}

TEST_F(KestrelDeviceTest, RefusedRemoteApiShowsItsBoxAndLeavesTheWindow) {
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", "db");
  Config(kSendNoConvert);
  Emulator("[faults]\r\nrefuse=1\r\n");
  auto p = Start();
  ExpectBox(*p, L"Не установлен ActiveSync или Windows Mobile Device Center!", IDOK, L"device-refused");
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_EQ(Calls("CeRapiInitEx").size(), 1u) << "no retry after a refusal";
  EXPECT_EQ(LoggedFailure(), u"Не установлен ActiveSync или Windows Mobile Device Center");
  EXPECT_TRUE(Logged(L"Не установлен ActiveSync или Windows Mobile Device Center"));
}

// No sync software on the PC: no rapi.dll can be loaded (run under tests/wine/run-without-library
// rapi, as kestrel_without_the_sync_software). The program has started, and each device job fails
// as when the remote API refuses, without a retry.
TEST_F(KestrelDeviceTest, WithoutTheSyncSoftwareADeviceJobFailsWithItsText) {
  ASSERT_FALSE(wintest::LoadsFromSystemFolder(L"rapi.dll")) << "the PC must lack the remote API";
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", "db");
  wintest::WriteBytes(DeviceFile(L"out.tsd"), "documents");
  Emulator("");
  for (const auto& job : {kSendNoConvert, kFetchOnly}) {
    SCOPED_TRACE(job);
    fs::remove(dir() / L"exelog.txt");
    Config(job);
    auto p = Start();
    ExpectBox(*p, L"Не установлен ActiveSync или Windows Mobile Device Center!", IDOK, L"device-no-sync-software");
    ExpectWindowLeftOpenThenClose(*p);
    EXPECT_EQ(LoggedFailure(), u"Не установлен ActiveSync или Windows Mobile Device Center");
    EXPECT_TRUE(Logged(L"Не установлен ActiveSync или Windows Mobile Device Center"));
    EXPECT_FALSE(fs::exists(dir() / L"rapi-emulator.log")) << "no remote API was reached";
  }
  EXPECT_EQ(wintest::ReadBytes(dir() / L"dbtsd_v2.2.sdf"), "db");
  EXPECT_FALSE(fs::exists(dir() / L"out.tsd"));
}

// A rapi.dll that a user put beside Kestrel.exe (the folder is writable for the exchange data) is
// never the one a job runs: the remote API comes from the system folder.
TEST_F(KestrelDeviceTest, AJobTakesTheRemoteApiOfTheSystemFolderNotACopyBesideTheProgram) {
  fs::copy_file(RAPI_EMULATOR_DLL, dir() / L"rapi.dll");
  wintest::WriteBytes(DeviceFile(L"out.tsd"), "documents");
  Config(kFetchOnly + "showmsg=0\r\n");
  Emulator("");
  auto p = Start();
  ASSERT_TRUE(p->WaitForExit(10s));
  ExpectSucceeded(*p);
  EXPECT_EQ(wintest::ReadBytes(dir() / L"out.tsd"), "documents");
  const auto loaded = Calls(device_emulator::kLoadedFrom);
  ASSERT_EQ(loaded.size(), 1u) << "the emulator says once where it was loaded from";
  const fs::path file = common::FromUtf8(loaded[0].substr(std::string_view(device_emulator::kLoadedFrom).size()));
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(file, wintest::SystemFolder() / L"rapi.dll", ec)) << loaded[0];
  EXPECT_FALSE(fs::equivalent(file, dir() / L"rapi.dll", ec)) << loaded[0];
}

TEST_F(KestrelDeviceTest, LinkDroppedHalfWayThroughThePullKeepsTheOldDocumentsWhole) {
  wintest::WriteBytes(DeviceFile(L"out.tsd"), Pattern(25000, 5));
  wintest::WriteBytes(dir() / L"out.tsd", "documents of an earlier run");
  Config(kFetchOnly);
  Emulator("[faults]\r\ndrop_after=15000\r\n");
  auto p = Start();
  const auto box = wintest::WaitForMessageBox(p->Id(), kBoxTimeout);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text.rfind(L"Ошибка получения файла из ТСД!", 0), 0u) << "got: " << box->text.size();
  wintest::Screenshot(box->hwnd, L"device-pull-dropped");
  wintest::Answer(*box, IDOK);
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_EQ(wintest::ReadBytes(dir() / L"out.tsd"), "documents of an earlier run");
  EXPECT_FALSE(fs::exists(dir() / L"out.tsd.part"));
  EXPECT_TRUE(Logged(L"Ошибка при получении данных"));
}

TEST_F(KestrelDeviceTest, TerminalWithoutDocumentsIsToldAndNothingIsCreatedOnIt) {
  wintest::WriteBytes(dir() / L"out.tsd", "documents of an earlier run");
  Config(kFetchOnly);
  Emulator("");
  auto p = Start();
  ExpectBox(*p, L"Ошибка получения файла из ТСД!\r\nна ТСД нет файла out.tsd", IDOK);
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_FALSE(fs::exists(DeviceFile(L"out.tsd")));
  EXPECT_EQ(wintest::ReadBytes(dir() / L"out.tsd"), "documents of an earlier run");
  EXPECT_EQ(LoggedFailure(), u"Ошибка получения файла из ТСД! на ТСД нет файла out.tsd");
}

TEST_F(KestrelDeviceTest, FailingWritesFailThePushAndTheTerminalKeepsItsDatabase) {
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", Pattern(150000, 13));
  wintest::WriteBytes(DeviceFile(L"dbtsd_v2.2.sdf"), "the terminal's working database");
  Config(kSendNoConvert);
  Emulator("[faults]\r\ndrop_after=120000\r\n");
  auto p = Start();
  ExpectBox(*p, kPushCutOffPartLeft, IDOK);
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_TRUE(Logged(L"Ошибка при передаче данных"));
  EXPECT_FALSE(Logged(L"Данные выгружены"));
  EXPECT_TRUE(LoggedFailure().value_or(u"").starts_with(u"При передаче возникли ошибки! "));
  EXPECT_EQ(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")), "the terminal's working database");
}

// A push cut off half-way: over a new connection the partial file is removed; when the device does
// not come back it is left, the operator is told so, and the next push replaces it. The terminal
// keeps its database throughout, and the operator reads that it does.
TEST_F(KestrelDeviceTest, ACutOffPushLeavesNoPartialFileOnceTheDeviceAnswers) {
  const std::string db = Pattern(250000, 17);
  const fs::path part = DeviceFile(L"dbtsd_v2.2.sdf.part");
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", db);
  wintest::WriteBytes(DeviceFile(L"dbtsd_v2.2.sdf"), "the terminal's working database");
  Config(kSendNoConvert);

  Emulator("[faults]\r\ndrop_after=120000\r\nreconnect_after_drop=1\r\n");
  auto p = Start();
  ExpectBox(*p, L"При передаче возникли ошибки!\r\nНа ТСД осталась прежняя база данных.", IDOK);
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_FALSE(fs::exists(part)) << "removed over a new connection";
  EXPECT_EQ(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")), "the terminal's working database");

  // The device stays away after the break: the partial file stays, until the next push.
  fs::remove(dir() / L"exelog.txt");
  Emulator("[faults]\r\ndrop_after=120000\r\n");
  p = Start();
  ExpectBox(*p, kPushCutOffPartLeft, IDOK);
  ExpectWindowLeftOpenThenClose(*p);
  EXPECT_EQ(fs::file_size(part), 120000u);
  EXPECT_EQ(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")), "the terminal's working database");

  fs::remove(dir() / L"exelog.txt");
  Emulator("");
  p = Start();
  ExpectBox(*p, L"Передача файла на ТСД успешно завершена!", IDOK);
  ASSERT_TRUE(p->WaitForExit(10s));
  ExpectSucceeded(*p);
  EXPECT_EQ(wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf")), db);
  EXPECT_FALSE(fs::exists(part));
}

// A fault at one chosen call of rapi.dll, as the real program meets it. Calls count from the start:
// push: start, create, three writes, close, move, delete, move; pull: start, open, size, reads.
TEST_F(KestrelDeviceTest, FaultAtAChosenCallFailsTheTransferAndKeepsTheFiles) {
  struct Case {
    const char* name;
    std::string config;
    bool push;
    const char* faults;
  } cases[] = {
      {"second write short", kSendNoConvert, true, "fail_call=4\r\nfail_kind=short\r\n"},
      {"move into place refused", kSendNoConvert, true, "fail_call=9\r\nfail_kind=fail\r\n"},
      {"second read ends early", kFetchOnly, false, "fail_call=5\r\nfail_kind=nothing\r\n"},
      {"size query fails", kFetchOnly, false, "fail_call=3\r\nfail_kind=fail\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", Pattern(250000, 21));
    wintest::WriteBytes(DeviceFile(L"dbtsd_v2.2.sdf"), "the terminal's working database");
    wintest::WriteBytes(DeviceFile(L"out.tsd"), Pattern(25000, 23));
    wintest::WriteBytes(dir() / L"out.tsd", "documents of an earlier run");
    fs::remove(dir() / L"exelog.txt");
    Config(c.config);
    Emulator(std::string("[faults]\r\n") + c.faults);
    auto p = Start();
    const auto box = wintest::WaitForMessageBox(p->Id(), kBoxTimeout);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text.rfind(c.push ? L"При передаче возникли ошибки!" : L"Ошибка получения файла из ТСД!", 0), 0u);
    EXPECT_TRUE(wintest::Answer(*box, IDOK));
    ExpectWindowLeftOpenThenClose(*p);
    const std::string device_db = wintest::ReadBytes(DeviceFile(L"dbtsd_v2.2.sdf"));
    EXPECT_TRUE(device_db == "the terminal's working database" || !fs::exists(DeviceFile(L"dbtsd_v2.2.sdf")))
        << "never a truncated database under the terminal's name";
    EXPECT_EQ(wintest::ReadBytes(dir() / L"out.tsd"), "documents of an earlier run");
    EXPECT_FALSE(fs::exists(dir() / L"out.tsd.part"));
  }
}

TEST_F(KestrelDeviceTest, StartSignalledWithAFailedResultIsNoConnection) {
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", "db");
  Config(kSendNoConvert);
  Emulator("[faults]\r\nfail_call=1\r\nfail_kind=short\r\n");
  auto p = Start();
  ExpectBox(*p, L"Не удалось подключиться к ТСД. Повторить попытку?", IDNO);
  ASSERT_TRUE(p->WaitForExit(10s));
  EXPECT_EQ(p->ExitCode(), static_cast<DWORD>(common::kExitFailed));
  EXPECT_FALSE(fs::exists(DeviceFile(L"dbtsd_v2.2.sdf")));
  EXPECT_TRUE(Logged(L"ТСД не подключен"));
  EXPECT_FALSE(Logged(L"ТСД подключен"));
}

TEST_F(KestrelDeviceTest, OperatorButtonsPushAndPullInManualMode) {
  // No config.ini: bare file names in the current folder, and an empty device folder in Edit2,
  // so the device files lie at the root of the emulated terminal.
  const std::string db = Pattern(120000, 17);
  wintest::WriteBytes(dir() / L"dbtsd_v2.2.sdf", db);
  wintest::WriteBytes(dir() / L"device" / L"out.tsd", "документы");
  Emulator("");
  auto p = Start();
  const HWND main = wintest::WaitForWindow(p->Id(), L"Kestrel", L"TFMain", 10s);
  ASSERT_NE(main, nullptr);
  const auto button1 = wintest::ControlNamed(main, L"Button1");
  const auto button6 = wintest::ControlNamed(main, L"Button6");
  ASSERT_TRUE(button1 && button6);

  wintest::PostClick(button1->hwnd);
  ExpectBox(*p, L"Передача файла на ТСД успешно завершена!", IDOK);
  EXPECT_TRUE(wintest::ReadBytes(dir() / L"device" / L"dbtsd_v2.2.sdf") == db);
  const auto memo = wintest::ControlNamed(main, L"Memo2");
  ASSERT_TRUE(memo.has_value());
  EXPECT_EQ(Lines(std::string(memo->caption.begin(), memo->caption.end())).size(), 2u) << "one line per block";

  wintest::PostClick(button6->hwnd);
  ExpectBox(*p, L"Получение файла выполнено!", IDOK);
  EXPECT_EQ(wintest::ReadBytes(dir() / L"out.tsd"), "документы");
  wintest::Screenshot(main, L"device-manual-mode");
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(p->WaitForExit(10s));
  ExpectSucceeded(*p);  // a session without a job ends as one that succeeded
}

}  // namespace
