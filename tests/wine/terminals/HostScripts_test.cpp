// The component driven through COM by the host emulator: each script's printed results are
// compared line by line with its .expected file ("*" after a colon matches any value there).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using namespace wine_tests;

bool Matches(const std::string& got, const std::string& want) {
  if (want.size() >= 2 && want.ends_with(": *")) return got.starts_with(want.substr(0, want.size() - 1));
  return got == want;
}

// One registered copy serves every script of the suite.
class HostScripts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = FreshFolder(L"host scripts");
    dll_ = folder_ + L"\\Terminals.dll";
    registered_ = CopyInto(FromBuildTree(TERMINALS_DLL), dll_) &&
                  wine_tests::Run(L"regsvr32.exe /s \"" + dll_ + L"\"") == 0;
  }
  static void TearDownTestSuite() { wine_tests::Run(L"regsvr32.exe /s /u \"" + dll_ + L"\""); }
  void SetUp() override { ASSERT_TRUE(registered_); }

  // Runs scripts/<name>.script and compares with scripts/<name>.expected; gives the output.
  std::vector<std::string> RunScript(const std::string& name) {
    const std::string scripts = SCRIPTS_DIR;
    const std::wstring script = FromBuildTree((scripts + "/" + name + ".script").c_str());
    std::string output;
    EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" \"" + script + L"\"", &output), 0) << output;
    const auto expected_text = common::ReadFileBytes(common::ToPath(
        common::FromUtf8(WideToUtf8(FromBuildTree((scripts + "/" + name + ".expected").c_str())))));
    EXPECT_TRUE(expected_text) << name;
    const auto got = Lines(output);
    const auto want = Lines(expected_text.value_or(""));
    for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
      const std::string g = k < got.size() ? got[k] : "(missing)";
      const std::string w = k < want.size() ? want[k] : "(nothing more)";
      if (!Matches(g, w)) {
        ADD_FAILURE() << name << " line " << k + 1 << "\n  got:  " << g << "\n  want: " << w;
        break;
      }
    }
    return got;
  }

  std::string LogText() {
    const auto bytes = common::ReadFileBytes(common::ToPath(common::FromUtf8(WideToUtf8(folder_ + L"\\log.txt"))));
    return common::ToUtf8(common::DecodeAnsi(bytes.value_or("")));
  }

  static inline std::wstring folder_, dll_;
  static inline bool registered_ = false;
};

TEST_F(HostScripts, SearchReadWriteAndCalls) {
  std::ofstream(WideToUtf8(folder_ + L"\\config.ini").c_str()) << "[FieldsParams]\r\nOutFieldsCount=4\r\n";
  const auto output = RunScript("host_calls");
  EXPECT_NE(LogText().find(" - ПолучитьКоличествоПолей\r\n"), std::string::npos) << LogText();
  // Reading RecordCount needs the batch terminal's control: not installed here in a 32-bit
  // process, out of reach of a 64-bit one.
  const std::string refusal =
      sizeof(void*) == 8
          ? "Ошибка чтения свойства: Пакетный терминал недоступен из 64-разрядного приложения: компонент связи с "
            "терминалом сбора данных (OseComm) работает только в 32-разрядном процессе. Используйте 32-разрядный клиент."
          : "Ошибка чтения свойства: Не найден компонент связи с терминалом сбора данных (OseComm): он не установлен "
            "или не зарегистрирован в системе. Установите программное обеспечение терминала и повторите.";
  EXPECT_EQ(std::count(output.begin(), output.end(),
                       "error-log: wCode=1006 scode=0x80004005 source=\"Terminals\" description=\"" + refusal + "\""),
            1);
}

TEST_F(HostScripts, EveryHostReferenceIsReleased) { RunScript("references"); }

TEST_F(HostScripts, AHostWithoutInterfacesGetsNoReports) { RunScript("no_interfaces"); }

TEST_F(HostScripts, RequestsBeforeInitAndAfterDone) { RunScript("before_init"); }

// The driver class as the equipment library loads it, with out-parameters kept and passed on.
TEST_F(HostScripts, TheDriverClassBesideTheComponent) { RunScript("driver_calls"); }

TEST_F(HostScripts, TenThousandCallsLeakNothing) {
  const auto out = RunScript("leak");
  for (const auto& line : out) {
    if (!line.starts_with("memory growth KB: ")) continue;
    EXPECT_LT(std::stol(line.substr(18)), 1024) << line;
  }
}

}  // namespace
}  // namespace terminals
