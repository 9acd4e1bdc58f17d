#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {
namespace {

constexpr char16_t kAllWell[] =
    u"Проверка пройдена: Kestrel.exe на месте, rapi.dll найдена, службы синхронизации с ТСД запущены.";

// What each service is to an administrator, beside its name.
std::u16string ServiceTitle(const char16_t* name, const char16_t* role) {
  return std::u16string(u"Служба ") + name + u" (" + role + u")";
}

// Nothing for a running service.
std::u16string ServiceLine(const std::u16string& title, ServiceState state) {
  switch (state) {
    case ServiceState::kRunning:
      return {};
    case ServiceState::kStopped:
      return title + u" остановлена: запустите её в оснастке «Службы» (services.msc) и задайте тип запуска "
                     u"«Автоматически».";
    case ServiceState::kPaused:
      return title + u" приостановлена: продолжите её работу в оснастке «Службы» (services.msc).";
    case ServiceState::kChanging:
      return title + u" сейчас запускается или останавливается: подождите минуту и повторите проверку.";
    case ServiceState::kMissing:
      return title + u" не установлена: установите Windows Mobile Device Center.";
    case ServiceState::kUnknown:
      break;
  }
  return title + u": не удалось узнать её состояние; повторите проверку от имени администратора.";
}

}  // namespace

std::vector<std::u16string> DeviceCheckLines(const ExchangeFolder& exchange, const WindowsTerminalFacts& facts) {
  std::vector<std::u16string> lines;
  if (!facts.exchange_server_found)
    lines.push_back(u"Не найден сервер обмена Kestrel.exe: его нет " + PlacesLookedIn(exchange) +
                    u". Установите его программой установки TerminalExchangeSetup.exe или укажите его папку в "
                    u"параметре драйвера ExchangeFolder.");
  if (!facts.remote_api_found)
    lines.push_back(u"Не найдена библиотека rapi.dll: установите Windows Mobile Device Center (на Windows XP — "
                    u"ActiveSync).");
  const std::u16string manager = ServiceLine(
      ServiceTitle(kRemoteApiManagerService, u"диспетчер удалённого доступа к ТСД"), facts.remote_api_manager);
  if (!manager.empty()) lines.push_back(manager);
  const std::u16string connection =
      ServiceLine(ServiceTitle(kConnectionService, u"подключение ТСД к компьютеру"), facts.connection_service);
  if (!connection.empty()) lines.push_back(connection);
  if (lines.empty()) lines.push_back(kAllWell);
  return lines;
}

bool DeviceReady(const WindowsTerminalFacts& facts) {
  return facts.exchange_server_found && facts.remote_api_found &&
         facts.remote_api_manager == ServiceState::kRunning && facts.connection_service == ServiceState::kRunning;
}

}  // namespace terminals::driver
