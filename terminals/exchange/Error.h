#pragma once
// A failure raised inside the component: the text reaches the host's error log; the kind is what
// code that must tell failures apart looks at.
#include <exception>
#include <string>

namespace terminals {

enum class ErrorKind {
  Failed,          // no finer kind: the text says it all
  FileUnreadable,
  FileUnwritable,
  Busy,            // another member waits for the terminal
  ControlMissing,  // the terminal's communication control is not installed
  ServerMissing,   // Kestrel.exe is not in the exchange folder
  LinkLost,        // the process that hosts the control for a 64-bit host ended or stopped answering
  ValueRejected,   // a value from the host that cannot be taken
  HostRefused,     // the host answered a call with a failure
  ExchangeBusy,    // another job holds the exchange folder
  ServerFailed,    // the exchange server did not start, or ended without doing its job
};

class Error : public std::exception {
 public:
  explicit Error(std::u16string text) : Error(ErrorKind::Failed, std::move(text)) {}
  Error(ErrorKind kind, std::u16string text) : kind_(kind), text_(std::move(text)) {}
  ErrorKind Kind() const noexcept { return kind_; }
  const std::u16string& Text() const noexcept { return text_; }
  const char* what() const noexcept override { return "terminals::Error"; }

 private:
  ErrorKind kind_;
  std::u16string text_;
};

}  // namespace terminals
