#pragma once
// The wait of the component's thread for the terminal: sleeps until a message arrives or the time
// passes, then processes every pending message, so that the host's windows stay alive and the
// control's events are delivered.
#include <cstdint>

namespace terminals {

void WaitAndProcessMessages(std::int64_t max_ms);
// A quit request met during the wait is kept back (it would wake every round) and handed to the
// host's own loop here, once the wait is over.
void RepostPendingQuit();

}  // namespace terminals
