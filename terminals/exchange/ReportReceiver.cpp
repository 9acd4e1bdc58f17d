#include "terminals/exchange/ReportReceiver.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "terminals/exchange/ComponentPaths.h"
#include "terminals/exchange/SettingsDialog.h"

namespace terminals {
namespace {

// Receive options the terminal protocol is always run with.
constexpr std::int32_t kDownType = 1;
constexpr std::int16_t kTerminalDrive = 0;
constexpr std::uint8_t kContOnNotAvail = 0;
constexpr std::int32_t kCommType = 1;
constexpr std::int16_t kTimesCount = 10;
constexpr std::int32_t kIrDADevice = 1;

// A first line longer than this is no report line; reading stops there.
constexpr std::size_t kLongestFirstLine = 1 << 20;

std::u16string Decimal(std::int64_t n) { return common::ToU16(std::to_string(n)); }

}  // namespace

std::u16string TerminalReportFile(std::int32_t n) { return Decimal(n) + Decimal(n) + u".txt"; }
std::u16string TerminalClearFile(std::int32_t n) { return Decimal(n) + u".txt"; }

std::int32_t KeptStatus(std::int32_t reported) { return reported == 130 || reported == 190 ? 0 : reported; }

bool IsFinalStatus(std::int32_t s) { return s == kStatusFileMissing || s == kStatusDone || s == kStatusDoneStop; }

WaitStep NextWaitStep(std::int32_t status, std::int64_t ms_since_activity, std::int64_t limit_seconds) {
  if (IsFinalStatus(status)) return {WaitOutcome::Finished, 0};
  if (status != 0) return {WaitOutcome::KeepWaiting, kWaitSliceMs};
  const std::int64_t limit_ms = (limit_seconds + 1) * 1000;  // whole seconds greater than the limit
  if (ms_since_activity >= limit_ms) return {WaitOutcome::TimedOut, 0};
  return {WaitOutcome::KeepWaiting, std::clamp<std::int64_t>(limit_ms - ms_since_activity, 1, kWaitSliceMs)};
}

ReportFileFacts ReadReportFileFacts(Files& files, const std::u16string& file, AnsiDecoder decode) {
  ReportFileFacts facts;
  const FileFacts found = files.Facts(file);
  switch (found.kind) {
    case FileFacts::Missing: return facts;
    case FileFacts::Inaccessible: facts.state = ReportFileFacts::Unopenable; return facts;
    case FileFacts::Folder: facts.state = ReportFileFacts::Folder; return facts;
    case FileFacts::Other: facts.state = ReportFileFacts::NotAFile; return facts;
    case FileFacts::File: break;
  }
  const FileRead start = files.ReadStart(file, kLongestFirstLine);
  switch (start.problem) {
    case FileProblem::None: break;
    case FileProblem::Missing:
    case FileProblem::Unopenable: facts.state = ReportFileFacts::Unopenable; return facts;
    case FileProblem::Unreadable: facts.state = ReportFileFacts::ReadFailed; return facts;
  }
  const std::string_view bytes = start.bytes;
  facts.state = ReportFileFacts::Readable;
  facts.size = found.size;
  facts.first_line = decode(bytes.substr(0, std::min(bytes.find_first_of("\r\n"), bytes.size())));
  return facts;
}

namespace {
std::u16string_view WhyUnreadable(ReportFileFacts::State why) {
  switch (why) {
    case ReportFileFacts::Folder: return u"на месте файла папка";
    case ReportFileFacts::NotAFile: return u"это не обычный файл";
    case ReportFileFacts::Unopenable:
      return u"файл не открывается (нет права на чтение, он занят другой программой или путь к нему недоступен)";
    default: return u"ошибка ввода-вывода";
  }
}
}  // namespace

ReportUnreadableError::ReportUnreadableError(std::u16string_view file_name, ReportFileFacts::State why)
    : Error(ErrorKind::FileUnreadable, u"Не удалось прочитать файл отчета " + std::u16string(file_name) + u": " +
            std::u16string(WhyUnreadable(why)) + u".") {}

RecordCountResult CountRecords(const ReportFileFacts& facts, std::u16string_view file_name) {
  RecordCountResult r;
  const std::u16string prefix = u"Определение длины файла. ";
  if (facts.state == ReportFileFacts::Missing) return r;
  if (facts.Unreadable()) throw ReportUnreadableError(file_name, facts.state);
  const auto length = static_cast<std::int64_t>(facts.first_line.size());
  r.log.push_back(prefix + u"Строка (" + Decimal(length) + u"+2) - " + facts.first_line);
  if (facts.size > std::numeric_limits<std::int32_t>::max()) {
    r.log.push_back(prefix + u"Файл больше 2 ГБ, записи не считаются: " + std::u16string(file_name));
  } else if (length == 0) {
    r.log.push_back(prefix + u"Первая строка пуста, записи не считаются: " + std::u16string(file_name));
  } else {
    r.count = static_cast<std::int32_t>(facts.size / (length + 2));
  }
  r.log.push_back(prefix + u"Количество строк - " + Decimal(r.count));
  return r;
}

// --- the link ---------------------------------------------------------------------------------

LinkBusyError::LinkBusyError()
    : Error(ErrorKind::Busy, u"Обмен с терминалом сбора данных уже выполняется. Дождитесь его окончания и повторите.") {}

// Marks the link as busy for one member; a second member meanwhile is refused.
class BatchTerminalLink::BusyScope {
 public:
  explicit BusyScope(BatchTerminalLink& link) : link_(link) {
    if (link_.busy_) throw LinkBusyError();
    link_.busy_ = true;
  }
  ~BusyScope() { link_.busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  BatchTerminalLink& link_;
};

namespace {
// Hides the progress window when the member ends, however it ends.
class ProgressScope {
 public:
  explicit ProgressScope(Dialogs& dialogs) : dialogs_(dialogs) {}
  ~ProgressScope() {
    try {
      dialogs_.HideProgressWindow();
    } catch (...) {
    }
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  Dialogs& dialogs_;
};
}  // namespace

BatchTerminalLink::~BatchTerminalLink() = default;

void BatchTerminalLink::CreateLinkControl() {
  Log(u"init start");
  OseCommControl.reset();  // the earlier instance stops hearing before the new one starts
  link_lost_.reset();
  OseCommControl = env_.controls().CreateControl(this);
  OseCommControl->ClearProtocolOptionsList();
}

void BatchTerminalLink::InitLink() {
  CreateLinkControl();
  Log(u"init ini read");
  Log(u"config path - " + env_.ExchangeFolderPath());
  settings_ = ReadLinkSettings(env_.ReadSettings(env_.ConfigFile()));
  ApplyLinkSettings();
}

void BatchTerminalLink::InitLink(const LinkSettings& settings) {
  CreateLinkControl();
  settings_ = settings;
  ApplyLinkSettings();
}

void BatchTerminalLink::ApplyLinkSettings() {
  OseCommControl->SetComport(static_cast<std::int16_t>(settings_.port_number));
  OseCommControl->SetBaudrate(settings_.baud_rate);
  Log(u"withfloat=" + Decimal(settings_.with_float));
  Log(u"init ini read end");
  OseCommControl->SetIrDADevice(kIrDADevice);
  Log(u"init end");
  env_.State().ReportOpen = false;
}

void BatchTerminalLink::OnProgress(std::int16_t percentage) {
  last_activity_ms_ = env_.clock().NowMs();
  env_.dialogs().SetProgress(percentage);
}

void BatchTerminalLink::OnStatusInformation(std::int16_t status, const std::u16string& message) {
  protocol_status_ = KeptStatus(status);
  if (status == kStatusDoneStop && OseCommControl) OseCommControl->StopProtocol();
  Log(Decimal(status) + message);
}

std::int32_t BatchTerminalLink::ReceiveReportFile(const std::u16string& local, const std::u16string& terminal,
                                                  std::int64_t time_limit_seconds) {
  OseCommControl->AddReceiveFileFromTerminal(local, kDownType, terminal, kTerminalDrive, kContOnNotAvail);
  Clock& clock = env_.clock();
  last_activity_ms_ = clock.NowMs();
  protocol_status_ = 0;
  OseCommControl->StartProtocol(kCommType, kTimesCount);
  env_.dialogs().ShowProgressWindow();
  last_activity_ms_ = clock.NowMs();
  for (;;) {
    const WaitStep step = NextWaitStep(protocol_status_, clock.NowMs() - last_activity_ms_, time_limit_seconds);
    if (step.outcome == WaitOutcome::Finished) return protocol_status_;
    if (link_lost_) {
      // What the control wrote before its process went may be cut short: no report rather than half.
      env_.files().Remove(local);
      Log(link_lost_->Text());
      throw *link_lost_;
    }
    if (step.outcome == WaitOutcome::TimedOut) return 0;
    env_.dialogs().WaitForMessages(step.wait_ms);
  }
}

std::int32_t BatchTerminalLink::CountReportRecords(const std::u16string& file) {
  RecordCountResult r;
  try {
    r = CountRecords(ReadReportFileFacts(env_.files(), file, env_.Load().codec.decode), file);
  } catch (const ReportUnreadableError& e) {
    Log(u"Определение длины файла. " + e.Text());
    throw;
  }
  for (const auto& line : r.log) Log(line);
  return r.count;
}

void BatchTerminalLink::ReportWaitFailure(MemberFields object, std::int32_t status) {
  if (status == 0) {
    env_.dialogs().ShowBox(Dialogs::Box::Error, kTimeLimitText);
    object.result_description = kTimeLimitText;
  } else {
    env_.dialogs().ShowBox(Dialogs::Box::Error, kFileMissingBox);
    object.result_description = kFileMissingText;
  }
}

std::int32_t BatchTerminalLink::CountLocalFile(MemberFields object, const std::u16string& local) {
  try {
    const std::int32_t count = CountReportRecords(local);
    object.count_record = count;
    return count;
  } catch (const ReportUnreadableError& e) {
    object.result_description = e.Text();  // beside the other failures of the receive
    throw;
  }
}

std::int32_t BatchTerminalLink::CountThroughTerminal(MemberFields object, bool log_record_count) {
  const std::u16string local = ReportFileName(env_.TempFolder(), object.form_number);
  if (env_.State().ReportOpen) return CountLocalFile(object, local);
  if (log_record_count) Log(u"RecordCount КолЗапОтчета");
  env_.files().Remove(local);  // a file the receive cannot replace is found when it is counted
  InitLink();
  ProgressScope hide(env_.dialogs());
  const std::int32_t status = ReceiveReportFile(local, TerminalReportFile(object.form_number));
  if (status == 0 || status == kStatusFileMissing) {
    ReportWaitFailure(object, status);
    return 0;
  }
  if (status != kStatusDoneStop) OseCommControl->StopProtocol();
  return CountLocalFile(object, local);
}

std::int32_t BatchTerminalLink::RecordCount(MemberFields object) {
  BusyScope busy(*this);
  const std::int32_t count = CountThroughTerminal(object, true);
  env_.State().Currec = 0;
  return count;
}

std::int32_t BatchTerminalLink::GetCountRecord2(MemberFields object) {
  BusyScope busy(*this);
  Log(u"GetCountRecord2");
  return CountThroughTerminal(object, false);
}

void BatchTerminalLink::ShowProperties() {
  BusyScope busy(*this);
  env_.dialogs().ShowSettingsDialog();
}

void BatchTerminalLink::Clear(MemberFields object) {
  BusyScope busy(*this);
  const std::int32_t n = object.form_number;
  if (n >= kFirstFormWithoutClear) return;
  Log(u"Clear. NumberForm=" + Decimal(n));
  InitLink();
  const std::u16string local = ClearFileName(env_.TempFolder(), n);
  const std::u16string terminal = TerminalClearFile(n);
  Log(u"Clear. " + local + u" <- " + terminal);
  ProgressScope hide(env_.dialogs());
  const std::int32_t status = ReceiveReportFile(local, terminal);
  if (status == 0 || status == kStatusFileMissing) {
    ReportWaitFailure(object, status);
    return;
  }
  if (env_.files().Remove(local)) {
    env_.dialogs().ShowBox(Dialogs::Box::Plain, u"Документ удален с терминала");
  } else {
    env_.dialogs().ShowBox(Dialogs::Box::Plain, u"Не удалось удалить документ с терминала");
  }
}

BatchTerminalLink::DriverReceive BatchTerminalLink::ReceiveForDriver(const LinkSettings& port,
                                                                    std::int64_t time_limit_seconds,
                                                                    const std::u16string& local,
                                                                    const std::u16string& terminal) {
  BusyScope busy(*this);
  Log(u"Драйвер: приём " + local + u" <- " + terminal);
  env_.files().Remove(local);  // a file the receive cannot replace is found when it is read
  InitLink(port);
  ProgressScope hide(env_.dialogs());
  DriverReceive result{ReceiveReportFile(local, terminal, time_limit_seconds)};
  if (result.received() && result.status != kStatusDoneStop) OseCommControl->StopProtocol();
  return result;
}

std::u16string BatchTerminalLink::TestConnectionForDriver(std::int32_t port_number, std::int32_t baud_rate) {
  BusyScope busy(*this);
  return TestConnectionOn(env_.controls(), port_number, baud_rate);
}

}  // namespace terminals
