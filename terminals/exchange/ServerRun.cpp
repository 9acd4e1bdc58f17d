#include "terminals/exchange/ServerRun.h"

#include <chrono>

#include "common/exchange_result.h"
#include "common/text.h"
#include "terminals/exchange/RunLog.h"

namespace terminals {
namespace {

using namespace std::chrono_literals;

std::u16string Decimal(std::uint32_t n) { return common::ToU16(static_cast<long long>(n)); }

}  // namespace

common::FolderLockOrText LockForJob(Environment& env, const ExchangeFolder& exchange) {
  common::FolderLockOrText taken = common::LockExchangeFolder(env.locks(), exchange.folder);
  if (!taken.lock) env.WriteDriverLog(taken.text);
  return taken;
}

std::u16string NoNewDocumentsText(const std::u16string& out) {
  return u"Сервер обмена не получил с терминала новый файл документов " + out + u".";
}

bool BroughtByRun(const FileFacts& before, const FileFacts& after) {
  if (after.kind != FileFacts::File) return false;
  if (before.kind != FileFacts::File) return true;
  return after.size != before.size || after.modified != before.modified;
}

ServerOutcome RunServer(Environment& env, const ExchangeFolder& exchange, common::ExchangeLock& lock, std::int32_t job,
                        const std::vector<common::JobSetting>& settings, bool want_log) {
  env.WriteDriverLog(u"Запуск сервера");
  const std::u16string program = exchange.Server();
  const std::u16string job_file = exchange.File(common::kJobFileName);
  const std::u16string exelog = exchange.File(u"exelog.txt");
  env.WriteDriverLog(program);

  const auto bytes = common::JobFileBytes(job, settings);
  if (!bytes) return {false, u"Настройки задания для сервера обмена не умещаются в строку. Сервер обмена не запущен.", {}};
  if (!env.files().WriteReplacing(job_file, *bytes))
    return {false, u"Не удалось записать файл задания " + job_file + u". Сервер обмена не запущен.", {}};
  struct JobFileRemover {
    Environment& env;
    const std::u16string& file;
    ~JobFileRemover() { env.files().Remove(file); }
  } remover{env, job_file};

  const LogMark log_before = MarkLog(env.files(), exelog);
  Processes& processes = env.processes();
  const Processes::Started started = processes.Start(program, common::JobCommandLine(job_file));
  if (!started.ok) {
    std::u16string text = u"Не удалось запустить сервер обмена " + program;
    if (!started.problem.empty()) text += u": " + started.problem;
    return {false, text + u".", {}};
  }
  // The server holds the folder too: one that outlives a killed host still keeps it.
  if (!lock.ShareWith(started.process_id))
    env.WriteDriverLog(u"Сервер обмена не получил блокировку папки обмена; её держит только этот процесс");
  // Logged once: the server may wait for its operator for hours.
  env.WriteDriverLog(u"Сервер обмена работает");
  Processes::Exit end;
  while (!(end = processes.WaitForExit(1000ms)).ended) {
  }
  env.WriteDriverLog(u"Конец выполнения обмена, код завершения " + Decimal(end.code));

  ServerOutcome outcome{true, {}, {}};
  const bool failed = end.code != static_cast<std::uint32_t>(common::kExitSucceeded);
  if (failed || want_log) outcome.run_log = env.DecodeAnsi(AddedSince(env.files(), exelog, log_before));
  if (failed) {
    const auto reason = common::LastFailureText(outcome.run_log);
    outcome.ok = false;
    outcome.text = reason ? u"Сервер обмена не выполнил задание: " + *reason
                          : u"Сервер обмена завершился с ошибкой (код " + Decimal(end.code) + u"); причина не записана в " +
                                exelog + u".";
  }
  return outcome;
}

}  // namespace terminals
