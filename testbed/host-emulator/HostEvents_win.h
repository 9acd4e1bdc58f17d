#pragma once
// Script lines that run later from the host's message processing, as a host's script started by a
// window event or a timer does: inside whatever call of the component is processing messages then.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host_emulator {

class HostEvents {
 public:
  using Runner = std::function<void(const std::vector<std::string>& words)>;
  explicit HostEvents(Runner run) : run_(std::move(run)) {}
  ~HostEvents();
  HostEvents(const HostEvents&) = delete;
  HostEvents& operator=(const HostEvents&) = delete;

  // The line runs once, when messages are processed `ms` milliseconds from now or later.
  bool Arm(UINT ms, std::vector<std::string> words);
  // Lines armed that have not run.
  std::vector<std::vector<std::string>> Pending() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Fire(UINT_PTR id);

  Runner run_;
  HWND window_ = nullptr;
  UINT_PTR last_id_ = 0;
  std::map<UINT_PTR, std::vector<std::string>> armed_;
};

}  // namespace host_emulator
