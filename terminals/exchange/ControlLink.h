#pragma once
// The link through which a 64-bit component drives the batch terminal's communication control,
// a 32-bit in-process control that only a 32-bit process can load: the component starts a small
// 32-bit helper that hosts the control, sends it one request at a time and hears the control's
// events from it. This file holds what both sides share: the messages, their byte form, the
// helper's serving of requests on its in-process control, and the component's side of a call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/CommControl.h"
#include "terminals/exchange/Error.h"

namespace terminals::control_link {

enum class MessageType : std::uint8_t {
  // From the component to the helper, one at a time, each answered by Result or Failure.
  Create = 1,  // numbers: events wanted (0 or 1)
  SetComport,
  SetBaudrate,
  SetIrDADevice,
  ClearProtocolOptionsList,
  AddReceiveFileFromTerminal,  // numbers: downType, terminalDrive, contOnNotAvail; texts: pcFile, terminalFile
  StartProtocol,               // numbers: commType, timesCount
  AddGetTerminalTimeDate,
  StopProtocol,
  // From the helper to the component.
  Ready = 32,  // the helper has taken its ends of the link
  Result,      // numbers: the call's answer (0 for calls without one)
  Failure,     // numbers: the ErrorKind; texts: the error's text
  Progress,    // numbers: percentage
  Status,      // numbers: status; texts: message
  Alive,       // the helper's thread still runs its message loop
};

struct Message {
  MessageType type{};
  std::vector<std::int32_t> numbers;
  std::vector<std::u16string> texts;
  bool operator==(const Message&) const = default;
};

// The helper tells that it is alive this often while it waits; the component takes it for hung
// after kSilenceLimitMs without a word outside a call, or after kCallLimitMs inside one.
inline constexpr std::int64_t kAliveIntervalMs = 1000;
inline constexpr std::int64_t kSilenceLimitMs = 5000;
inline constexpr std::int64_t kCallLimitMs = 60000;
// No message is larger: texts are paths and the control's short messages.
inline constexpr std::size_t kLargestPayload = 1 << 20;
// The longest text a message carries, in characters; longer ones are cut when encoded.
inline constexpr std::size_t kLargestText = 1 << 16;

// One frame: the payload's length (4 bytes, little-endian), then the type, the count and values
// of the numbers (4 bytes each), the count of texts and each text as its length in UTF-16 units
// (4 bytes) and the units (2 bytes each, little-endian).
std::string Encode(const Message& message);

// Collects the bytes as they arrive and hands out whole messages. Bytes that cannot be a message
// of the link (an unknown type, counts that the type does not have, a frame too large or cut
// short inside) raise the lost-link Error: the other side is not what it should be.
class FrameReader {
 public:
  void Append(std::string_view bytes) { buffer_.append(bytes); }
  std::optional<Message> Next();
  // Bytes that began a frame that has not arrived whole.
  bool Partial() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

// --- the helper's side --------------------------------------------------------------------------

// Serves the requests on the control it creates, in the helper's one thread; every reply and
// every event of the control leaves through `send`.
class ControlServer final : private CommEvents {
 public:
  ControlServer(CommControlFactory& factory, std::function<void(const Message&)> send)
      : factory_(factory), send_(std::move(send)) {}
  ~ControlServer() override;
  void Handle(const Message& request);

 private:
  std::int16_t Run(const Message& request);
  void OnProgress(std::int16_t percentage) override;
  void OnStatusInformation(std::int16_t status, const std::u16string& message) override;

  CommControlFactory& factory_;
  std::function<void(const Message&)> send_;
  std::unique_ptr<CommControl> control_;
};

// --- the component's side -----------------------------------------------------------------------

// The helper as the component sees it: one request, its reply.
class Channel {
 public:
  virtual ~Channel() = default;
  // Sends the request and waits for its Result or Failure. Throws the lost-link Error when the
  // helper has gone or does not answer in time.
  virtual Message Call(const Message& request) = 0;
};

// The request for each call of the control.
Message CreateRequest(bool events_wanted);
// The answer of a reply: the Result's number, or the Failure raised as the Error it was in the
// helper (its kind and text); anything else breaks the link.
std::int16_t AnswerOf(const Message& reply);
// An event from the helper handed to `events` on the component's thread; false for a message
// that is no event.
bool Deliver(const Message& event, CommEvents& events);

// The control the helper hosts, driven through the channel.
class RemoteControl : public CommControl {
 public:
  explicit RemoteControl(Channel& channel) : channel_(channel) {}
  void SetComport(std::int16_t port) override;
  void SetBaudrate(std::int32_t baud) override;
  void SetIrDADevice(std::int32_t device) override;
  void ClearProtocolOptionsList() override;
  std::int16_t AddReceiveFileFromTerminal(const std::u16string& pc_file, std::int32_t down_type,
                                          const std::u16string& terminal_file, std::int16_t terminal_drive,
                                          std::uint8_t cont_on_not_avail) override;
  std::int16_t StartProtocol(std::int32_t comm_type, std::int16_t times_count) override;
  std::int16_t AddGetTerminalTimeDate(std::int32_t fmt_time_date) override;
  void StopProtocol() override;

 private:
  std::int16_t Call(Message request) { return AnswerOf(channel_.Call(request)); }
  Channel& channel_;
};

}  // namespace terminals::control_link
