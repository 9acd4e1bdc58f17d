#include "terminals/exchange/ControlLink.h"

#include <algorithm>
#include <array>

#include "terminals/exchange/CommControlFailures.h"

namespace terminals::control_link {
namespace {

// How many numbers and texts each message carries.
struct Shape {
  MessageType type;
  std::uint8_t numbers, texts;
};
constexpr std::array kShapes{
    Shape{MessageType::Create, 1, 0},
    Shape{MessageType::SetComport, 1, 0},
    Shape{MessageType::SetBaudrate, 1, 0},
    Shape{MessageType::SetIrDADevice, 1, 0},
    Shape{MessageType::ClearProtocolOptionsList, 0, 0},
    Shape{MessageType::AddReceiveFileFromTerminal, 3, 2},
    Shape{MessageType::StartProtocol, 2, 0},
    Shape{MessageType::AddGetTerminalTimeDate, 1, 0},
    Shape{MessageType::StopProtocol, 0, 0},
    Shape{MessageType::Ready, 0, 0},
    Shape{MessageType::Result, 1, 0},
    Shape{MessageType::Failure, 1, 1},
    Shape{MessageType::Progress, 1, 0},
    Shape{MessageType::Status, 1, 1},
    Shape{MessageType::Alive, 0, 0},
};

const Shape* ShapeOf(std::uint8_t type) {
  for (const Shape& s : kShapes)
    if (static_cast<std::uint8_t>(s.type) == type) return &s;
  return nullptr;
}

void Put32(std::string& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Reads the payload of one frame; any flaw breaks the link.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t Byte() {
    Need(1);
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + k])) << (8 * k);
    at_ += 4;
    return v;
  }
  std::u16string Text() {
    const std::uint32_t units = U32();
    if (units > (bytes_.size() - at_) / 2) throw LinkLost(LinkLoss::Garbled);
    std::u16string text(units, u'\0');
    for (auto& c : text) {
      c = static_cast<char16_t>(static_cast<std::uint8_t>(bytes_[at_]) | static_cast<std::uint8_t>(bytes_[at_ + 1]) << 8);
      at_ += 2;
    }
    return text;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  void Need(std::size_t n) const {
    if (bytes_.size() - at_ < n) throw LinkLost(LinkLoss::Garbled);
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

Message Decode(std::string_view payload) {
  Cursor in(payload);
  const Shape* shape = ShapeOf(in.Byte());
  if (!shape) throw LinkLost(LinkLoss::Garbled);
  Message m{shape->type, {}, {}};
  if (in.Byte() != shape->numbers) throw LinkLost(LinkLoss::Garbled);
  for (int k = 0; k < shape->numbers; ++k) m.numbers.push_back(static_cast<std::int32_t>(in.U32()));
  if (in.Byte() != shape->texts) throw LinkLost(LinkLoss::Garbled);
  for (int k = 0; k < shape->texts; ++k) m.texts.push_back(in.Text());
  if (!in.AtEnd()) throw LinkLost(LinkLoss::Garbled);
  return m;
}

Message Numbers(MessageType type, std::vector<std::int32_t> numbers) { return {type, std::move(numbers), {}}; }

}  // namespace

std::string Encode(const Message& message) {
  std::string payload;
  payload += static_cast<char>(message.type);
  payload += static_cast<char>(message.numbers.size());
  for (std::int32_t n : message.numbers) Put32(payload, static_cast<std::uint32_t>(n));
  payload += static_cast<char>(message.texts.size());
  for (const auto& whole : message.texts) {
    // A message holds a few numbers and texts; a text cut to this length keeps every frame within
    // what the reader takes (a control's status text or a path is far shorter).
    const std::u16string_view text = std::u16string_view(whole).substr(0, kLargestText);
    Put32(payload, static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) {
      payload += static_cast<char>(c & 0xFF);
      payload += static_cast<char>(c >> 8);
    }
  }
  std::string frame;
  Put32(frame, static_cast<std::uint32_t>(payload.size()));
  return frame + payload;
}

std::optional<Message> FrameReader::Next() {
  if (buffer_.size() < 4) return std::nullopt;
  const std::uint32_t length = Cursor(std::string_view(buffer_).substr(0, 4)).U32();
  if (length == 0 || length > kLargestPayload) throw LinkLost(LinkLoss::Garbled);
  if (buffer_.size() - 4 < length) return std::nullopt;
  Message m = Decode(std::string_view(buffer_).substr(4, length));
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  return m;
}

// --- the helper's side --------------------------------------------------------------------------

ControlServer::~ControlServer() = default;

void ControlServer::Handle(const Message& request) {
  Message reply;
  try {
    reply = Numbers(MessageType::Result, {Run(request)});
  } catch (const Error& e) {
    reply = {MessageType::Failure, {static_cast<std::int32_t>(e.Kind())}, {e.Text()}};
  } catch (...) {
    // Nothing may unwind into the window procedure that handles the request.
    reply = {MessageType::Failure, {static_cast<std::int32_t>(ErrorKind::Failed)},
             {u"Внутренняя ошибка программы связи с терминалом сбора данных."}};
  }
  send_(reply);
}

std::int16_t ControlServer::Run(const Message& r) {
  if (r.type == MessageType::Create) {
    control_.reset();  // the earlier instance stops hearing before the new one starts
    control_ = factory_.CreateControl(r.numbers.at(0) != 0 ? this : nullptr);
    return 0;
  }
  if (!control_) throw Error(u"Компонент связи с терминалом сбора данных не создан.");
  CommControl& c = *control_;
  const auto n = [&](std::size_t k) { return r.numbers.at(k); };
  switch (r.type) {
    case MessageType::SetComport: c.SetComport(static_cast<std::int16_t>(n(0))); return 0;
    case MessageType::SetBaudrate: c.SetBaudrate(n(0)); return 0;
    case MessageType::SetIrDADevice: c.SetIrDADevice(n(0)); return 0;
    case MessageType::ClearProtocolOptionsList: c.ClearProtocolOptionsList(); return 0;
    case MessageType::AddReceiveFileFromTerminal:
      return c.AddReceiveFileFromTerminal(r.texts.at(0), n(0), r.texts.at(1), static_cast<std::int16_t>(n(1)),
                                          static_cast<std::uint8_t>(n(2)));
    case MessageType::StartProtocol: return c.StartProtocol(n(0), static_cast<std::int16_t>(n(1)));
    case MessageType::AddGetTerminalTimeDate: return c.AddGetTerminalTimeDate(n(0));
    case MessageType::StopProtocol: c.StopProtocol(); return 0;
    default: throw Error(u"Программа связи с терминалом сбора данных получила неизвестный запрос.");
  }
}

void ControlServer::OnProgress(std::int16_t percentage) { send_(Numbers(MessageType::Progress, {percentage})); }

void ControlServer::OnStatusInformation(std::int16_t status, const std::u16string& message) {
  send_({MessageType::Status, {status}, {message}});
}

// --- the component's side -----------------------------------------------------------------------

Message CreateRequest(bool events_wanted) { return Numbers(MessageType::Create, {events_wanted ? 1 : 0}); }

std::int16_t AnswerOf(const Message& reply) {
  if (reply.type == MessageType::Result) return static_cast<std::int16_t>(reply.numbers.at(0));
  if (reply.type != MessageType::Failure) throw LinkLost(LinkLoss::Garbled);
  constexpr std::array kKinds{ErrorKind::Failed,         ErrorKind::FileUnreadable, ErrorKind::FileUnwritable,
                              ErrorKind::Busy,           ErrorKind::ControlMissing, ErrorKind::ServerMissing,
                              ErrorKind::LinkLost,       ErrorKind::ValueRejected,  ErrorKind::HostRefused};
  ErrorKind kind = ErrorKind::Failed;  // a kind the helper knows and this side does not
  for (ErrorKind k : kKinds)
    if (static_cast<std::int32_t>(k) == reply.numbers.at(0)) kind = k;
  throw Error(kind, reply.texts.at(0));
}

bool Deliver(const Message& event, CommEvents& events) {
  if (event.type == MessageType::Progress) {
    events.OnProgress(static_cast<std::int16_t>(event.numbers.at(0)));
    return true;
  }
  if (event.type == MessageType::Status) {
    events.OnStatusInformation(static_cast<std::int16_t>(event.numbers.at(0)), event.texts.at(0));
    return true;
  }
  return false;
}

void RemoteControl::SetComport(std::int16_t port) { Call(Numbers(MessageType::SetComport, {port})); }
void RemoteControl::SetBaudrate(std::int32_t baud) { Call(Numbers(MessageType::SetBaudrate, {baud})); }
void RemoteControl::SetIrDADevice(std::int32_t device) { Call(Numbers(MessageType::SetIrDADevice, {device})); }
void RemoteControl::ClearProtocolOptionsList() { Call(Numbers(MessageType::ClearProtocolOptionsList, {})); }
std::int16_t RemoteControl::AddReceiveFileFromTerminal(const std::u16string& pc_file, std::int32_t down_type,
                                                       const std::u16string& terminal_file,
                                                       std::int16_t terminal_drive, std::uint8_t cont_on_not_avail) {
  return Call({MessageType::AddReceiveFileFromTerminal, {down_type, terminal_drive, cont_on_not_avail},
               {pc_file, terminal_file}});
}
std::int16_t RemoteControl::StartProtocol(std::int32_t comm_type, std::int16_t times_count) {
  return Call(Numbers(MessageType::StartProtocol, {comm_type, times_count}));
}
std::int16_t RemoteControl::AddGetTerminalTimeDate(std::int32_t fmt_time_date) {
  return Call(Numbers(MessageType::AddGetTerminalTimeDate, {fmt_time_date}));
}
void RemoteControl::StopProtocol() { Call(Numbers(MessageType::StopProtocol, {})); }

}  // namespace terminals::control_link
