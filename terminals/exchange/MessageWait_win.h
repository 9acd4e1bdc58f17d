#pragma once
// The wait of the component's thread for the terminal: sleeps until a message arrives or the time
// passes, then processes every pending message, so that the host's windows stay alive and the
// control's events are delivered.
#include <cstdint>

namespace terminals {

class MessageWait {
 public:
  void WaitAndProcessMessages(std::int64_t max_ms);
  // A quit request met during the wait is kept back (it would wake every round) and handed to the
  // host's own loop here, once the wait is over.
  void RepostPendingQuit();

 private:
  // The host calls the component on its one thread, so one pending request per wait object.
  bool quit_pending_ = false;
  std::uintptr_t quit_code_ = 0;
};

}  // namespace terminals
