#include "kestrel/rapi.h"

namespace kestrel {

// Placeholders until the device link lands: they must never report a transfer that did not happen.
bool SendDatabase(Environment& env, const std::u16string&, const std::u16string&) {
  env.ui().Message(u"При передаче возникли ошибки!");
  return false;
}

bool ReceiveDocuments(Environment& env) {
  env.ui().Error(u"Ошибка получения файла из ТСД!\r\nПередача данных в этой версии недоступна");
  return false;
}

}  // namespace kestrel
