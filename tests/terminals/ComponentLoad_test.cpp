#include "terminals/ComponentLoad.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminals/exchange/Error.h"
#include "tests/terminals/FakeExchange.h"

namespace terminals {
namespace {

enum class Step { None, Discover, Path };

class ScriptedLoad : public LoadSteps {
 public:
  explicit ScriptedLoad(Step failing) : failing_(failing) {}
  LoadState Discover() override {
    FailAt(Step::Discover);
    LoadState load;
    load.component_folder = u"C:\\Учёт\\";
    load.host_folder = u"C:\\Host\\";
    return load;
  }
  std::u16string ModulePath() override {
    FailAt(Step::Path);
    return u"C:\\Учёт\\Scanner.dll";
  }

 private:
  void FailAt(Step step) const {
    if (step == failing_) throw Error(u"сбой");
  }
  Step failing_;
};

TEST(ComponentLoad, EveryFailureFallsBackToWhatWasFound) {
  const struct {
    Step failing;
    std::u16string name, component_folder;
  } cases[] = {
      {Step::None, u"Scanner", u"C:\\Учёт\\"},
      {Step::Discover, u"Terminals", u""},
      {Step::Path, u"Terminals", u"C:\\Учёт\\"},
  };
  for (const auto& c : cases) {
    ScriptedLoad steps(c.failing);
    const LoadState load = LoadStateWithFallbacks(steps);
    const int step = static_cast<int>(c.failing);
    EXPECT_EQ(load.component_name, c.name) << step;
    EXPECT_EQ(load.component_folder, c.component_folder) << step;
  }
}

TEST(ComponentLoad, TheConfigPathLineIsWrittenOrItsFailureKeptForTheHost) {
  for (const bool fail : {false, true}) {
    testing::FakeExchange fake;
    fake.fail_log = fail;
    LoadState load;
    load.component_folder = u"C:\\Учёт\\";
    Environment env(fake.Ports(), load);
    const auto failure = WriteConfigPathLine(env);
    if (fail) {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(*failure, u"Ошибка ввода-вывода: не удалось записать в файл C:\\Учёт\\log.txt");
      EXPECT_TRUE(fake.log.empty());
    } else {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(fake.log, std::vector<std::u16string>{u"config path - C:\\Учёт\\"});
    }
  }
}

}  // namespace
}  // namespace terminals
