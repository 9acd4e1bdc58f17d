#pragma once
// A double of the exchange folders' locks: a folder is held while a lock taken on it lives, or
// while a test says another process holds it; it records what was asked and with whom a lock
// was shared, and can fail as a system would.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/exchange_lock.h"

namespace common::testing {

class FakeLocks final : public ExchangeLocks {
 public:
  std::set<std::u16string> held;  // folders with a holder now
  std::vector<std::u16string> asked;
  std::map<std::u16string, std::vector<std::uint32_t>> shared_with;
  std::u16string system_failure;  // not empty: every attempt fails with this reason
  bool unwritable = false;        // the folder refuses new files (with system_failure as the reason)
  bool refuse_sharing = false;

  LockAttempt TryLock(const std::u16string& folder) override {
    asked.push_back(folder);
    if (unwritable) return {LockAttempt::Result::Unwritable, nullptr, system_failure};
    if (!system_failure.empty()) return {LockAttempt::Result::Failed, nullptr, system_failure};
    if (!held.insert(folder).second) return {LockAttempt::Result::Busy, nullptr, {}};
    return {LockAttempt::Result::Taken, std::make_unique<Lock>(*this, folder), {}};
  }
  bool Held(const std::u16string& folder) const { return held.contains(folder); }

 private:
  class Lock final : public ExchangeLock {
   public:
    Lock(FakeLocks& owner, std::u16string folder) : owner_(owner), folder_(std::move(folder)) {}
    ~Lock() override { owner_.held.erase(folder_); }
    bool ShareWith(std::uint32_t process_id) override {
      if (owner_.refuse_sharing) return false;
      owner_.shared_with[folder_].push_back(process_id);
      return true;
    }

   private:
    FakeLocks& owner_;
    std::u16string folder_;
  };
};

}  // namespace common::testing
