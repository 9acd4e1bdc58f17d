#pragma once
#include "kestrel/Environment.h"
#include "kestrel/conversion/Database.h"

namespace kestrel {

// Loads in.tsd of ProgramFolder into the terminal database that the environment opens; true when
// every line was handled or noconvert is on.
bool ConvertExchangeFile(Environment& env, const JobInputs& inputs);

}  // namespace kestrel
