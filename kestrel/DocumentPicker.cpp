#include "kestrel/DocumentPicker.h"

namespace kestrel {

// Placeholder until the document picker lands.
void LoadDocumentList(Environment& env, bool) {
  env.ui().Error(u"Преобразование документов в этой версии недоступно");
}

}  // namespace kestrel
