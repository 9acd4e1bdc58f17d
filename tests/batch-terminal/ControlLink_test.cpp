// The link between a 64-bit component and the helper that hosts the terminal's control: the byte
// form of its messages, what breaks it, and the control driven through it end to end (requests,
// answers, the control's errors and its events) with the helper's server on a scripted control.
#include "terminals/exchange/ControlLink.h"

#include <gtest/gtest.h>

#include "terminals/exchange/CommControlFailures.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"

namespace terminals::control_link {
namespace {

using testing::FakeControl;
using testing::TerminalRecord;

Message M(MessageType type, std::vector<std::int32_t> numbers = {}, std::vector<std::u16string> texts = {}) {
  return {type, std::move(numbers), std::move(texts)};
}

void ExpectLinkBroken(const std::string& bytes, const char* what) {
  FrameReader reader;
  reader.Append(bytes);
  try {
    while (reader.Next()) {
    }
    ADD_FAILURE() << what << ": taken for a message";
  } catch (const Error& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::LinkLost) << what;
    EXPECT_EQ(e.Text(), LinkLost(LinkLoss::Garbled).Text()) << what;
  }
}

TEST(ControlLinkFrames, EveryMessageComesBackAsItWasSentHoweverTheBytesArrive) {
  const std::vector<Message> messages{
      M(MessageType::Create, {1}),
      M(MessageType::SetComport, {-32768}),
      M(MessageType::SetBaudrate, {115200}),
      M(MessageType::AddReceiveFileFromTerminal, {1, 0, 255},
        {u"C:\\Users\\Кладовщик\\AppData\\Local\\Temp\\3.txt", u"33.txt"}),
      M(MessageType::StartProtocol, {1, 10}),
      M(MessageType::StopProtocol),
      M(MessageType::Ready),
      M(MessageType::Result, {-1}),
      M(MessageType::Failure, {static_cast<std::int32_t>(ErrorKind::ControlMissing)}, {u"Не найден 𝄞"}),
      M(MessageType::Progress, {100}),
      M(MessageType::Status, {1210}, {u""}),
      M(MessageType::Alive),
  };
  std::string stream;
  for (const Message& m : messages) stream += Encode(m);
  for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<Message> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.Append(std::string_view(stream).substr(at, piece));
      while (auto m = reader.Next()) got.push_back(std::move(*m));
    }
    EXPECT_EQ(got, messages);
    EXPECT_FALSE(reader.Partial());
  }
  // A frame cut short is waited for, not refused.
  FrameReader reader;
  const std::string frame = Encode(messages[3]);
  reader.Append(frame.substr(0, frame.size() - 1));
  EXPECT_EQ(reader.Next(), std::nullopt);
  EXPECT_TRUE(reader.Partial());
}

TEST(ControlLinkFrames, BytesThatAreNoMessageOfTheLinkBreakIt) {
  const std::string good = Encode(M(MessageType::Status, {180}, {u"ok"}));
  const auto with_length = [](std::uint32_t n, std::string payload) {
    std::string out;
    for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    return out + payload;
  };
  const std::string payload = good.substr(4);
  std::string unknown = payload, extra_number = payload, no_text = payload, long_text = payload;
  unknown[0] = 99;
  extra_number[1] = 2;
  no_text[1 + 1 + 4] = 0;
  long_text[1 + 1 + 4 + 1] = 100;  // more units than the frame holds
  ExpectLinkBroken(with_length(0, ""), "an empty frame");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(kLargestPayload + 1), ""), "a frame too large");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(unknown.size()), unknown), "an unknown type");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(extra_number.size()), extra_number), "a second number");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(no_text.size()), no_text), "a status without its text");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(long_text.size()), long_text), "a text beyond the frame");
  ExpectLinkBroken(with_length(static_cast<std::uint32_t>(payload.size() + 1), payload + "x"), "bytes after the end");
  ExpectLinkBroken(with_length(2, payload.substr(0, 2)), "a frame that ends inside the numbers");
}

// The helper's server on a scripted control, the component's RemoteControl on the other side,
// every message through its byte form; what the server sends outside a reply is kept as events.
class Loopback : public Channel, public CommControlFactory {
 public:
  Loopback() : server_(*this, [this](const Message& m) { Sent(m); }) {}

  Message Call(const Message& request) override {
    reply_.reset();
    server_.Handle(Through(request));
    EXPECT_TRUE(reply_.has_value());
    return reply_.value_or(Message{});
  }
  std::unique_ptr<CommControl> CreateControl(CommEvents* events) override {
    if (creation_error) throw *creation_error;
    auto control = std::make_unique<FakeControl>(record, events, 7);
    control_events = events;
    return control;
  }

  TerminalRecord record;
  std::optional<Error> creation_error;
  CommEvents* control_events = nullptr;  // what the server gave the control to fire at
  std::vector<Message> events;

 private:
  static Message Through(const Message& m) {
    FrameReader reader;
    reader.Append(Encode(m));
    return reader.Next().value();
  }
  void Sent(const Message& m) {
    const Message arrived = Through(m);
    if (arrived.type == MessageType::Result || arrived.type == MessageType::Failure) reply_ = arrived;
    else events.push_back(arrived);
  }
  ControlServer server_;
  std::optional<Message> reply_;
};

TEST(ControlLinkServing, EveryCallReachesTheHostedControlWithItsArgumentsAndAnswers) {
  Loopback link;
  RemoteControl control(link);
  EXPECT_EQ(AnswerOf(link.Call(CreateRequest(true))), 0);
  control.ClearProtocolOptionsList();
  control.SetComport(3);
  control.SetBaudrate(115200);
  control.SetIrDADevice(1);
  control.AddReceiveFileFromTerminal(u"C:\\Temp\\3.txt", 1, u"33.txt", 0, 0);
  control.StartProtocol(1, 10);
  EXPECT_EQ(control.AddGetTerminalTimeDate(1), 7);
  control.StopProtocol();
  const std::vector<std::string> calls{"ClearProtocolOptionsList", "Comport 3", "Baudrate 115200", "IrDADevice 1",
                                       "AddReceiveFileFromTerminal 33.txt 1 0 0", "StartProtocol 1 10",
                                       "AddGetTerminalTimeDate 1", "StopProtocol"};
  EXPECT_EQ(link.record.calls, calls);
  EXPECT_EQ(link.record.pc_file, u"C:\\Temp\\3.txt");
  // A second creation replaces the control; one without events gives the control none.
  EXPECT_EQ(AnswerOf(link.Call(CreateRequest(false))), 0);
  EXPECT_EQ(link.record.controls_alive, 1);
  EXPECT_EQ(link.control_events, nullptr);
}

TEST(ControlLinkServing, TheControlsErrorsReachTheComponentAsTheyWereRaised) {
  Loopback link;
  RemoteControl control(link);
  // Before a control exists, a call is refused by the helper with a text of its own.
  EXPECT_THROW(control.StopProtocol(), Error);
  for (const Error& raised : {CreationFailure(kClassNotRegistered), NoEventDescription(),
                              CreationFailure(0x80004005)}) {
    link.creation_error = raised;
    try {
      AnswerOf(link.Call(CreateRequest(true)));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Kind(), raised.Kind());
      EXPECT_EQ(e.Text(), raised.Text());
    }
  }
  EXPECT_EQ(CreationFailure(kClassNotRegistered).Kind(), ErrorKind::ControlMissing);
  // A kind this side does not know still raises the text; a reply of another type breaks the link.
  try {
    AnswerOf(M(MessageType::Failure, {1000}, {u"текст"}));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Failed);
    EXPECT_EQ(e.Text(), u"текст");
  }
  try {
    AnswerOf(M(MessageType::Progress, {5}));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::LinkLost);
  }
}

class RecordedEvents : public CommEvents {
 public:
  void OnProgress(std::int16_t percentage) override { heard.push_back("progress " + std::to_string(percentage)); }
  void OnStatusInformation(std::int16_t status, const std::u16string& message) override {
    heard.push_back("status " + std::to_string(status) + " " + common::ToUtf8(message));
  }
  std::vector<std::string> heard;
};

TEST(ControlLinkServing, TheControlsEventsCrossInTheirOrder) {
  Loopback link;
  AnswerOf(link.Call(CreateRequest(true)));
  ASSERT_NE(link.control_events, nullptr);
  link.control_events->OnProgress(40);
  link.control_events->OnStatusInformation(130, u"связь");
  link.control_events->OnStatusInformation(1210, u"");
  RecordedEvents component;
  for (const Message& m : link.events) EXPECT_TRUE(Deliver(m, component));
  EXPECT_EQ(component.heard, (std::vector<std::string>{"progress 40", "status 130 связь", "status 1210 "}));
  EXPECT_FALSE(Deliver(M(MessageType::Alive), component));
}

}  // namespace
}  // namespace terminals::control_link
