#pragma once
// The host port of the loaded component: what a member reports goes to the host connection of
// the object whose call is running. Calls nest when the host calls again from inside a wait.
#include <string>

#include "terminals/exchange/Ports.h"

namespace terminals {

class HostRouter final : public HostSink {
 public:
  // Directs reports to `sink` for its lifetime, then back to the connection before it.
  class CallScope {
   public:
    CallScope(HostRouter& router, HostSink& sink) : router_(router), previous_(router.current_) {
      router_.current_ = &sink;
    }
    ~CallScope() { router_.current_ = previous_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    HostRouter& router_;
    HostSink* previous_;
  };

  // Outside any call nothing is there to hear a report; it is dropped.
  void ReportError(const std::u16string& source, const std::u16string& description) override {
    if (current_) current_->ReportError(source, description);
  }
  void ExternalEvent(const std::u16string& source, const std::u16string& message,
                     const std::u16string& data) override {
    if (current_) current_->ExternalEvent(source, message, data);
  }

 private:
  HostSink* current_ = nullptr;
};

}  // namespace terminals
