// Where the real Terminals.dll finds the exchange server when it lies apart from Kestrel.exe, as
// the host's own unpacked copy or the installed folder's 64-bit twin does: the folder that the
// installer records in the registry's 32-bit view (over a Kestrel.exe beside the component, which
// a user may have put there), the driver's ExchangeFolder parameter, and, with neither, the Russian
// text naming where it looked.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;

constexpr wchar_t kInstallerKey[] = L"SOFTWARE\\TerminalExchange";

// A registry key opened for the test, closed with it.
class Key {
 public:
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* Put() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// What the 32-bit installer writes: the folder with its trailing backslash, in the 32-bit view
// on either architecture.
bool RecordExchangeFolder(const std::wstring& folder) {
  Key key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS)
    return false;
  const std::wstring value = folder + L"\\";
  return RegSetValueExW(key.Get(), L"ExchangeFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void ForgetExchangeFolder() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kInstallerKey, KEY_WOW64_32KEY, 0); }

// A text as the host emulator prints it in quotes.
std::string Quoted(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

bool HasPart(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The component registered from a folder without Kestrel.exe; the stand-in server in another.
class ExchangeFolderWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = FreshFolder(L"unpacked component");
    installed_ = FreshFolder(L"installed exchange");
    ready_ = CopyInto(FromBuildTree(TERMINALS_DLL), module_ + L"\\Terminals.dll") &&
             CopyInto(FromBuildTree(STANDIN_KESTREL), installed_ + L"\\Kestrel.exe") &&
             wine_tests::Run(L"regsvr32.exe /s \"" + module_ + L"\\Terminals.dll\"") == 0;
  }
  static void TearDownTestSuite() {
    wine_tests::Run(L"regsvr32.exe /s /u \"" + module_ + L"\\Terminals.dll\"");
    ForgetExchangeFolder();
  }

  void SetUp() override {
    ASSERT_TRUE(ready_);
    ForgetExchangeFolder();
    for (const std::wstring& folder : {module_, installed_})
      for (const wchar_t* name : {L"in.tsd", L"log.txt", L"config.ini", L"standin-jobs.txt", L"session.script"})
        DeleteFileW((folder + L"\\" + name).c_str());
    DeleteFileW((module_ + L"\\Kestrel.exe").c_str());
  }
  void TearDown() override { ForgetExchangeFolder(); }

  static std::string In(const std::wstring& folder, const wchar_t* name) { return WideToUtf8(folder + L"\\" + name); }
  static std::string Bytes(const std::wstring& folder, const wchar_t* name) {
    return common::ReadFileBytes(common::ToPath(common::FromUtf8(In(folder, name)))).value_or("(missing)");
  }
  // The component log's messages in UTF-8, without their time stamps.
  static std::vector<std::string> Log(const std::wstring& folder) {
    std::vector<std::string> out;
    for (const auto& line : Lines(common::ToUtf8(common::DecodeAnsi(Bytes(folder, L"log.txt"))))) {
      const auto dash = line.find(" - ");
      out.push_back(dash == std::string::npos ? line : line.substr(dash + 3));
    }
    return out;
  }
  // Runs a session script of the host emulator; gives its output.
  static std::vector<std::string> Session(const std::string& script) {
    std::ofstream(In(module_, L"session.script"), std::ios::binary) << script;
    std::string output;
    EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" \"" + module_ + L"\\session.script\"", &output), 0)
        << output;
    return Lines(output);
  }
  static std::string Upload() {
    return "create AddIn.Terminals\n"
           "call AddInTable s:4600\ncall AddInTable s:Хлеб\ncall AddInTable s:25\ncall AddInTable s:\"\"\n"
           "call DownLoadTable\nget ResultDescription\n";
  }

  static inline std::wstring module_, installed_;
  static inline bool ready_ = false;
};

TEST_F(ExchangeFolderWine, TheComponentApartUsesTheFolderTheInstallerRecorded) {
  ASSERT_TRUE(RecordExchangeFolder(installed_));
  const auto out = Session(Upload());
  EXPECT_TRUE(HasPart(out, "CallAsFunc(3): S_OK I4 0")) << ::testing::PrintToString(out);
  EXPECT_EQ(Lines(Bytes(installed_, L"standin-jobs.txt"))[0], "job 1");
  EXPECT_EQ(Bytes(installed_, L"in.tsd"), common::EncodeAnsi(u"@0;4600;0;25;Хлеб;;\r\n"));
  const auto log = Log(installed_);
  const std::string installed = WideToUtf8(installed_) + "\\", module = WideToUtf8(module_) + "\\";
  EXPECT_EQ(log.at(0), "config path - " + installed) << ::testing::PrintToString(log);
  EXPECT_EQ(log.at(1), "Папка обмена - " + installed + " (записана установщиком)");
  EXPECT_TRUE(HasPart(log, installed + "Kestrel.exe"));
  for (const wchar_t* name : {L"log.txt", L"config.ini", L"in.tsd"})
    EXPECT_EQ(Bytes(module_, name), "(missing)") << WideToUtf8(name) << " beside the component";
}

// The installed folder's x64 inherits the rights of a folder users write: a Kestrel.exe put
// beside the 64-bit component is never started while the installer's record names the folder.
TEST_F(ExchangeFolderWine, AKestrelExeBesideTheComponentIsNotStartedOverTheRecordedFolder) {
  ASSERT_TRUE(CopyInto(FromBuildTree(STANDIN_KESTREL), module_ + L"\\Kestrel.exe"));
  ASSERT_TRUE(RecordExchangeFolder(installed_));
  const auto out = Session(Upload());
  EXPECT_TRUE(HasPart(out, "CallAsFunc(3): S_OK I4 0")) << ::testing::PrintToString(out);
  EXPECT_EQ(Lines(Bytes(installed_, L"standin-jobs.txt"))[0], "job 1");
  EXPECT_EQ(Bytes(module_, L"standin-jobs.txt"), "(missing)") << "the Kestrel.exe beside the component ran";
  EXPECT_EQ(Bytes(module_, L"in.tsd"), "(missing)");
}

TEST_F(ExchangeFolderWine, WithoutTheRecordTheMissingServerIsToldWithWhereItWasLookedFor) {
  const auto out = Session(Upload());
  const std::string module = WideToUtf8(module_) + "\\";
  const std::string text = "Не удалось запустить сервер обмена " + module + "Kestrel.exe: Kestrel.exe нет в папке компоненты " +
                           module + ".";
  EXPECT_TRUE(HasPart(out, "error-log: wCode=1006 scode=0x80004005 source=\"Terminals\" description=\"" + Quoted(text)))
      << ::testing::PrintToString(out);
  EXPECT_TRUE(HasPart(out, "S_OK BSTR \"" + Quoted(text))) << "ResultDescription";
  EXPECT_EQ(Bytes(installed_, L"standin-jobs.txt"), "(missing)");
  const auto log = Log(module_);
  EXPECT_EQ(log.at(0), "config path - " + module) << ::testing::PrintToString(log);
  EXPECT_TRUE(HasPart(log, "(папка компоненты: рядом нет Kestrel.exe, установщик папку не записал)"));
  EXPECT_TRUE(HasPart(log, text));
}

// The driver class takes its parameter over what the installer recorded.
TEST_F(ExchangeFolderWine, TheDriversParameterOverridesTheRecord) {
  ASSERT_TRUE(RecordExchangeFolder(module_));  // a folder without Kestrel.exe
  std::string parameter = WideToUtf8(installed_);
  for (char& c : parameter)
    if (c == '\\') c = '/';  // taken as the same folder, and needs no escapes in the script
  const auto out = Session(
      "create AddIn.TerminalsDriver\n"
      "call ПодключитьОборудование out:device s:ТерминалСбораДанных s:\"<Parameters>"
      "<Parameter Name=\\\"TerminalKind\\\" Value=\\\"Windows\\\"/>"
      "<Parameter Name=\\\"ExchangeFolder\\\" Value=\\\"" + parameter + "\\\"/></Parameters>\"\n"
      "packets ВыгрузитьТаблицу $device 3 3 full\n"
      "call ОтключитьОборудование $device\n");
  EXPECT_EQ(Lines(Bytes(installed_, L"standin-jobs.txt")).at(0), "job 1") << ::testing::PrintToString(out);
  EXPECT_NE(Bytes(installed_, L"in.tsd"), "(missing)");
  EXPECT_EQ(Bytes(module_, L"in.tsd"), "(missing)");
  const std::string installed = WideToUtf8(installed_) + "\\";
  EXPECT_TRUE(HasPart(Log(module_), "Папка обмена - " + installed + " (параметр драйвера ExchangeFolder)"))
      << "the component's log stays in its exchange folder";
}

}  // namespace
}  // namespace terminals
