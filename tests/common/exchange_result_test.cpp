#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/exchange_result.h"

using common::FailureLogMessage;
using common::JobOutcome;
using common::LastFailureText;

namespace {

std::u16string Line(std::u16string_view message) { return u"12.03 14:05:09: " + std::u16string(message) + u"\r\n"; }
std::u16string Start() { return Line(common::kRunStartMessage) + Line(u"Приложение инициализировано"); }
std::u16string Failed(std::u16string_view reason) { return Line(FailureLogMessage(reason)); }

}  // namespace

TEST(ExitCode, OnlyAFailedJobIsNonZero) {
  EXPECT_EQ(common::ExitCodeOf(JobOutcome::kSucceeded), 0);
  EXPECT_EQ(common::ExitCodeOf(JobOutcome::kNoJob), 0);
  EXPECT_NE(common::ExitCodeOf(JobOutcome::kFailed), 0);
}

TEST(LastFailureText, ReadsTheLastFailureOfTheLastRun) {
  struct Case {
    const char* name;
    std::u16string log;
    std::optional<std::u16string> expected;
  } cases[] = {
      {"empty log", u"", std::nullopt},
      {"successful run", Start() + Line(u"Выполнение операции выгрузки в ТСД") + Line(u"Данные выгружены"), std::nullopt},
      {"failed run", Start() + Line(u"ТСД не подключен") + Failed(u"ТСД не подключен"), u"ТСД не подключен"},
      {"failure of an earlier run does not count", Start() + Failed(u"ТСД не подключен") + Start(), std::nullopt},
      {"earlier run's failure, then the last run's own",
       Start() + Failed(u"старая причина") + Start() + Failed(u"Не найден файл out.tsd на ТСД"),
       u"Не найден файл out.tsd на ТСД"},
      {"the operator failed again by hand: the later one", Start() + Failed(u"первая") + Failed(u"вторая"), u"вторая"},
      {"only the part added since the launch", Failed(u"ТСД не подключен"), u"ТСД не подключен"},
      {"last line without its line break", Start() + u"12.03 14:05:09: " + FailureLogMessage(u"обрыв"), u"обрыв"},
      {"a reason that mentions the prefix stays whole",
       Start() + Failed(u"Операция не выполнена: вложенная"), u"Операция не выполнена: вложенная"},
      {"a line without a time stamp is no failure", Start() + FailureLogMessage(u"чужая строка") + u"\r\n",
       std::nullopt},
      {"the prefix inside a message is no failure", Start() + Line(u"Ошибка  Операция не выполнена: нет"),
       std::nullopt},
      {"lone LF line ends", u"01.02 03:04:05: " + FailureLogMessage(u"по LF") + u"\n01.02 03:04:06: дальше\n",
       u"по LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LastFailureText(c.log), c.expected);
  }
}

TEST(FailureLogMessage, KeepsTheReasonOnOneLine) {
  struct Case {
    std::u16string reason, expected_text;
  } cases[] = {
      {u"ТСД не подключен", u"ТСД не подключен"},
      {u"Ошибка получения файла из ТСД!\r\nна ТСД нет файла out.tsd", u"Ошибка получения файла из ТСД! на ТСД нет файла out.tsd"},
      {u"a\n\nb\rc", u"a b c"},
      {u"  с краями \r\n", u"с краями"},
  };
  for (const auto& c : cases) {
    const std::u16string message = FailureLogMessage(c.reason);
    EXPECT_EQ(message.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_EQ(LastFailureText(Start() + Line(message)), c.expected_text);
  }
}

TEST(LastGoodsUpdate, ReadsTheCountsOfTheLastRun) {
  using common::GoodsUpdateCounts;
  const auto counts = [](std::uint64_t a, std::uint64_t u) { return Line(common::GoodsUpdateLogMessage({a, u})); };
  struct Case {
    const char* name;
    std::u16string log;
    std::optional<GoodsUpdateCounts> expected;
  } cases[] = {
      {"no such line", Start() + Line(u"Конвертация данных выполнена успешно"), std::nullopt},
      {"the run's line", Start() + counts(1, 2) + Line(u"Конвертация данных выполнена успешно"), GoodsUpdateCounts{1, 2}},
      {"an earlier run's line does not count", Start() + counts(3, 4) + Start(), std::nullopt},
      {"large counts", Start() + counts(100000, 12345678901ull), GoodsUpdateCounts{100000, 12345678901ull}},
      {"a line that only begins like it", Start() + Line(common::GoodsUpdateLogMessage({1, 2}) + u" и ещё"), std::nullopt},
      {"a line without a time stamp", Start() + common::GoodsUpdateLogMessage({1, 2}) + u"\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::LastGoodsUpdate(c.log), c.expected);
  }
}
