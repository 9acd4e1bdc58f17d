#include <gtest/gtest.h>

#include "FakeOperations.h"
#include "kestrel/MainForm.h"
#include "tests/support/FakeEnvironment.h"

namespace kestrel {
namespace {

using testing::Dialog;
using testing::FakeEnvironment;
using testing::FakeOperations;
using Outcome = FakeOperations::Outcome;

struct ButtonCase {
  const char* name;
  void (*click)(Environment&, const JobInputs&, Operations&);
  Outcome FakeOperations::*outcome;
  const char16_t* call;
  const char16_t* success;  // nullptr: the button adds no message
};

class OperatorButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(OperatorButton, ShowsSuccessOnlyAndNeverEndsTheProgram) {
  const auto& c = GetParam();
  for (const Outcome outcome : {Outcome::Succeed, Outcome::Fail, Outcome::Throw}) {
    FakeEnvironment env;
    env.params.program_folder = u"C:\\Obmen\\";
    env.edit2 = u"\\Typed\\";
    FakeOperations ops;
    ops.*c.outcome = outcome;
    c.click(env, env.Inputs(), ops);
    ASSERT_EQ(ops.calls.size(), 1u);
    EXPECT_EQ(ops.calls[0], c.call);
    if (c.outcome == &FakeOperations::pick) {
      EXPECT_EQ(ops.picker_folders, std::vector<std::u16string>{u"C:\\Obmen\\"});
    }
    EXPECT_EQ(env.end_requests, 0);
    if (outcome == Outcome::Throw) {
      ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
      EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Error);
    } else if (outcome == Outcome::Succeed && c.success) {
      ASSERT_EQ(env.fake_ui.dialogs.size(), 1u);
      EXPECT_EQ(env.fake_ui.dialogs[0].kind, Dialog::Message);
      EXPECT_EQ(env.fake_ui.dialogs[0].text, c.success);
    } else {
      EXPECT_TRUE(env.fake_ui.dialogs.empty());
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Buttons, OperatorButton, ::testing::Values(
  ButtonCase{"ConvertInToSDF", ConvertInToSDFClick, &FakeOperations::convert, u"convert", u"Конвертация выполнена успешно!"},
  ButtonCase{"Button1", Button1Click, &FakeOperations::send, u"send C:\\Obmen\\|\\Typed\\",
             u"Передача файла на ТСД успешно завершена!"},
  ButtonCase{"Button6", Button6Click, &FakeOperations::receive, u"receive", u"Получение файла выполнено!"},
  ButtonCase{"Button7", Button7Click, &FakeOperations::pick, u"pick", nullptr}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace kestrel
