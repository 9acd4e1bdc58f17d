#include "terminals/driver/ComponentDeviceWork.h"

#include "common/exchange_result.h"
#include "common/text.h"
#include "terminals/driver/TerminalSetupObserver.h"
#include "terminals/exchange/ComponentPaths.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/ReportReceiver.h"
#include "terminals/exchange/ServerRun.h"
#include "terminals/exchange/SettingsDialog.h"

namespace terminals::driver {
namespace {

std::u16string Flag(bool on) { return on ? u"1" : u"0"; }

common::JobSetting DeviceFolderValue(const DriverSettings& s) { return {u"paths", u"tsd", s.device_folder}; }

// The groups the exchange server empties before it loads. Goods are loaded only with their box
// ticked, and that box also has them cleared when clearing is on: a full load always empties the
// goods it replaces. A load without clearing has the server add to and update the goods there,
// each known by its barcode: the library sends only the goods that changed, and the codes this
// driver numbers them with name nothing on the terminal.
std::vector<common::JobSetting> LoadValues(const DriverSettings& s, bool clear, const ClearGroups& groups) {
  return {DeviceFolderValue(s),
          {u"exportparams", u"clear", Flag(clear)},
          {u"exportparams", u"nomenklatura", u"1"},
          {u"exportparams", u"kontragent", Flag(clear && groups.contragents)},
          {u"exportparams", u"sklad", Flag(clear && groups.warehouses)},
          {u"exportparams", u"user", Flag(clear && groups.users)},
          {u"exportparams", u"documenty", Flag(clear && groups.documents)},
          {u"exportparams", u"update", Flag(!clear)}};
}

std::u16string Count(std::uint64_t n) { return common::ToU16(static_cast<long long>(n)); }

LinkSettings PortOf(const DriverSettings& s) {
  LinkSettings port;
  port.port_number = s.port_number;
  port.baud_rate = s.baud_rate;
  port.in_form_number = s.form_number;
  return port;
}

std::u16string Decimal(std::int32_t n) { return common::ToU16(static_cast<long long>(n)); }

const char16_t kDeviceDisabled[] =
    u"Пакетный терминал выключен в параметрах драйвера (\"Устройство включено\"); включите его и повторите.";

std::u16string ReceiveFailure(std::int32_t status) {
  return status == 0 ? std::u16string(kTimeLimitText) : std::u16string(kFileMissingText) + u". " + kFileMissingBox;
}

}  // namespace

void ComponentDeviceWork::Log(std::u16string_view line) { env_.WriteDriverLog(line); }

ExchangeFolder ComponentDeviceWork::FolderFor(const DriverSettings& settings) {
  ExchangeFolder exchange =
      settings.exchange_folder.empty() ? env_.Exchange() : DriverParameterFolder(settings.exchange_folder);
  Log(ExchangeFolderLogLine(exchange));
  return exchange;
}

std::optional<std::u16string> ComponentDeviceWork::ServerMissing(const ExchangeFolder& exchange) {
  try {
    RequireExchangeServer(env_.files(), exchange);
    return std::nullopt;
  } catch (const Error& e) {
    Log(e.Text());
    return e.Text();
  }
}

WorkResult ComponentDeviceWork::WriteAndSend(const DriverSettings& settings, std::string_view exchange_file,
                                             const std::vector<common::JobSetting>& values, std::u16string* run_log) {
  const ExchangeFolder exchange = FolderFor(settings);
  if (auto missing = ServerMissing(exchange)) return {false, *missing};
  const common::FolderLockOrText held = LockForJob(env_, exchange);
  if (!held.lock) return {false, held.text};
  const std::u16string file = exchange.File(u"in.tsd");
  if (!env_.files().WriteReplacing(file, exchange_file))
    return {false, u"Не удалось записать файл " + file + u". Сервер обмена не запущен; таблицу нужно передать заново."};
  ServerOutcome run = RunServer(env_, exchange, *held.lock, kSendJob, values, run_log != nullptr);
  if (run_log) *run_log = std::move(run.run_log);
  return {run.ok, run.text};
}

WorkResult ComponentDeviceWork::SendGoods(const DriverSettings& settings, std::string_view exchange_file,
                                          bool full_load) {
  if (full_load && !settings.full_load_clears.goods)
    Log(u"Полная выгрузка очищает товары всегда: сервер обмена загружает и очищает товары одним флажком");
  if (full_load) return WriteAndSend(settings, exchange_file, LoadValues(settings, true, settings.full_load_clears));
  // The exchange server counts what it added and updated in its log; the driver's log relays it.
  std::u16string run_log;
  WorkResult result = WriteAndSend(settings, exchange_file, LoadValues(settings, false, settings.full_load_clears), &run_log);
  if (result.ok) {
    if (const auto counts = common::LastGoodsUpdate(run_log))
      Log(u"Выгрузка без очистки: товаров добавлено " + Count(counts->added) + u", обновлено " + Count(counts->updated));
    else
      Log(u"Выгрузка без очистки: сервер обмена не сообщил, сколько товаров добавлено и обновлено");
  }
  return result;
}

WorkResult ComponentDeviceWork::ClearGoods(const DriverSettings& settings) {
  // No goods, and only the goods group cleared: the documents collected on the terminal stay.
  return WriteAndSend(settings, {}, LoadValues(settings, true, ClearGroups{true, false, false, false, false}));
}

FileResult ComponentDeviceWork::FetchDocuments(const DriverSettings& settings) {
  const ExchangeFolder exchange = FolderFor(settings);
  if (auto missing = ServerMissing(exchange)) return {false, *missing, {}};
  const common::FolderLockOrText held = LockForJob(env_, exchange);
  if (!held.lock) return {false, held.text, {}};
  // An earlier fetch's file must not pass for this one's; it stays where it is, unread or not.
  const std::u16string out = exchange.File(u"out.tsd");
  const FileFacts before = env_.files().Facts(out);
  // The driver chooses the document itself; the exchange server's own picker stays closed.
  const ServerOutcome run = RunServer(env_, exchange, *held.lock, kFetchJob,
                                      {DeviceFolderValue(settings), {u"additional", u"formatout", u"0"}});
  if (!run.ok) return {false, run.text, {}};
  if (!BroughtByRun(before, env_.files().Facts(out)))
    return {false, NoNewDocumentsText(out), {}};
  FileRead read = env_.files().Read(out);
  switch (read.problem) {
    case FileProblem::None: return {true, {}, std::move(read.bytes)};
    case FileProblem::Missing:
      return {false, NoNewDocumentsText(out), {}};
    case FileProblem::Unopenable:
    case FileProblem::Unreadable: break;
  }
  return {false, u"Не удалось прочитать файл документов " + out + u".", {}};
}

std::optional<std::size_t> ComponentDeviceWork::ChooseDocument(const std::vector<std::u16string>& entries) {
  return env_.dialogs().ChooseDocument(entries);
}

FileResult ComponentDeviceWork::ReceiveReport(const DriverSettings& settings) {
  if (!settings.device_enabled) return {false, kDeviceDisabled, {}};
  const std::u16string local = ReportFileName(env_.TempFolder(), settings.form_number);
  const auto received = env_.BatchTerminal().ReceiveForDriver(PortOf(settings), settings.time_limit, local,
                                                              TerminalReportFile(settings.form_number));
  if (!received.received()) return {false, ReceiveFailure(received.status), {}};
  FileRead read = env_.files().Read(local);
  if (read.problem != FileProblem::None)
    return {false, u"Не удалось прочитать принятый с терминала файл отчёта " + local + u".", {}};
  return {true, {}, std::move(read.bytes)};
}

WorkResult ComponentDeviceWork::DeleteReport(const DriverSettings& settings) {
  if (!settings.device_enabled) return {false, kDeviceDisabled};
  const std::int32_t form = settings.form_number;
  if (form >= kFirstFormWithoutClear)
    return {false, u"Отчёт формы " + Decimal(form) + u" на терминале не удаляется: удалять можно отчёты форм 1-" +
                       Decimal(kFirstFormWithoutClear - 1) + u"."};
  const std::u16string local = ClearFileName(env_.TempFolder(), form);
  const auto received =
      env_.BatchTerminal().ReceiveForDriver(PortOf(settings), settings.time_limit, local, TerminalClearFile(form));
  if (!received.received()) return {false, ReceiveFailure(received.status)};
  if (!env_.files().Remove(local)) return {false, u"Не удалось удалить документ с терминала"};
  return {true, u"Документ удален с терминала"};
}

WorkResult ComponentDeviceWork::Test(const DriverSettings& settings) {
  if (settings.kind == TerminalKind::Batch) {
    const std::u16string answer =
        env_.BatchTerminal().TestConnectionForDriver(settings.port_number, settings.baud_rate);
    return {answer == kLinkUpText, answer};
  }
  TerminalSetupObserver* observer = env_.terminal_setup();
  if (!observer) return {false, u"Проверка терминала с Windows недоступна в этой сборке компоненты."};
  const ExchangeFolder exchange = FolderFor(settings);
  const WindowsTerminalFacts facts = observer->Observe(exchange.folder);
  std::u16string text;
  for (const std::u16string& line : DeviceCheckLines(exchange, facts)) text += (text.empty() ? u"" : u"\r\n") + line;
  return {DeviceReady(facts), text};
}

WorkResult ComponentDeviceWork::RunAction(AdditionalAction action) {
  switch (action) {
    case AdditionalAction::ShowLog: {
      const std::u16string log = env_.LogFilePath();
      if (env_.files().Facts(log).kind != FileFacts::File)
        return {false, u"Журнал драйвера " + log + u" ещё не создан."};
      env_.processes().Open(log);
      return {true, {}};
    }
    case AdditionalAction::ShowBatchSettings:
      env_.BatchTerminal().ShowProperties();
      return {true, {}};
  }
  return {false, u"Неизвестное дополнительное действие."};
}

}  // namespace terminals::driver
