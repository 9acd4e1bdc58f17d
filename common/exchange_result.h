#pragma once
// How a run of the exchange server tells the program that started it whether its job succeeded:
// the exit code, and a closing line in exelog.txt that carries the failure's reason. Both
// programs use these, so the two sides read and write one format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The first line of every run in exelog.txt.
inline constexpr char16_t kRunStartMessage[] = u"Приложение инициализируется";

enum class JobOutcome {
  kNoJob,      // the operator's own session: nothing was asked of the run
  kSucceeded,
  kFailed,     // also when the operator closed the window after the failure
};

inline constexpr int kExitSucceeded = 0;
inline constexpr int kExitFailed = 1;

int ExitCodeOf(JobOutcome outcome);

// The message of the line that closes a failed job: a fixed prefix and the reason on one line.
std::u16string FailureLogMessage(std::u16string_view reason);

// The reason of the last failed job of the last run in the log's text (decoded from its code
// page), or nothing when that run has none. The text may be the whole file or what was added
// since the caller started the run.
std::optional<std::u16string> LastFailureText(std::u16string_view log_text);

// What a run that added to and updated the terminal's goods did, in goods (not in lines: a barcode
// that comes twice counts once).
struct GoodsUpdateCounts {
  std::uint64_t added = 0;
  std::uint64_t updated = 0;
  bool operator==(const GoodsUpdateCounts&) const = default;
};

// The message of the line that the conversion logs after such a run.
std::u16string GoodsUpdateLogMessage(GoodsUpdateCounts counts);

// The counts of the last such line of the last run in the log's text, or nothing when that run
// logged none.
std::optional<GoodsUpdateCounts> LastGoodsUpdate(std::u16string_view log_text);

}  // namespace common
