#pragma once
// The batch terminal's communication control as the component needs it: the port settings, the
// queue of protocol options, the protocol itself, and its two events.
#include <cstdint>
#include <memory>
#include <string>

#include "terminals/exchange/Error.h"

namespace terminals {

// Receives the control's events on the component's thread while it processes messages.
class CommEvents {
 public:
  virtual ~CommEvents() = default;
  virtual void OnProgress(std::int16_t percentage) = 0;
  virtual void OnStatusInformation(std::int16_t status, const std::u16string& message) = 0;
  // The control lives in another process, which ended or stopped answering: no event follows and
  // every further call fails with `loss` (ErrorKind::LinkLost). A control in the component's own
  // process never loses its link.
  virtual void OnLinkLost(const Error& loss) { (void)loss; }
};

// One instance of the control. Failures of the control are raised as Error with its text.
class CommControl {
 public:
  virtual ~CommControl() = default;
  virtual void SetComport(std::int16_t port) = 0;
  virtual void SetBaudrate(std::int32_t baud) = 0;
  virtual void SetIrDADevice(std::int32_t device) = 0;
  virtual void ClearProtocolOptionsList() = 0;
  virtual std::int16_t AddReceiveFileFromTerminal(const std::u16string& pc_file, std::int32_t down_type,
                                                  const std::u16string& terminal_file, std::int16_t terminal_drive,
                                                  std::uint8_t cont_on_not_avail) = 0;
  virtual std::int16_t StartProtocol(std::int32_t comm_type, std::int16_t times_count) = 0;
  virtual std::int16_t AddGetTerminalTimeDate(std::int32_t fmt_time_date) = 0;
  virtual void StopProtocol() = 0;
};

// Creates a fresh instance; `events` (may be null) hears its events until the instance goes.
// Throws Error with a Russian text when the control is missing or cannot be created.
class CommControlFactory {
 public:
  virtual ~CommControlFactory() = default;
  virtual std::unique_ptr<CommControl> CreateControl(CommEvents* events) = 0;
};

}  // namespace terminals
