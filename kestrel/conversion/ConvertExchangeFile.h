#pragma once
#include "kestrel/Environment.h"

namespace kestrel {

// Loads in.tsd of ProgramFolder into the terminal database; true when every line was handled
// or noconvert is on.
bool ConvertExchangeFile(Environment& env);

}  // namespace kestrel
