#pragma once
// What the main window TFMain does, apart from drawing itself: the automated job run while the
// window is created, and the operator's buttons. The Windows shell calls these.
#include "common/exchange_result.h"
#include "kestrel/Environment.h"
#include "kestrel/Operations.h"

namespace kestrel {

// The job config.ini asks for (inputs.params): send for operation code 1, fetch otherwise.
// Success requests the end; a failure leaves the window to the operator. An error that an
// operation does not handle is shown in an error box and counts as that operation's failure.
// A failure is logged with its reason in the closing line that the starting program reads.
common::JobOutcome RunStartupJob(Environment& env, const JobInputs& inputs, Operations& ops);

// Logs the closing line of a job that failed for `reason` and returns the failure.
common::JobOutcome CloseFailedJob(Environment& env, const std::u16string& reason);

// The job and each of the operator's buttons hold the exchange folder's lock while they run,
// unless the component that started this run holds it; another job's folder refuses them at once.
// The operator's buttons, with what the window holds at the click.
void ConvertInToSDFClick(Environment& env, const JobInputs& inputs, Operations& ops);
void Button1Click(Environment& env, const JobInputs& inputs, Operations& ops);
void Button6Click(Environment& env, const JobInputs& inputs, Operations& ops);
void Button7Click(Environment& env, const JobInputs& inputs, Operations& ops);

}  // namespace kestrel
