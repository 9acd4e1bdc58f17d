#pragma once
// The host's memory manager as a test double: every block it hands out is counted; a free of a
// pointer it never handed out, or of one already freed, is recorded as an error that the test
// checks (and never passed on to the system). It can be told to refuse allocations.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "terminals/native/NativeAbi.h"

namespace native_host {

class CountingMemory {
 public:
  CountingMemory();
  ~CountingMemory();
  CountingMemory(const CountingMemory&) = delete;
  CountingMemory& operator=(const CountingMemory&) = delete;

  // What the component is given through setMemManager.
  terminals::native::MemoryManager* Manager() { return &manager_; }

  // The host's own use: a block, and freeing what the component handed back (checked the same way).
  void* Allocate(std::size_t bytes);
  void Free(const void* block);
  // A NUL-ended copy of `text` in one of this manager's blocks.
  terminals::native::Char* Text(std::u16string_view text);

  std::size_t Allocations() const { return allocations_; }
  std::size_t Outstanding() const { return live_.size(); }
  const std::vector<std::string>& Errors() const { return errors_; }
  // Allocations after the next `n` are refused, until told otherwise (-1: none refused).
  void RefuseAfter(long n) { refuse_after_ = n; }

 private:
  struct OwnedManager : terminals::native::MemoryManager {
    CountingMemory* owner;
  };
  static bool TERMINALS_NATIVE_CALL AllocCall(terminals::native::MemoryManager* self, void** out, unsigned long bytes);
  static void TERMINALS_NATIVE_CALL FreeCall(terminals::native::MemoryManager* self, void** block);

  OwnedManager manager_;
  std::set<const void*> live_;
  std::set<const void*> freed_;
  std::size_t allocations_ = 0;
  long refuse_after_ = -1;
  std::vector<std::string> errors_;
};

}  // namespace native_host
