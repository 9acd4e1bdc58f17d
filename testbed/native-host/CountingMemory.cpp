#include "testbed/native-host/CountingMemory.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace native_host {
namespace {


std::string Describe(const char* what, const void* block) {
  std::ostringstream s;
  s << what << " " << block;
  return s.str();
}

}  // namespace

CountingMemory::CountingMemory() {
  static const terminals::native::MemoryManagerTable table = {nullptr, &AllocCall, &FreeCall};
  manager_.table = &table;
  manager_.owner = this;
}

CountingMemory::~CountingMemory() {
  for (const auto& entry : live_) std::free(const_cast<void*>(entry.first));
}

void* CountingMemory::Take(std::size_t bytes, Owner owner) {
  if (refuse_after_ == 0) return nullptr;
  if (refuse_after_ > 0) --refuse_after_;
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  ++allocations_;
  live_[block] = owner;
  freed_.erase(block);
  return block;
}

void* CountingMemory::Allocate(std::size_t bytes) { return Take(bytes, Owner::Host); }

bool CountingMemory::AllocatedByComponent(const void* block) const {
  const auto found = live_.find(block);
  return found != live_.end() && found->second == Owner::Component;
}

void CountingMemory::Free(const void* block) {
  if (!block) return;
  if (live_.erase(block) == 0) {
    errors_.push_back(Describe(freed_.count(block) ? "freed twice:" : "not allocated here:", block));
    return;
  }
  freed_.insert(block);
  std::free(const_cast<void*>(block));
}

terminals::native::Char* CountingMemory::Text(std::u16string_view text) {
  auto* copy = static_cast<terminals::native::Char*>(Allocate((text.size() + 1) * sizeof(terminals::native::Char)));
  if (!copy) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(terminals::native::Char));
  copy[text.size()] = 0;
  return copy;
}

bool TERMINALS_NATIVE_CALL CountingMemory::AllocCall(terminals::native::MemoryManager* self, void** out,
                                                     unsigned long bytes) {
  if (!out) return false;
  *out = static_cast<OwnedManager*>(self)->owner->Take(bytes, Owner::Component);
  return *out != nullptr;
}

// The component gives back what it allocated; a block of the host's stays the host's.
void TERMINALS_NATIVE_CALL CountingMemory::FreeCall(terminals::native::MemoryManager* self, void** block) {
  if (!block) return;
  CountingMemory& memory = *static_cast<OwnedManager*>(self)->owner;
  const auto found = memory.live_.find(*block);
  if (found != memory.live_.end() && found->second == Owner::Host) {
    memory.errors_.push_back(Describe("freed a block the host owns:", *block));
  } else {
    memory.Free(*block);
  }
  *block = nullptr;
}

}  // namespace native_host
