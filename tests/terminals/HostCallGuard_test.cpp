#include "terminals/HostCallGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace terminals {
namespace {

TEST(HostCallGuard, RefusesMissingOutPointersAndLetsNothingEscape) {
  const struct {
    const char* what;
    bool out_given;
    std::function<Code()> body;
    HostAnswer expected;
  } cases[] = {
      {"ok", true, [] { return Code::Ok; }, HostAnswer::Ok},
      {"false", true, [] { return Code::False; }, HostAnswer::False},
      {"no out-pointer", false, [] { return Code::Ok; }, HostAnswer::NullPointer},
      {"out of memory", true, []() -> Code { throw std::bad_alloc(); }, HostAnswer::OutOfMemory},
      {"the component's error", true, []() -> Code { throw Error(u"Ошибка"); }, HostAnswer::Failed},
      {"anything else", true, []() -> Code { throw 7; }, HostAnswer::Failed},
  };
  for (const auto& c : cases) EXPECT_EQ(GuardHostCall(c.out_given, c.body), c.expected) << c.what;
}

TEST(HostCallGuard, ACallWithoutACodeSucceedsOnceItRan) {
  bool ran = false;
  EXPECT_EQ(GuardHostCall(true, [&] { ran = true; }), HostAnswer::Ok);
  EXPECT_TRUE(ran);
  ran = false;
  EXPECT_EQ(GuardHostCall(false, [&] { ran = true; }), HostAnswer::NullPointer);
  EXPECT_FALSE(ran);  // refused before it runs
  EXPECT_EQ(GuardHostCall(true, [] { throw std::runtime_error("x"); }), HostAnswer::Failed);
}

TEST(HostCallGuard, APlainAnswerOrTheFailedOneWithItsReason) {
  const struct {
    const char* what;
    std::function<long()> body;
    long expected;
    std::u16string told;
  } cases[] = {
      {"answered", [] { return 40L; }, 40, u""},
      {"out of memory", []() -> long { throw std::bad_alloc(); }, -1, u"Недостаточно памяти для ответа хосту."},
      {"the component's error", []() -> long { throw Error(u"Ошибка члена"); }, -1, u"Ошибка члена"},
      {"anything else", []() -> long { throw 7; }, -1, u"Внутренняя ошибка компоненты."},
  };
  for (const auto& c : cases) {
    std::u16string told;
    EXPECT_EQ(GuardHostCallTelling(-1L, c.body, [&](const std::u16string& why) { told = why; }), c.expected) << c.what;
    EXPECT_EQ(told, c.told) << c.what;
  }
}

}  // namespace
}  // namespace terminals
