#include "terminals/ComponentLoad.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "terminals/exchange/Error.h"
#include "tests/terminals/FakeExchange.h"

namespace terminals {
namespace {

enum class Step { None, Discover, Path, Installer, Facts };

// A component unpacked by the host into a folder of its own; the installer recorded C:\Учёт\,
// where Kestrel.exe lies.
class ScriptedLoad : public LoadSteps {
 public:
  explicit ScriptedLoad(Step failing) : failing_(failing) {}
  LoadState Discover() override {
    FailAt(Step::Discover);
    LoadState load;
    load.component_folder = u"C:\\1C\\Addins\\";
    load.host_folder = u"C:\\Host\\";
    return load;
  }
  std::u16string ModulePath() override {
    FailAt(Step::Path);
    return u"C:\\1C\\Addins\\Scanner.dll";
  }
  std::optional<std::u16string> InstallerFolder() override {
    FailAt(Step::Installer);
    return u"C:\\Учёт";
  }
  FileFacts Facts(const std::u16string& path) override {
    FailAt(Step::Facts);
    if (path == u"C:\\Учёт\\") return {FileFacts::Folder, 0};
    if (path == u"C:\\Учёт\\Kestrel.exe") return {FileFacts::File, 1};
    return {};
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
    std::u16string name, component_folder, exchange_folder;
  } cases[] = {
      {Step::None, u"Scanner", u"C:\\1C\\Addins\\", u"C:\\Учёт\\"},
      {Step::Discover, u"Terminals", u"", u""},
      {Step::Path, u"Terminals", u"C:\\1C\\Addins\\", u"C:\\Учёт\\"},
      {Step::Installer, u"Scanner", u"C:\\1C\\Addins\\", u"C:\\1C\\Addins\\"},
      {Step::Facts, u"Scanner", u"C:\\1C\\Addins\\", u"C:\\1C\\Addins\\"},
  };
  for (const auto& c : cases) {
    ScriptedLoad steps(c.failing);
    const LoadState load = LoadStateWithFallbacks(steps);
    const int step = static_cast<int>(c.failing);
    EXPECT_EQ(load.component_name, c.name) << step;
    EXPECT_EQ(load.component_folder, c.component_folder) << step;
    EXPECT_EQ(load.exchange.folder, c.exchange_folder) << step;
  }
}

TEST(ComponentLoad, TheConfigPathLinesAreWrittenOrTheirFailureKeptForTheHost) {
  for (const bool fail : {false, true}) {
    testing::FakeExchange fake;
    fake.fail_log = fail;
    ScriptedLoad steps(Step::None);
    Environment env(fake.Ports(), LoadStateWithFallbacks(steps));
    const auto failure = WriteConfigPathLine(env);
    if (fail) {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(*failure, u"Ошибка ввода-вывода: не удалось записать в файл C:\\Учёт\\log.txt");
      EXPECT_TRUE(fake.log.empty());
    } else {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(fake.log, (std::vector<std::u16string>{
                              u"config path - C:\\Учёт\\",
                              u"Папка обмена - C:\\Учёт\\ (записана установщиком)"}));
    }
  }
}

}  // namespace
}  // namespace terminals
