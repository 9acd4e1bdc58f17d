#pragma once
// Running the exchange server Kestrel.exe for the class Terminals: under the exchange folder's
// lock the job goes into the shared config.ini, as administrators' scripts expect, and into the
// run's job file; the component waits for the server it started, and after a fetch the operator
// chooses one document from the out.tsd that this run brought.
#include <cstdint>
#include <functional>

#include "terminals/exchange/Environment.h"

namespace terminals {

// code 1: send (in.tsd into the terminal database, onto the device); code 0: fetch out.tsd and
// let the operator choose a document, whose lines then are in the report's Memo. `prepare` runs
// under the lock before anything else is written (the upload writes in.tsd there). Returns when
// the server has ended with success; Currec is 0 then. Raises Error: ServerMissing when
// Kestrel.exe is not in the exchange folder, ExchangeBusy when another job holds the folder (no
// file touched), FileUnwritable when config.ini cannot be written, ServerFailed when the server
// did not start, ended with its failure code (the reason from this run's exelog.txt) or a fetch
// brought no new out.tsd.
void RunExchange(Environment& env, std::int32_t code, const std::function<void()>& prepare = {});

}  // namespace terminals
