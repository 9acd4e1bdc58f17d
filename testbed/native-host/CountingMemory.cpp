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
  for (const void* block : live_) std::free(const_cast<void*>(block));
}

void* CountingMemory::Allocate(std::size_t bytes) {
  if (refuse_after_ == 0) return nullptr;
  if (refuse_after_ > 0) --refuse_after_;
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  ++allocations_;
  live_.insert(block);
  freed_.erase(block);
  return block;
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
  *out = static_cast<OwnedManager*>(self)->owner->Allocate(bytes);
  return *out != nullptr;
}

void TERMINALS_NATIVE_CALL CountingMemory::FreeCall(terminals::native::MemoryManager* self, void** block) {
  if (!block) return;
  static_cast<OwnedManager*>(self)->owner->Free(*block);
  *block = nullptr;
}

}  // namespace native_host
