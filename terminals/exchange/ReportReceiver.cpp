#include "terminals/exchange/ReportReceiver.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <system_error>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "terminals/ComponentState.h"
#include "terminals/ObjectModel.h"

namespace terminals {
namespace {

constexpr char16_t kTimeLimitText[] = u"Время на ожидание ТСД истекло!";
constexpr char16_t kFileMissingBox[] = u"Для повторной выгрузки перезайдите в режим обмена на ТСД!";
constexpr char16_t kFileMissingText[] = u"Файл для выгрузки не найден";

// Receive options the terminal protocol is always run with.
constexpr std::int32_t kDownType = 1;
constexpr std::int16_t kTerminalDrive = 0;
constexpr std::uint8_t kContOnNotAvail = 0;
constexpr std::int32_t kCommType = 1;
constexpr std::int16_t kTimesCount = 10;
constexpr std::int32_t kIrDADevice = 1;

constexpr std::int64_t kTimeLimitSeconds = 10;
// A first line longer than this is no report line; reading stops there.
constexpr std::size_t kLongestFirstLine = 1 << 20;

std::u16string Decimal(std::int64_t n) { return common::ToU16(std::to_string(n)); }

}  // namespace

std::u16string TerminalReportFile(std::int32_t n) { return Decimal(n) + Decimal(n) + u".txt"; }
std::u16string TerminalClearFile(std::int32_t n) { return Decimal(n) + u".txt"; }

std::int32_t KeptStatus(std::int32_t reported) { return reported == 130 || reported == 190 ? 0 : reported; }

bool IsFinalStatus(std::int32_t s) { return s == kStatusFileMissing || s == kStatusDone || s == kStatusDoneStop; }

WaitStep NextWaitStep(std::int32_t status, std::int64_t ms_since_activity) {
  if (IsFinalStatus(status)) return {WaitOutcome::Finished, 0};
  if (status != 0) return {WaitOutcome::KeepWaiting, kWaitSliceMs};
  const std::int64_t limit_ms = (kTimeLimitSeconds + 1) * 1000;  // whole seconds greater than 10
  if (ms_since_activity >= limit_ms) return {WaitOutcome::TimedOut, 0};
  return {WaitOutcome::KeepWaiting, std::clamp<std::int64_t>(limit_ms - ms_since_activity, 1, kWaitSliceMs)};
}

ReportFileFacts ReadReportFileFacts(const std::filesystem::path& file) {
  ReportFileFacts facts;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return facts;
  if (ec) {  // it may be there, but its folder cannot be looked into
    facts.state = ReportFileFacts::Unopenable;
    return facts;
  }
  if (!std::filesystem::is_regular_file(status)) {
    facts.state = std::filesystem::is_directory(status) ? ReportFileFacts::Folder : ReportFileFacts::NotAFile;
    return facts;
  }
  facts.state = ReportFileFacts::ReadFailed;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return facts;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    facts.state = ReportFileFacts::Unopenable;
    return facts;
  }
  std::string line;
  char c = 0;
  while (line.size() < kLongestFirstLine && in.get(c) && c != '\r' && c != '\n') line.push_back(c);
  if (in.bad()) return facts;
  facts.state = ReportFileFacts::Readable;
  facts.size = static_cast<std::int64_t>(size);
  facts.first_line = DecodeSystemAnsi(line);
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
    : Error(u"Не удалось прочитать файл отчета " + std::u16string(file_name) + u": " +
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
    : Error(u"Обмен с терминалом сбора данных уже выполняется. Дождитесь его окончания и повторите.") {}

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
  explicit ProgressScope(BatchTerminalPorts& ports) : ports_(ports) {}
  ~ProgressScope() {
    try {
      ports_.HideProgressWindow();
    } catch (...) {
    }
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  BatchTerminalPorts& ports_;
};
}  // namespace

BatchTerminalLink::~BatchTerminalLink() = default;

void BatchTerminalLink::InitLink() {
  WriteDriverLog(u"init start");
  OseCommControl.reset();  // the earlier instance stops hearing before the new one starts
  OseCommControl = ports_.CreateControl(this);
  OseCommControl->ClearProtocolOptionsList();
  WriteDriverLog(u"init ini read");
  const std::u16string folder = ports_.DetermineComponentFolder();
  SetComponentFolder(folder);
  WriteDriverLog(u"config path - " + folder);
  const common::IniFile ini(common::ToPath(ConfigFileIn(folder)));
  settings_ = ReadLinkSettings(ini);
  OseCommControl->SetComport(static_cast<std::int16_t>(settings_.port_number));
  OseCommControl->SetBaudrate(settings_.baud_rate);
  WriteDriverLog(u"withfloat=" + Decimal(settings_.with_float));
  WriteDriverLog(u"init ini read end");
  OseCommControl->SetIrDADevice(kIrDADevice);
  WriteDriverLog(u"init end");
  Component().ReportOpen = false;
}

void BatchTerminalLink::OnProgress(std::int16_t percentage) {
  last_activity_ms_ = ports_.NowMs();
  ports_.SetProgress(percentage);
}

void BatchTerminalLink::OnStatusInformation(std::int16_t status, const std::u16string& message) {
  protocol_status_ = KeptStatus(status);
  if (status == kStatusDoneStop && OseCommControl) OseCommControl->StopProtocol();
  WriteDriverLog(Decimal(status) + message);
}

std::int32_t BatchTerminalLink::ReceiveReportFile(const std::u16string& local, const std::u16string& terminal) {
  OseCommControl->AddReceiveFileFromTerminal(local, kDownType, terminal, kTerminalDrive, kContOnNotAvail);
  last_activity_ms_ = ports_.NowMs();
  protocol_status_ = 0;
  OseCommControl->StartProtocol(kCommType, kTimesCount);
  ports_.ShowProgressWindow();
  last_activity_ms_ = ports_.NowMs();
  for (;;) {
    const WaitStep step = NextWaitStep(protocol_status_, ports_.NowMs() - last_activity_ms_);
    if (step.outcome == WaitOutcome::Finished) return protocol_status_;
    if (step.outcome == WaitOutcome::TimedOut) return 0;
    ports_.WaitForMessages(step.wait_ms);
  }
}

std::int32_t BatchTerminalLink::CountReportRecords(const std::u16string& file) {
  RecordCountResult r;
  try {
    r = CountRecords(ReadReportFileFacts(common::ToPath(file)), file);
  } catch (const ReportUnreadableError& e) {
    WriteDriverLog(u"Определение длины файла. " + e.Text());
    throw;
  }
  for (const auto& line : r.log) WriteDriverLog(line);
  return r.count;
}

void BatchTerminalLink::ReportWaitFailure(T_vk_object& object, std::int32_t status) {
  if (status == 0) {
    ports_.ShowBox(BatchTerminalPorts::Box::Error, kTimeLimitText);
    object.g_ResultDescription = kTimeLimitText;
  } else {
    ports_.ShowBox(BatchTerminalPorts::Box::Error, kFileMissingBox);
    object.g_ResultDescription = kFileMissingText;
  }
}

std::int32_t BatchTerminalLink::CountLocalFile(T_vk_object& object, const std::u16string& local) {
  try {
    const std::int32_t count = CountReportRecords(local);
    object.g_CountRecord = count;
    return count;
  } catch (const ReportUnreadableError& e) {
    object.g_ResultDescription = e.Text();  // beside the other failures of the receive
    throw;
  }
}

std::int32_t BatchTerminalLink::CountThroughTerminal(T_vk_object& object, bool log_record_count) {
  const std::u16string local = ReportFileName(object.g_NumberForm);
  if (Component().ReportOpen) return CountLocalFile(object, local);
  if (log_record_count) WriteDriverLog(u"RecordCount КолЗапОтчета");
  std::error_code ignored;
  std::filesystem::remove(common::ToPath(local), ignored);
  InitLink();
  ProgressScope hide(ports_);
  const std::int32_t status = ReceiveReportFile(local, TerminalReportFile(object.g_NumberForm));
  if (status == 0 || status == kStatusFileMissing) {
    ReportWaitFailure(object, status);
    return 0;
  }
  if (status != kStatusDoneStop) OseCommControl->StopProtocol();
  return CountLocalFile(object, local);
}

std::int32_t BatchTerminalLink::RecordCount(T_vk_object& object) {
  BusyScope busy(*this);
  const std::int32_t count = CountThroughTerminal(object, true);
  Component().Currec = 0;
  return count;
}

std::int32_t BatchTerminalLink::GetCountRecord2(T_vk_object& object) {
  BusyScope busy(*this);
  WriteDriverLog(u"GetCountRecord2");
  return CountThroughTerminal(object, false);
}

void BatchTerminalLink::ShowProperties() {
  BusyScope busy(*this);
  ports_.ShowSettingsDialog();
}

void BatchTerminalLink::Clear(T_vk_object& object) {
  BusyScope busy(*this);
  const std::int32_t n = object.g_NumberForm;
  if (n >= kFirstFormWithoutClear) return;
  WriteDriverLog(u"Clear. NumberForm=" + Decimal(n));
  InitLink();
  const std::u16string local = ClearFileName(n);
  const std::u16string terminal = TerminalClearFile(n);
  WriteDriverLog(u"Clear. " + local + u" <- " + terminal);
  ProgressScope hide(ports_);
  const std::int32_t status = ReceiveReportFile(local, terminal);
  if (status == 0 || status == kStatusFileMissing) {
    ReportWaitFailure(object, status);
    return;
  }
  std::error_code ec;
  if (std::filesystem::exists(common::ToPath(local), ec) && std::filesystem::remove(common::ToPath(local), ec)) {
    ports_.ShowBox(BatchTerminalPorts::Box::Plain, u"Документ удален с терминала");
  } else {
    ports_.ShowBox(BatchTerminalPorts::Box::Plain, u"Не удалось удалить документ с терминала");
  }
}

}  // namespace terminals
