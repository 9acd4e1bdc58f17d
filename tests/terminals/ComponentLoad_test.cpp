#include "terminals/ComponentLoad.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminals/Error.h"

namespace terminals {
namespace {

enum class Step { None, Folders, Log, Reset, Path };

class ScriptedLoad : public LoadSteps {
 public:
  explicit ScriptedLoad(Step failing) : failing_(failing) {}
  std::vector<std::u16string> log;
  bool reset = false;

  std::u16string FixFolders() override {
    FailAt(Step::Folders);
    return u"C:\\Учёт\\";
  }
  void WriteLog(std::u16string_view message) override {
    FailAt(Step::Log);
    log.emplace_back(message);
  }
  void ResetReportState() override {
    FailAt(Step::Reset);
    reset = true;
  }
  std::u16string ModulePath() override {
    FailAt(Step::Path);
    return u"C:\\Учёт\\Scanner.dll";
  }

 private:
  void FailAt(Step step) const {
    if (step == failing_) throw Error(u"Ошибка ввода-вывода: не удалось записать в файл C:\\Учёт\\log.txt");
  }
  Step failing_;
};

TEST(ComponentLoad, EveryFailureFallsBackAndALogFailureWaitsForTheHost) {
  const struct {
    Step failing;
    std::u16string name;
    bool logged, reset, log_failure;
  } cases[] = {
      {Step::None, u"Scanner", true, true, false},
      {Step::Log, u"Scanner", false, true, true},  // the load goes on; the host hears of it later
      {Step::Folders, u"Terminals", false, false, false},
      {Step::Reset, u"Terminals", true, false, false},
      {Step::Path, u"Terminals", true, true, false},
  };
  for (const auto& c : cases) {
    ScriptedLoad steps(c.failing);
    LoadOutcome outcome = LoadComponent(steps);
    const int step = static_cast<int>(c.failing);
    EXPECT_EQ(outcome.component_name, c.name) << step;
    EXPECT_EQ(steps.log, c.logged ? std::vector<std::u16string>{u"config path - C:\\Учёт\\"}
                                  : std::vector<std::u16string>{})
        << step;
    EXPECT_EQ(steps.reset, c.reset) << step;
    const auto failure = outcome.TakeLogFailure();
    EXPECT_EQ(failure.has_value(), c.log_failure) << step;
    if (failure) {
      EXPECT_EQ(*failure, u"Ошибка ввода-вывода: не удалось записать в файл C:\\Учёт\\log.txt");
    }
    EXPECT_EQ(outcome.TakeLogFailure(), std::nullopt) << step << ": handed over once";
  }
}

}  // namespace
}  // namespace terminals
