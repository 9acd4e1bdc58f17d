#pragma once
#include "kestrel/Environment.h"

namespace kestrel {

// The document picker's "Получить документы" step: lists the documents of out.tsd and, with
// several, lets the operator choose one to convert into out2.tsd.
void LoadDocumentList(Environment& env, bool show_result_message);

}  // namespace kestrel
