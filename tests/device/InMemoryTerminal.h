#pragma once
// An in-memory terminal behind the remote-API port: files by device path, a connection script,
// fault switches, and a record of every call the exchange server makes.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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
  std::uint32_t read_cap = 0;     // each read delivers at most this many bytes (0: no cap)
  bool writes_fail = false;
  std::uint32_t write_cap = 0;    // each write takes at most this many bytes (0: no cap)
  std::uint32_t size_override = 0;  // CeGetFileSize answers this when not 0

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

  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  bool LinkOpen() const { return starts > uninits; }

  RemoteResult CeRapiInitEx(RapiStartRecord& start) override {
    start_sizes.push_back(start.size);
    start_events.push_back(start.event);
    if (refuse) return static_cast<RemoteResult>(0x80004005u);
    ++starts;
    const bool answers = !never_connects && starts > absent_attempts;
    if (answers) {
      auto it = events_.find(start.event);
      if (it != events_.end()) *it->second = true;
    }
    return 0;
  }
  RemoteResult CeRapiUninit() override {
    ++uninits;
    return 0;
  }
  RemoteHandle CeCreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t attributes) override {
    opened.push_back({path, access, share, disposition, attributes});
    if (std::find(unopenable.begin(), unopenable.end(), path) != unopenable.end()) return kInvalidRemoteHandle;
    if (disposition == kCreateAlways) files[path].clear();
    if (disposition == kOpenAlways) files.try_emplace(path);
    const RemoteHandle h = next_handle_++;
    handles_[h] = {path, 0};
    return h;
  }
  bool CeReadFile(RemoteHandle file, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    read_asks.push_back(count);
    *read = 0;
    auto it = handles_.find(file);
    if (it == handles_.end()) return false;
    const std::string& data = files[it->second.path];
    std::uint32_t n = static_cast<std::uint32_t>(
        std::min<std::size_t>(count, data.size() - std::min(data.size(), it->second.pos)));
    if (read_cap) n = std::min(n, read_cap);
    if (!Move(n)) return false;
    std::memcpy(buffer, data.data() + it->second.pos, n);
    it->second.pos += n;
    *read = n;
    read_gives.push_back(n);
    return true;
  }
  bool CeWriteFile(RemoteHandle file, const void* buffer, std::uint32_t count, std::uint32_t* written) override {
    writes.push_back(count);
    *written = 0;
    auto it = handles_.find(file);
    if (it == handles_.end() || writes_fail) return false;
    std::uint32_t n = write_cap ? std::min(count, write_cap) : count;
    if (!Move(n)) return false;
    std::string& data = files[it->second.path];
    data.resize(std::max(data.size(), it->second.pos + n));
    std::memcpy(data.data() + it->second.pos, buffer, n);
    it->second.pos += n;
    *written = n;
    return true;
  }
  std::uint32_t CeGetFileSize(RemoteHandle file) override {
    auto it = handles_.find(file);
    if (it == handles_.end()) return kInvalidFileSize;
    if (size_override) return size_override;
    return static_cast<std::uint32_t>(files[it->second.path].size());
  }
  bool CeCloseHandle(RemoteHandle file) override {
    ++closes;
    return handles_.erase(file) == 1;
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
    if (moved_ + n > drop_after) return false;
    moved_ += n;
    return true;
  }

  std::map<RemoteHandle, Position> handles_;
  std::map<EventHandle, std::shared_ptr<bool>> events_;
  RemoteHandle next_handle_ = 0x100;
  EventHandle next_event_ = 0x10;
  long long moved_ = 0;
};

}  // namespace kestrel::testing
