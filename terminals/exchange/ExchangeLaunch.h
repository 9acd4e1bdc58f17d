#pragma once
// Running the exchange server Kestrel.exe: the job goes into the shared config.ini, the server is
// started from the exchange folder, and the component waits until no process of that name
// runs any more; after a fetch the operator chooses one document from out.tsd.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/Environment.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals {

// Whether one of the executables is `name`: with `full_path` the whole entry is compared,
// otherwise its file name after the last folder delimiter. Letters A to Z match regardless of
// case, every other character must be equal.
bool ExeMatches(std::u16string_view executable, std::u16string_view name, bool full_path);
bool EXE_Running(const std::vector<std::u16string>& executables, std::u16string_view name, bool full_path);

// code 1: send (in.tsd into the terminal database, onto the device); code 0: fetch out.tsd and
// let the operator choose a document, whose lines then are in the report's Memo. Returns when the
// server has ended; Currec is 0 then. Raises Error before anything is started: of kind
// ServerMissing when Kestrel.exe is not in the exchange folder, or when config.ini cannot be
// written.
void RunExchange(Environment& env, std::int32_t code);

}  // namespace terminals
