// The component driven through COM by the host emulator: each script's printed results are
// compared line by line with its .expected file ("*" after a colon matches any value there).
// The same scripts run through Native API too, compared with the same files in the form both
// technologies share, apart from the answers in which the technologies rightly differ.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

bool StartsWithAny(const std::string& line, std::initializer_list<const char*> heads) {
  for (const char* head : heads)
    if (line.starts_with(head)) return true;
  return false;
}

// A printed answer in the words both technologies share: "ok" or "no" for the technology's own
// answer word (an HRESULT's name, true or false), dropped where Native API answers with the
// value alone; the lines of one technology's start-up and reference counting are left out (empty).
std::string Shared(const std::string& line) {
  if (StartsWithAny(line, {"CoCreateInstance:", "GetClassNames:", "GetAttachType:", "SetPlatformCapabilities:",
                           "GetClassObject:", "setMemManager:", "refs:", "DllCanUnloadNow:"}))
    return {};
  if (line.starts_with("Init: ")) return line.starts_with("Init: S_OK") || line == "Init: true" ? "Init: ok" : line;
  if (line == "GetInfo: S_OK BSTR \"2000\"") return "GetInfo: 2000";
  if (line == "Done: S_OK") return "Done";
  if (line.starts_with("release: 0 refs ") || line == "DestroyObject: 0") return "released";
  const bool value_alone = StartsWithAny(line, {"GetNProps:", "GetNMethods:", "FindProp:", "FindMethod:", "GetPropName:",
                                                "GetMethodName:", "GetNParams(", "IsPropReadable(", "IsPropWritable(",
                                                "HasRetVal("});
  const bool answered = StartsWithAny(line, {"GetPropVal(", "SetPropVal(", "CallAsFunc(", "CallAsProc(",
                                             "GetParamDefValue(", "RegisterExtensionAs:"});
  if (!value_alone && !answered) return line;
  const std::size_t colon = line.find(line[line.find_first_of("(:")] == '(' ? "): " : ": ");
  const std::size_t word_at = colon + (line[colon] == ')' ? 3 : 2);
  const std::size_t word_end = std::min(line.find(' ', word_at), line.size());
  const std::string word = line.substr(word_at, word_end - word_at);
  const bool hresult = word.starts_with("S_") || word.starts_with("E_") || word.starts_with("0x");
  if (!hresult && word != "true" && word != "false") return line;
  const std::string rest = line.substr(std::min(word_end + 1, line.size()));
  if (value_alone) return line.substr(0, word_at) + rest;
  return line.substr(0, word_at) + (word == "S_OK" || word == "true" ? "ok" : "no") + (rest.empty() ? "" : " " + rest);
}

std::vector<std::string> SharedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines)
    if (auto shared = Shared(line); !shared.empty()) out.push_back(shared);
  return out;
}

// Where the technologies rightly differ, in the shared form: COM's line, then Native API's.
using Differences = std::set<std::pair<std::string, std::string>>;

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
  // Through Native API (`native`) both sides are compared in their shared form, and a line pair
  // listed in `differences` is taken as the technologies' rightful difference.
  std::vector<std::string> RunScript(const std::string& name, bool native = false,
                                     const Differences& differences = {}) {
    const std::string scripts = SCRIPTS_DIR;
    const std::wstring script = FromBuildTree((scripts + "/" + name + ".script").c_str());
    std::string output;
    const std::wstring technology = native ? L" --native \"" + dll_ + L"\"" : L"";
    EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\"" + technology + L" \"" + script + L"\"", &output),
              0)
        << output;
    const auto expected_text = common::ReadFileBytes(common::ToPath(
        common::FromUtf8(WideToUtf8(FromBuildTree((scripts + "/" + name + ".expected").c_str())))));
    EXPECT_TRUE(expected_text) << name;
    const auto got = native ? SharedLines(Lines(output)) : Lines(output);
    const auto want = native ? SharedLines(Lines(expected_text.value_or(""))) : Lines(expected_text.value_or(""));
    std::set<std::pair<std::string, std::string>> met;
    for (std::size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
      const std::string g = k < got.size() ? got[k] : "(missing)";
      const std::string w = k < want.size() ? want[k] : "(nothing more)";
      if (differences.count({w, g})) {
        met.insert({w, g});
        continue;
      }
      if (!Matches(g, w)) {
        ADD_FAILURE() << name << (native ? " through Native API" : "") << " line " << k + 1 << "\n  got:  " << g
                      << "\n  want: " << w;
        break;
      }
    }
    // Every difference listed is one the run showed: a list that outlives its cause hides nothing.
    for (const auto& d : differences)
      EXPECT_TRUE(met.count(d)) << name << ": no longer differs: " << d.first << " / " << d.second;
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
  // Reading RecordCount needs the batch terminal's control, installed here for neither kind of
  // process: both builds say so alike, as the expected output has it.
  RunScript("host_calls");
  EXPECT_NE(LogText().find(" - ПолучитьКоличествоПолей\r\n"), std::string::npos) << LogText();
}

TEST_F(HostScripts, EveryHostReferenceIsReleased) { RunScript("references"); }

TEST_F(HostScripts, AHostWithoutInterfacesGetsNoReports) { RunScript("no_interfaces"); }

TEST_F(HostScripts, RequestsBeforeInitAndAfterDone) { RunScript("before_init"); }

// The driver class as the equipment library loads it, with out-parameters kept and passed on.
TEST_F(HostScripts, TheDriverClassBesideTheComponent) { RunScript("driver_calls"); }

// Through Native API the names come back (COM's host answers them itself), the method count takes
// in PayCardKazKom, and a function called as a procedure is not refused.
TEST_F(HostScripts, SearchReadWriteAndCallsThroughNativeApi) {
  std::ofstream(WideToUtf8(folder_ + L"\\config.ini").c_str()) << "[FieldsParams]\r\nOutFieldsCount=4\r\n";
  RunScript("host_calls", true,
            {{"GetNMethods: 16", "GetNMethods: 17"},
             {"GetPropName: \"\"", "GetPropName: \"Version\""},
             {"GetMethodName: \"\"", "GetMethodName: \"DownLoadTable\""},
             {"CallAsProc(15): no", "CallAsProc(15): ok"}});
}

TEST_F(HostScripts, RequestsBeforeInitAndAfterDoneThroughNativeApi) { RunScript("before_init", true); }

TEST_F(HostScripts, TheDriverClassBesideTheComponentThroughNativeApi) {
  RunScript("driver_calls", true);
}

// The host's side of Native API catches a component that misuses its memory: the run prints the
// misuse after the call that made it and fails.
TEST_F(HostScripts, AMisuseOfTheHostsMemoryFailsTheRun) {
  const std::wstring dll = folder_ + L"\\misbehaving-addin.dll";
  ASSERT_TRUE(CopyInto(FromBuildTree(MISBEHAVING_ADDIN), dll));
  struct Case {
    const char* class_name;
    const char* script_tail;
    const char* printed;  // the line the misuse shows as, up to the block's address
  };
  for (const Case& c : {Case{"Foreign", "", "memory manager: not allocated here:"},
                        Case{"Taker", "call 0 s:text\n", "memory manager: freed a block the host owns:"},
                        Case{"Twice", "", "memory manager: freed twice:"},
                        Case{"Keeper", "release\n", "memory manager: 1 blocks never given back"}}) {
    SCOPED_TRACE(c.class_name);
    const std::wstring script = folder_ + L"\\misuse.script";
    std::ofstream(WideToUtf8(script).c_str(), std::ios::binary)
        << "create native \"" << WideToUtf8(dll) << "\" " << c.class_name << "\n" << c.script_tail;
    std::string output;
    EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" \"" + script + L"\"", &output), 2) << output;
    EXPECT_NE(output.find(std::string("\n") + c.printed), std::string::npos) << output;
  }
}

// Every member that writes an out-parameter gets the host's own text there and writes its answer
// over it: the emulator's memory manager fails the run on any free of a block the host owns.
TEST_F(HostScripts, NoOutParameterFreesTheHostsTextThroughNativeApi) {
  const std::string scripts = SCRIPTS_DIR;
  const std::wstring script = FromBuildTree((scripts + "/out_params.script").c_str());
  std::string output;
  EXPECT_EQ(wine_tests::Run(L"\"" + FromBuildTree(ADDIN_HOST) + L"\" --native \"" + dll_ + L"\" \"" + script + L"\"",
                            &output),
            0)
      << output;
  EXPECT_EQ(output.find("memory manager:"), std::string::npos) << output;
  std::size_t written = 0;
  for (const auto& line : Lines(output))
    if (line.starts_with("  param ")) ++written;
  EXPECT_GE(written, 11u) << output;  // each of the eleven members wrote back at least one answer
}

TEST_F(HostScripts, TenThousandCallsLeakNothing) {
  const auto out = RunScript("leak");
  for (const auto& line : out) {
    if (!line.starts_with("memory growth KB: ")) continue;
    EXPECT_LT(std::stol(line.substr(18)), 1024) << line;
  }
}

// Through Native API every text crosses in the host's memory: a block the component keeps, frees
// twice or frees without having it fails the emulator's run (RunScript checks its exit code).
TEST_F(HostScripts, TenThousandCallsLeakNothingThroughNativeApi) {
  const auto out = RunScript("leak", true);
  for (const auto& line : out) {
    if (!line.starts_with("memory growth KB: ")) continue;
    EXPECT_LT(std::stol(line.substr(18)), 1024) << line;
  }
}

}  // namespace
}  // namespace terminals
