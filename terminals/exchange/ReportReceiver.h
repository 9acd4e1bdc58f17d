#pragma once
// Receiving report files from a batch terminal: the terminal's file names per form, the wait for
// the protocol with its 10-second rule, the record count of a received file, and the members
// RecordCount, GetCountRecord2 and Clear built on them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/Error.h"
#include "terminals/exchange/CommControl.h"
#include "terminals/exchange/DriverSettings.h"
#include "terminals/exchange/Environment.h"

namespace terminals {

// --- file names -------------------------------------------------------------------------------

// The file RecordCount asks the terminal for: n written twice, then ".txt" (form 3: "33.txt").
std::u16string TerminalReportFile(std::int32_t form_number);
// The file Clear asks the terminal for: n + ".txt".
std::u16string TerminalClearFile(std::int32_t form_number);
// Clear serves forms below this number only.
inline constexpr std::int32_t kFirstFormWithoutClear = 5;

// --- protocol statuses and the wait -----------------------------------------------------------

inline constexpr std::int32_t kStatusFileMissing = 120;
inline constexpr std::int32_t kStatusDone = 180;
inline constexpr std::int32_t kStatusDoneStop = 1210;  // done; the protocol is stopped at once

// What a failed wait tells.
inline constexpr char16_t kTimeLimitText[] = u"Время на ожидание ТСД истекло!";
inline constexpr char16_t kFileMissingBox[] = u"Для повторной выгрузки перезайдите в режим обмена на ТСД!";
inline constexpr char16_t kFileMissingText[] = u"Файл для выгрузки не найден";

// The status kept from an event: 130 and 190 count as no status.
std::int32_t KeptStatus(std::int32_t reported);
bool IsFinalStatus(std::int32_t status);

enum class WaitOutcome { KeepWaiting, Finished, TimedOut };
struct WaitStep {
  WaitOutcome outcome;
  std::int64_t wait_ms;  // KeepWaiting: how long to wait for messages before asking again
};
// The longest a wait sleeps between two looks at the clock; events wake it earlier.
inline constexpr std::int64_t kWaitSliceMs = 250;
// The members' time limit, in seconds without a sign of activity.
inline constexpr std::int64_t kTimeLimitSeconds = 10;
// The decision of one round of the wait: a final status ends it; with no status, more than
// `limit_seconds` whole seconds since the last sign of activity end it; any other status
// suspends the limit.
WaitStep NextWaitStep(std::int32_t status, std::int64_t ms_since_activity,
                      std::int64_t limit_seconds = kTimeLimitSeconds);

// --- record count -----------------------------------------------------------------------------

// What the count needs to know of a report file.
struct ReportFileFacts {
  // The last four: the file is there but cannot be read, each for its own reason.
  enum State { Missing, Readable, Folder, NotAFile, Unopenable, ReadFailed } state = Missing;
  std::int64_t size = 0;
  std::u16string first_line;  // decoded in the system's ANSI code page
  bool Unreadable() const { return state != Missing && state != Readable; }
};
// Reads the size and the first line only, however large the file.
ReportFileFacts ReadReportFileFacts(Files& files, const std::u16string& file, AnsiDecoder decode);

// Raised for a report file that exists but cannot be read: its records are unknown, which the
// host must not take for an empty report.
class ReportUnreadableError : public Error {
 public:
  ReportUnreadableError(std::u16string_view file_name, ReportFileFacts::State why);
};

// The count and the log lines that explain it. Lines of one fixed length with CR LF are assumed:
// size div (length of the first line + 2); 0 for a missing or empty-headed file and for one
// beyond 2 GB. A file that cannot be read raises ReportUnreadableError.
struct RecordCountResult {
  std::int32_t count = 0;
  std::vector<std::u16string> log;
};
RecordCountResult CountRecords(const ReportFileFacts& facts, std::u16string_view file_name);

// --- the link ---------------------------------------------------------------------------------

// What a member takes from the object that calls it, and gives back to it.
struct MemberFields {
  std::int32_t form_number;           // g_NumberForm
  std::int32_t& count_record;         // g_CountRecord
  std::u16string& result_description; // g_ResultDescription
};

// Raised when a member is called while another one waits for the terminal.
class LinkBusyError : public Error {
 public:
  LinkBusyError();
};

// The component's link to the batch terminal: one per loaded component, held by its environment.
class BatchTerminalLink final : private CommEvents {
 public:
  explicit BatchTerminalLink(Environment& env) : env_(env) {}
  ~BatchTerminalLink() override;

  // The members; `object` gives the form number and receives the count and the failure texts.
  std::int32_t RecordCount(MemberFields object);
  std::int32_t GetCountRecord2(MemberFields object);
  void Clear(MemberFields object);
  // The settings dialog, whose connection test drives the same port: refused during a wait, and
  // while it is open the members above are refused.
  void ShowProperties();

  // The equipment driver's exchanges: the port values and the time limit come from the driver's
  // settings instead of config.ini; no box is shown, the caller tells the failure. Refused like
  // the members during another wait.
  struct DriverReceive {
    std::int32_t status = 0;  // 0: the time limit passed; kStatusFileMissing: no such file
    bool received() const { return status != 0 && status != kStatusFileMissing; }
  };
  DriverReceive ReceiveForDriver(const LinkSettings& port, std::int64_t time_limit_seconds,
                                 const std::u16string& local, const std::u16string& terminal);
  // The settings dialog's connection test on the given port and speed: kLinkUpText or kLinkDownText.
  std::u16string TestConnectionForDriver(std::int32_t port_number, std::int32_t baud_rate);

  // The steps the members are built of.
  void InitLink();
  void InitLink(const LinkSettings& settings);
  std::int32_t ReceiveReportFile(const std::u16string& local, const std::u16string& terminal,
                                 std::int64_t time_limit_seconds = kTimeLimitSeconds);
  std::int32_t CountReportRecords(const std::u16string& file);

  // Lets the current control go, unless a member is waiting for it.
  void ReleaseControl() {
    if (!busy_) OseCommControl.reset();
  }
  bool Waiting() const { return busy_; }
  std::int32_t ProtocolStatus() const { return protocol_status_; }
  const LinkSettings& Settings() const { return settings_; }

 private:
  class BusyScope;
  void CreateLinkControl();
  void ApplyLinkSettings();
  void OnProgress(std::int16_t percentage) override;
  void OnStatusInformation(std::int16_t status, const std::u16string& message) override;
  void OnLinkLost(const Error& loss) override { link_lost_ = loss; }
  std::int32_t CountThroughTerminal(MemberFields object, bool log_record_count);
  std::int32_t CountLocalFile(MemberFields object, const std::u16string& local);
  void ReportWaitFailure(MemberFields object, std::int32_t status);
  void Log(std::u16string_view message) { env_.WriteDriverLog(message); }

  Environment& env_;
  std::unique_ptr<CommControl> OseCommControl;
  std::int32_t protocol_status_ = 0;
  std::int64_t last_activity_ms_ = 0;
  std::optional<Error> link_lost_;  // the control's process is gone: the wait ends with this
  LinkSettings settings_;
  bool busy_ = false;
};

}  // namespace terminals
