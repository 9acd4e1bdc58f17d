#include "kestrel/conversion/ConvertExchangeFile.h"

namespace kestrel {

// Placeholder until the conversion engine lands: it must never pretend to have converted.
bool ConvertExchangeFile(Environment& env) {
  if (env.Params().noconvert) return true;
  env.ui().Error(u"Конвертация данных в этой версии недоступна");
  return false;
}

}  // namespace kestrel
