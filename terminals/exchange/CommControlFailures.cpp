#include "terminals/exchange/CommControlFailures.h"

#include <algorithm>
#include <array>

namespace terminals {
namespace {

constexpr char16_t kControlName[] = u"компонент связи с терминалом сбора данных (OseComm)";

Error WithCode(std::u16string what, std::uint32_t hresult) {
  return Error(what + u" (" + HresultText(hresult) + u").");
}

}  // namespace

bool MeansNotInstalled(std::uint32_t hresult) {
  constexpr std::array kNotInstalled{kClassNotRegistered, kRegistryUnreadable, kServerDllNotFound, kModuleNotFound,
                                     kFileNotFound};
  return std::find(kNotInstalled.begin(), kNotInstalled.end(), hresult) != kNotInstalled.end();
}

std::u16string HresultText(std::uint32_t hresult) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(hresult >> shift) & 0xF];
  return text;
}

Error CreationFailure(std::uint32_t hresult) {
  if (MeansNotInstalled(hresult))
    return Error(ErrorKind::ControlMissing, std::u16string(u"Не найден ") + kControlName +
                 u": он не установлен или не зарегистрирован в системе. Установите программное обеспечение "
                 u"терминала и повторите.");
  return WithCode(std::u16string(u"Не удалось создать ") + kControlName, hresult);
}

Error NoEventDescription() {
  return Error(std::u16string(u"Не удалось получить описание событий: ") + kControlName +
               u" не сообщает сведений о своих событиях.");
}

Error NoProgressOrStatusEvents() {
  return Error(std::u16string(u"Не удалось получить описание событий OnProgress и OnStatusInformation: ") +
               kControlName + u" их не описывает.");
}

Error EventConnectionFailure(std::uint32_t hresult) {
  return WithCode(std::u16string(u"Не удалось подключиться к событиям: ") + kControlName, hresult);
}

Error MissingMethod(std::u16string_view method, std::uint32_t hresult) {
  return WithCode(std::u16string(u"В установленной версии: ") + kControlName + u" нет метода " + std::u16string(method),
                  hresult);
}

Error CallFailure(std::u16string_view method, std::u16string_view description, std::uint32_t hresult) {
  const std::u16string what = u"Ошибка терминала сбора данных при вызове " + std::u16string(method);
  if (!description.empty()) return Error(what + u": " + std::u16string(description));
  return WithCode(what, hresult);
}

// How the texts name the helper: "программой ControlHost32.exe, через которую ...".
std::u16string ThroughHelper() {
  return std::u16string(kControlHostProgram) + u", через которую 64-разрядный процесс работает с терминалом сбора данных";
}

Error ControlHostMissing(std::u16string_view looked_in) {
  return Error(ErrorKind::ControlMissing, u"Не найдена программа " + ThroughHelper() + u" (искали в " +
               std::u16string(looked_in) + u"). Переустановите программу обмена с терминалами сбора данных.");
}

Error ControlHostNotStarted(std::uint32_t code) {
  return WithCode(u"Не удалось запустить программу " + ThroughHelper(), code);
}

Error LinkLost(LinkLoss why) {
  std::u16string reason;
  switch (why) {
    case LinkLoss::Ended: reason = u"программа завершилась"; break;
    case LinkLoss::Silent: reason = u"программа не отвечает и остановлена"; break;
    case LinkLoss::Garbled: reason = u"от программы пришли неверные данные"; break;
  }
  return Error(ErrorKind::LinkLost, u"Прервалась связь с программой " + ThroughHelper() + u": " + reason +
               u". Обмен с терминалом не завершен; повторите его.");
}

}  // namespace terminals
