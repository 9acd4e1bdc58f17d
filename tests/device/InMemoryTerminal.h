#pragma once
// An in-memory terminal behind the remote-API port: files by device path, a connection script,
// fault switches (one of them fails any chosen call), and a record of every call the exchange
// server makes.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/RemoteApi.h"

namespace kestrel::testing {

class InMemoryTerminal : public RemoteApi, public LinkWaits {
 public:
  // --- the terminal ---
  std::map<std::u16string, std::string> files;
  std::vector<std::u16string> unopenable;  // CeCreateFile gives -1 for these paths

  // --- the connection ---
  bool refuse = false;            // CeRapiInitEx fails: no sync software
  int absent_attempts = 0;        // starts that see no device before one answers
  bool never_connects = false;

  // --- transfer faults ---
  long long drop_after = -1;      // the link breaks once this many bytes have moved
  // With drop_ends_link, a break fails every call that needs the device until a new start, which
  // connects again (once) when the device comes back.
  bool drop_ends_link = false;
  bool comes_back_after_drop = true;
  std::uint32_t read_cap = 0;     // each read delivers at most this many bytes (0: no cap)
  bool writes_fail = false;
  std::uint32_t write_cap = 0;    // each write takes at most this many bytes (0: no cap)
  std::uint32_t size_override = 0;  // CeGetFileSize answers this when not 0
  RemoteResult init_result = 0;     // what the platform puts into the start record's result

  // --- one fault at a chosen call: the call with this number (from 1, every call counts) ---
  enum class Fault {
    kFail,     // the call fails as the remote API reports it
    kShort,    // a read or write moves half the bytes and says it succeeded; a start is
               // signalled with a failed result
    kNothing,  // a read or write moves nothing and says it succeeded; a start never answers
  };
  int fail_call = 0;
  Fault fault = Fault::kFail;
  std::vector<std::string> calls;  // the name of every call, in order

  // --- what happened ---
  int starts = 0, uninits = 0, closes = 0;
  std::vector<std::uint32_t> start_sizes;
  std::vector<EventHandle> start_events;
  std::vector<std::uint32_t> waits_ms;
  int sleeps = 0;
  std::function<void()> on_sleep;
  struct Opened {
    std::u16string path;
    std::uint32_t access, share, disposition, attributes;
  };
  std::vector<Opened> opened;
  std::vector<std::uint32_t> read_asks, read_gives, writes;
  std::vector<std::u16string> deleted, moved;

  // The fault, when this call is the chosen one.
  std::optional<Fault> Next(const char* name) {
    calls.emplace_back(name);
    if (static_cast<int>(calls.size()) != fail_call) return std::nullopt;
    ++faults_injected;
    return fault;
  }
  int faults_injected = 0;

  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  bool LinkOpen() const { return starts > uninits; }

  RemoteResult CeRapiInitEx(RapiStartRecord& start) override {
    const auto f = Next("CeRapiInitEx");
    start_sizes.push_back(start.size);
    start_events.push_back(start.event);
    if (refuse || f == Fault::kFail) return kFailed;
    ++starts;
    if (link_lost_ && comes_back_after_drop) {
      link_lost_ = false;
      drop_after = -1;
    }
    const bool answers = !never_connects && !link_lost_ && starts > absent_attempts && f != Fault::kNothing;
    if (answers) {
      start.result = f == Fault::kShort ? kFailed : init_result;
      auto it = events_.find(start.event);
      if (it != events_.end()) *it->second = true;
    }
    return 0;
  }
  RemoteResult CeRapiUninit() override {
    const auto f = Next("CeRapiUninit");
    ++uninits;
    return f ? kFailed : 0;
  }
  RemoteHandle CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t attributes) override {
    const auto f = Next("CeCreateFile");
    opened.push_back({path, access, share, disposition, attributes});
    if (f || link_lost_ || std::find(unopenable.begin(), unopenable.end(), path) != unopenable.end()) return kInvalidRemoteHandle;
    if (disposition == kOpenExisting && !files.contains(path)) return kInvalidRemoteHandle;
    if (disposition == kCreateAlways) files[path].clear();
    if (disposition == kOpenAlways) files.try_emplace(path);
    const RemoteHandle h = next_handle_++;
    handles_[h] = {path, 0};
    return h;
  }
  bool CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    const auto f = Next("CeReadFile");
    read_asks.push_back(count);
    *read = 0;
    auto it = handles_.find(file);
    if (it == handles_.end() || link_lost_ || f == Fault::kFail) return false;
    const std::string& data = files[it->second.path];
    std::uint32_t n = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, data.size() - std::min(data.size(), it->second.pos)));
    if (read_cap) n = std::min(n, read_cap);
    if (f == Fault::kShort) n /= 2;
    if (f == Fault::kNothing) n = 0;
    if (!Move(n)) return false;
    std::memcpy(buffer, data.data() + it->second.pos, n);
    it->second.pos += n;
    *read = n;
    read_gives.push_back(n);
    return true;
  }
  bool CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    const auto f = Next("CeWriteFile");
    writes.push_back(count);
    *written = 0;
    auto it = handles_.find(file);
    if (it == handles_.end() || link_lost_ || writes_fail || f == Fault::kFail) return false;
    std::uint32_t n = write_cap ? std::min(count, write_cap) : count;
    if (f == Fault::kShort) n /= 2;
    if (f == Fault::kNothing) n = 0;
    if (!Move(n)) return false;
    std::string& data = files[it->second.path];
    data.resize(std::max(data.size(), it->second.pos + n));
    std::memcpy(data.data() + it->second.pos, buffer, n);
    it->second.pos += n;
    *written = n;
    return true;
  }
  std::uint32_t CeGetFileSize(RemoteHandle file) override {
    const auto f = Next("CeGetFileSize");
    auto it = handles_.find(file);
    if (it == handles_.end() || link_lost_ || f) return kInvalidFileSize;
    if (size_override) return size_override;
    return static_cast<std::uint32_t>(files[it->second.path].size());
  }
  bool CeCloseHandle(RemoteHandle file) override {
    const auto f = Next("CeCloseHandle");
    ++closes;
    return handles_.erase(file) == 1 && !f;  // a failed close still frees our side of the handle
  }
  bool CeDeleteFile(const std::u16string& path) override {
    const auto f = Next("CeDeleteFile");
    deleted.push_back(path);
    if (f || link_lost_ || InUse(path)) return false;
    return files.erase(path) == 1;
  }
  bool CeMoveFile(const std::u16string& existing, const std::u16string& new_name) override {
    const auto f = Next("CeMoveFile");
    moved.push_back(existing + u" -> " + new_name);
    if (f || link_lost_ || InUse(existing) || !files.contains(existing) || files.contains(new_name)) return false;
    files[new_name] = std::move(files[existing]);
    files.erase(existing);
    return true;
  }

  // --- the waits ---
  std::unique_ptr<LinkEvent> NewEvent() override {
    const EventHandle h = next_event_++;
    auto signalled = std::make_shared<bool>(false);
    events_[h] = signalled;
    return std::make_unique<Event>(*this, h, signalled);
  }
  void Sleep(std::uint32_t) override {
    ++sleeps;
    if (on_sleep) on_sleep();
  }

 private:
  static constexpr RemoteResult kFailed = static_cast<RemoteResult>(0x80004005u);  // E_FAIL

  bool InUse(const std::u16string& path) const {
    return std::any_of(handles_.begin(), handles_.end(), [&](const auto& h) { return h.second.path == path; });
  }

  struct Position {
    std::u16string path;
    std::size_t pos;
  };
  class Event : public LinkEvent {
   public:
    Event(InMemoryTerminal& t, EventHandle h, std::shared_ptr<bool> s) : t_(t), h_(h), s_(std::move(s)) {}
    ~Event() override { t_.events_.erase(h_); }
    EventHandle Handle() const override { return h_; }
    void Reset() override { *s_ = false; }
    bool Wait(std::uint32_t ms) override {
      t_.waits_ms.push_back(ms);
      const bool was = *s_;
      *s_ = false;
      return was;
    }

   private:
    InMemoryTerminal& t_;
    EventHandle h_;
    std::shared_ptr<bool> s_;
  };

  bool Move(std::uint32_t n) {
    if (drop_after < 0) return true;
    if (moved_ + n > drop_after) {
      link_lost_ = drop_ends_link;
      return false;
    }
    moved_ += n;
    return true;
  }

  std::map<RemoteHandle, Position> handles_;
  std::map<EventHandle, std::shared_ptr<bool>> events_;
  RemoteHandle next_handle_ = 0x100;
  EventHandle next_event_ = 0x10;
  long long moved_ = 0;
  bool link_lost_ = false;
};

}  // namespace kestrel::testing
