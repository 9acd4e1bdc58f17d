#include "common/exchange_result.h"

#include "common/text.h"

namespace common {
namespace {

constexpr std::u16string_view kFailurePrefix = u"Операция не выполнена: ";

constexpr std::u16string_view kGoodsAdded = u"Обновление товаров: добавлено ";
constexpr std::u16string_view kGoodsUpdated = u", обновлено ";

// A whole number of decimal digits at the front of `text`, which it removes.
std::optional<std::uint64_t> TakeNumber(std::u16string_view& text) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && i < 19 && text[i] >= u'0' && text[i] <= u'9'; ++i) n = n * 10 + (text[i] - u'0');
  if (i == 0) return std::nullopt;
  text.remove_prefix(i);
  return n;
}

std::optional<GoodsUpdateCounts> CountsOf(std::u16string_view message) {
  if (!message.starts_with(kGoodsAdded)) return std::nullopt;
  message.remove_prefix(kGoodsAdded.size());
  const auto added = TakeNumber(message);
  if (!added || !message.starts_with(kGoodsUpdated)) return std::nullopt;
  message.remove_prefix(kGoodsUpdated.size());
  const auto updated = TakeNumber(message);
  if (!updated || !message.empty()) return std::nullopt;
  return GoodsUpdateCounts{*added, *updated};
}

// "MM.DD HH:mm:ss: " before every message.
constexpr std::size_t kStampLength = 16;

std::optional<std::u16string_view> MessageOf(std::u16string_view line) {
  if (line.size() < kStampLength || line[2] != u'.' || line[5] != u' ' || line.substr(14, 2) != u": ")
    return std::nullopt;
  return line.substr(kStampLength);
}

}  // namespace

int ExitCodeOf(JobOutcome outcome) { return outcome == JobOutcome::kFailed ? kExitFailed : kExitSucceeded; }

std::u16string FailureLogMessage(std::u16string_view reason) {
  // A line break would split the line, and the reader would see only its first part.
  std::u16string one_line;
  bool in_break = false;
  for (const char16_t c : Trim(reason)) {
    const bool is_break = c == u'\r' || c == u'\n';
    if (is_break && !in_break) one_line += u' ';
    if (!is_break) one_line += c;
    in_break = is_break;
  }
  return std::u16string(kFailurePrefix) + one_line;
}

std::optional<std::u16string> LastFailureText(std::u16string_view log_text) {
  std::optional<std::u16string> failure;
  for (const auto& line : SplitLines(log_text)) {
    const auto message = MessageOf(line);
    if (!message) continue;  // not a line of ours
    if (*message == kRunStartMessage)
      failure.reset();  // a new run: what an earlier one said is no longer the answer
    else if (message->starts_with(kFailurePrefix))
      failure = std::u16string(message->substr(kFailurePrefix.size()));
  }
  return failure;
}

}  // namespace common

namespace common {

std::u16string GoodsUpdateLogMessage(GoodsUpdateCounts counts) {
  return std::u16string(kGoodsAdded) + ToU16(static_cast<long long>(counts.added)) + std::u16string(kGoodsUpdated) +
         ToU16(static_cast<long long>(counts.updated));
}

std::optional<GoodsUpdateCounts> LastGoodsUpdate(std::u16string_view log_text) {
  std::optional<GoodsUpdateCounts> counts;
  for (const auto& line : SplitLines(log_text)) {
    const auto message = MessageOf(line);
    if (!message) continue;
    if (*message == kRunStartMessage)
      counts.reset();
    else if (auto found = CountsOf(*message))
      counts = found;
  }
  return counts;
}

}  // namespace common
