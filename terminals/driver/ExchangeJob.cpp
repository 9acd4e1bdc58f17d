#include "terminals/driver/ExchangeJob.h"

#include <chrono>

#include "common/exchange_result.h"
#include "common/text.h"
#include "terminals/exchange/DriverSettings.h"
#include "terminals/exchange/RunLog.h"

namespace terminals::driver {
namespace {

using namespace std::chrono_literals;

std::u16string Decimal(std::uint32_t n) { return common::ToU16(static_cast<long long>(n)); }

}  // namespace

WorkResult RunExchangeJob(Environment& env, const ExchangeFolder& exchange, std::int32_t job,
                          const std::vector<ConfigValue>& values, std::u16string* run_log) {
  env.WriteDriverLog(u"Запуск сервера");
  const std::u16string program = exchange.Server();
  const std::u16string config = ConfigFileIn(exchange.folder);
  const std::u16string exelog = exchange.File(u"exelog.txt");
  env.WriteDriverLog(program);

  ConfigOverride settings(env.settings(), config);
  if (auto failure = settings.Apply(values)) return {false, *failure};
  if (!env.settings().WriteInteger(config, u"operation", u"value", job))
    return {false, u"Не удалось записать задание для сервера обмена в файл " + config + u". Сервер обмена не запущен."};

  const LogMark log_before = MarkLog(env.files(), exelog);
  Processes& processes = env.processes();
  if (!processes.Start(program)) return {false, u"Не удалось запустить сервер обмена " + program + u"."};
  // Logged once: the server may wait for its operator for hours.
  env.WriteDriverLog(u"Сервер обмена работает");
  Processes::Exit end;
  while (!(end = processes.WaitForExit(1000ms)).ended) {
  }
  env.WriteDriverLog(u"Конец выполнения обмена, код завершения " + Decimal(end.code));

  WorkResult result{true, {}};
  const bool failed = end.code != static_cast<std::uint32_t>(common::kExitSucceeded);
  std::u16string added;
  if (failed || run_log) added = env.DecodeAnsi(AddedSince(env.files(), exelog, log_before));
  if (failed) {
    const auto reason = common::LastFailureText(added);
    result = {false, reason ? u"Сервер обмена не выполнил задание: " + *reason
                            : u"Сервер обмена завершился с ошибкой (код " + Decimal(end.code) +
                                  u"); причина не записана в " + exelog + u"."};
  }
  if (run_log) *run_log = std::move(added);
  if (auto left = settings.Restore()) {
    result.text = result.ok ? u"Задание выполнено. " + *left : result.text + u" " + *left;
    result.ok = false;
  }
  return result;
}

}  // namespace terminals::driver
