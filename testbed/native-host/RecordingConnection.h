#pragma once
// The host's connection as a test double: it records every error report, external event and
// status line the component hands it, and offers no further interfaces.
#include <string>
#include <vector>

#include "terminals/native/NativeAbi.h"

namespace native_host {

struct ErrorReport {
  unsigned short code;
  std::u16string source;
  std::u16string description;
  long scode;
  bool operator==(const ErrorReport&) const = default;
};

struct HostEvent {
  std::u16string source, message, data;
  bool operator==(const HostEvent&) const = default;
};

class RecordingConnection {
 public:
  RecordingConnection();
  RecordingConnection(const RecordingConnection&) = delete;
  RecordingConnection& operator=(const RecordingConnection&) = delete;

  // What the component is given through Init.
  terminals::native::Connection* Get() { return &connection_; }

  const std::vector<ErrorReport>& Errors() const { return errors_; }
  const std::vector<HostEvent>& Events() const { return events_; }
  const std::u16string& StatusLine() const { return status_line_; }
  void Clear();
  // The answer ExternalEvent gives; a host that refuses events answers false.
  void AcceptEvents(bool accept) { accept_events_ = accept; }

 private:
  struct Connection : terminals::native::Connection {
    RecordingConnection* owner;
  };
  static RecordingConnection& Of(terminals::native::Connection* self) { return *static_cast<Connection*>(self)->owner; }
  static bool TERMINALS_NATIVE_CALL AddError(terminals::native::Connection* self, unsigned short code,
                                             const terminals::native::Char* source,
                                             const terminals::native::Char* description, long scode);
  static bool TERMINALS_NATIVE_CALL Read(terminals::native::Connection*, terminals::native::Char*,
                                         terminals::native::tVariant*, long*, terminals::native::Char**);
  static bool TERMINALS_NATIVE_CALL Write(terminals::native::Connection*, terminals::native::Char*,
                                          terminals::native::tVariant*);
  static bool TERMINALS_NATIVE_CALL RegisterProfileAs(terminals::native::Connection*, terminals::native::Char*);
  static bool TERMINALS_NATIVE_CALL SetEventBufferDepth(terminals::native::Connection* self, long depth);
  static long TERMINALS_NATIVE_CALL GetEventBufferDepth(terminals::native::Connection* self);
  static bool TERMINALS_NATIVE_CALL ExternalEvent(terminals::native::Connection* self, terminals::native::Char* source,
                                                  terminals::native::Char* message, terminals::native::Char* data);
  static void TERMINALS_NATIVE_CALL CleanEventBuffer(terminals::native::Connection*);
  static bool TERMINALS_NATIVE_CALL SetStatusLine(terminals::native::Connection* self, terminals::native::Char* text);
  static void TERMINALS_NATIVE_CALL ResetStatusLine(terminals::native::Connection* self);
  static void* TERMINALS_NATIVE_CALL GetInterface(terminals::native::Connection*,
                                                  terminals::native::HostInterfaceKind);

  Connection connection_;
  std::vector<ErrorReport> errors_;
  std::vector<HostEvent> events_;
  std::u16string status_line_;
  long event_buffer_depth_ = 1;
  bool accept_events_ = true;
};

}  // namespace native_host
