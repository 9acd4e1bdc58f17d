#include "testbed/native-host/RecordingConnection.h"

namespace native_host {
namespace {

using terminals::native::Char;

std::u16string TextOf(const Char* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

RecordingConnection::RecordingConnection() {
  static const terminals::native::ConnectionTable table = {
      nullptr,          &AddError,         &Read,          &Write,           &RegisterProfileAs, &SetEventBufferDepth,
      &GetEventBufferDepth, &ExternalEvent, &CleanEventBuffer, &SetStatusLine, &ResetStatusLine, &GetInterface,
  };
  connection_.table = &table;
  connection_.owner = this;
}

void RecordingConnection::Clear() {
  errors_.clear();
  events_.clear();
  status_line_.clear();
}

bool RecordingConnection::AddError(terminals::native::Connection* self, unsigned short code, const Char* source,
                                   const Char* description, long scode) {
  Of(self).errors_.push_back({code, TextOf(source), TextOf(description), scode});
  return true;
}

// Nothing is kept between sessions in this host.
bool RecordingConnection::Read(terminals::native::Connection*, Char*, terminals::native::tVariant*, long*, Char**) {
  return false;
}
bool RecordingConnection::Write(terminals::native::Connection*, Char*, terminals::native::tVariant*) { return false; }
bool RecordingConnection::RegisterProfileAs(terminals::native::Connection*, Char*) { return false; }

bool RecordingConnection::SetEventBufferDepth(terminals::native::Connection* self, long depth) {
  Of(self).event_buffer_depth_ = depth;
  return true;
}
long RecordingConnection::GetEventBufferDepth(terminals::native::Connection* self) {
  return Of(self).event_buffer_depth_;
}

bool RecordingConnection::ExternalEvent(terminals::native::Connection* self, Char* source, Char* message, Char* data) {
  RecordingConnection& c = Of(self);
  if (!c.accept_events_) return false;
  c.events_.push_back({TextOf(source), TextOf(message), TextOf(data)});
  return true;
}

void RecordingConnection::CleanEventBuffer(terminals::native::Connection* self) { Of(self).events_.clear(); }

bool RecordingConnection::SetStatusLine(terminals::native::Connection* self, Char* text) {
  Of(self).status_line_ = TextOf(text);
  return true;
}
void RecordingConnection::ResetStatusLine(terminals::native::Connection* self) { Of(self).status_line_.clear(); }

void* RecordingConnection::GetInterface(terminals::native::Connection*, terminals::native::HostInterfaceKind) {
  return nullptr;
}

}  // namespace native_host
