#pragma once
#include "kestrel/Environment.h"
#include "kestrel/conversion/Database.h"

namespace kestrel {

// Loads in.tsd of ProgramFolder into the terminal database; true when every line was handled
// or noconvert is on.
bool ConvertExchangeFile(Environment& env);

// The same with the database opened through the given opener (tests, benchmarks).
bool ConvertExchangeFile(Environment& env, const conversion::DatabaseOpener& open_database);

}  // namespace kestrel
