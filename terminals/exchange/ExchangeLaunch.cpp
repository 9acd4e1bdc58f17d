#include "terminals/exchange/ExchangeLaunch.h"

#include "terminals/exchange/DocumentChoice.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/ServerRun.h"

namespace terminals {
namespace {

[[noreturn]] void Fail(Environment& env, ErrorKind kind, const std::u16string& text) {
  env.WriteDriverLog(text);
  throw Error(kind, text);
}

}  // namespace

void RunExchange(Environment& env, std::int32_t code, const std::function<void()>& prepare) {
  const ExchangeFolder& exchange = env.Exchange();
  try {
    RequireExchangeServer(env.files(), exchange);
  } catch (const Error& e) {
    env.WriteDriverLog(e.Text());
    throw;
  }
  const common::FolderLockOrText held = LockForJob(env, exchange);
  if (!held.lock)
    throw Error(held.busy ? ErrorKind::ExchangeBusy : held.unwritable ? ErrorKind::FileUnwritable : ErrorKind::Failed,
                held.text);
  if (prepare) prepare();

  const std::u16string config = env.ConfigFile();
  if (!env.settings().WriteInteger(config, u"operation", u"value", code))
    Fail(env, ErrorKind::FileUnwritable,
         u"Не удалось записать задание для сервера обмена в файл " + config + u". Сервер обмена не запущен.");
  const std::u16string out = exchange.File(u"out.tsd");
  const FileFacts out_before = env.files().Facts(out);
  if (code == 0) env.State().Memo.clear();  // a failed fetch leaves no earlier document to read
  const ServerOutcome run = RunServer(env, exchange, *held.lock, code, {});
  env.State().Currec = 0;
  if (!run.ok) Fail(env, ErrorKind::ServerFailed, run.text);
  if (code == 0) {
    // The documents offered are this run's: an earlier file stays where it lay, and is not offered.
    if (!BroughtByRun(out_before, env.files().Facts(out)))
      Fail(env, ErrorKind::ServerFailed, NoNewDocumentsText(out));
    ChooseDocumentLines(env);
  }
  env.WriteDriverLog(u"Конец выполнения обмена");
}

}  // namespace terminals
