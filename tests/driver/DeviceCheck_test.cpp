/*
 * Checks how facts about the workplace turn into Russian lines for the user and into a ready or
 * not ready answer. Each test makes up a WindowsTerminalFacts value and passes it with a fixed
 * ExchangeFolder to DeviceCheckLines. DeviceReady gets the facts without the folder, and its
 * answer is expected to agree with the lines. Messages are matched by fragments of their Russian
 * text, so rewording one means changing its fragment here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {
namespace {

using State = ServiceState;

// The baseline for the single-problem cases: each spoils one field of its own copy, so the
// resulting line can only come from that field.
WindowsTerminalFacts AllWell() { return {true, true, State::kRunning, State::kRunning}; }

// A component unpacked by the host, with the installer's folder taken.
ExchangeFolder Installed() {
  // The chosen folder is also the second entry of the list of places. The case without an exchange
  // server expects both entries in its message, each worded by its Source.
  return {u"C:\\Учёт\\", ExchangeFolder::Source::Installer,
          {{ExchangeFolder::Source::ModuleFolder, u"C:\\Users\\1C\\Addins\\"},
           {ExchangeFolder::Source::Installer, u"C:\\Учёт\\"}},
          std::nullopt};
}

bool Mentions(const std::u16string& line, std::u16string_view what) { return line.find(what) != std::u16string::npos; }

TEST(DeviceCheck, AllWellIsOneLineSayingSo) {
  const auto lines = DeviceCheckLines(Installed(), AllWell());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(u"Проверка пройдена")) << common::ToUtf8(lines[0]);
  EXPECT_TRUE(DeviceReady(AllWell()));
}

// Each fact that is wrong gives exactly one line, naming what is wrong and what to do about it.
TEST(DeviceCheck, OneLinePerProblemWithWhatToDo) {
  // The lambdas capture nothing, so they convert to a plain function pointer. The three fragments
  // are searched for separately and may stand in any order within the line.
  struct Case {
    const char* name;
    void (*spoil)(WindowsTerminalFacts&);
    std::u16string names, says, advises;
  } cases[] = {
      {"no exchange server", [](WindowsTerminalFacts& f) { f.exchange_server_found = false; }, u"Kestrel.exe",
       u"в папке компоненты C:\\Users\\1C\\Addins\\ и в папке C:\\Учёт\\, записанной установщиком",
       u"укажите его папку в параметре драйвера ExchangeFolder"},
      {"no remote API", [](WindowsTerminalFacts& f) { f.remote_api_found = false; }, u"rapi.dll", u"Не найдена",
       u"установите Windows Mobile Device Center"},
      {"manager missing", [](WindowsTerminalFacts& f) { f.remote_api_manager = State::kMissing; }, u"RapiMgr",
       u"не установлена", u"установите"},
      {"manager stopped", [](WindowsTerminalFacts& f) { f.remote_api_manager = State::kStopped; }, u"RapiMgr",
       u"остановлена", u"запустите"},
      {"manager paused", [](WindowsTerminalFacts& f) { f.remote_api_manager = State::kPaused; }, u"RapiMgr",
       u"приостановлена", u"продолжите"},
      {"connection starting", [](WindowsTerminalFacts& f) { f.connection_service = State::kChanging; }, u"WcesComm",
       u"запускается или останавливается", u"повторите проверку"},
      {"connection missing", [](WindowsTerminalFacts& f) { f.connection_service = State::kMissing; }, u"WcesComm",
       u"не установлена", u"установите"},
      {"connection unknown", [](WindowsTerminalFacts& f) { f.connection_service = State::kUnknown; }, u"WcesComm",
       u"не удалось узнать", u"от имени администратора"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowsTerminalFacts facts = AllWell();
    c.spoil(facts);
    const auto lines = DeviceCheckLines(Installed(), facts);
    // A failed ASSERT leaves the whole test, so lines[0] is not read from an empty vector, but the
    // remaining cases are skipped as well.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Mentions(lines[0], c.names)) << common::ToUtf8(lines[0]);
    EXPECT_TRUE(Mentions(lines[0], c.says)) << common::ToUtf8(lines[0]);
    EXPECT_TRUE(Mentions(lines[0], c.advises)) << common::ToUtf8(lines[0]);
    EXPECT_FALSE(Mentions(lines[0], u"Проверка пройдена"));
    EXPECT_FALSE(DeviceReady(facts));
  }
}

// A bare machine (as under Wine): every problem at once, in the order to put them right, and
// each service named in its own line.
TEST(DeviceCheck, EveryProblemAtOnceInOrder) {
  const WindowsTerminalFacts facts{false, false, State::kMissing, State::kMissing};
  const auto lines = DeviceCheckLines(Installed(), facts);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(Mentions(lines[0], u"Kestrel.exe"));
  EXPECT_TRUE(Mentions(lines[1], u"rapi.dll"));
  // Both services are in the same state here, so the negative halves catch one line that covers
  // both or names the wrong one.
  EXPECT_TRUE(Mentions(lines[2], u"RapiMgr") && !Mentions(lines[2], u"WcesComm"));
  EXPECT_TRUE(Mentions(lines[3], u"WcesComm") && !Mentions(lines[3], u"RapiMgr"));
  for (const auto& line : lines) EXPECT_EQ(line.find_first_of(u"\r\n"), std::u16string::npos) << "one line each";
}

}  // namespace
}  // namespace terminals::driver
