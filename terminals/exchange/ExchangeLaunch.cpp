#include "terminals/exchange/ExchangeLaunch.h"

#include <algorithm>

#include "common/text.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/DocumentChoice.h"

namespace terminals {
namespace {

using namespace std::chrono_literals;

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

bool ExeMatches(std::u16string_view executable, std::u16string_view name, bool full_path) {
  if (!full_path) {
    const auto slash = executable.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) executable.remove_prefix(slash + 1);
  }
  return std::equal(executable.begin(), executable.end(), name.begin(), name.end(),
                    [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

bool EXE_Running(const std::vector<std::u16string>& executables, std::u16string_view name, bool full_path) {
  return std::any_of(executables.begin(), executables.end(),
                     [&](const std::u16string& e) { return ExeMatches(e, name, full_path); });
}

void RunExchange(Environment& env, std::int32_t code) {
  env.WriteDriverLog(u"Запуск сервера");
  const std::u16string program = env.Exchange().Server();
  const std::u16string config = env.ConfigFile();
  env.WriteDriverLog(program);
  try {
    RequireExchangeServer(env.files(), env.Exchange());
  } catch (const Error& e) {
    env.WriteDriverLog(e.Text());
    throw;
  }
  if (!env.settings().WriteInteger(config, u"operation", u"value", code))
    throw Error(ErrorKind::FileUnwritable,
                u"Не удалось записать задание для сервера обмена в файл " + config + u". Сервер обмена не запущен.");
  Processes& processes = env.processes();
  processes.Open(program);
  processes.Pause(1000ms);
  while (EXE_Running(processes.RunningExecutables(), kExchangeServer, false)) {
    env.WriteDriverLog(u"EXE_Running(Kestrel.exe, False) пока работает");
    processes.Pause(1000ms);
  }
  env.State().Currec = 0;
  if (code == 0) ChooseDocumentLines(env);
  env.WriteDriverLog(u"Конец выполнения обмена");
}

}  // namespace terminals
