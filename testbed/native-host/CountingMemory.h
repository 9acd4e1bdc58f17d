#pragma once
// The host's memory manager as a test double: every block it hands out is counted; a free of a
// pointer it never handed out, or of one already freed, is recorded as an error that the test
// checks (and never passed on to the system). The host's own blocks (the texts it hands the
// component) are the host's alone: the component freeing one through the manager is an error too,
// and the block stays for the host to free. It can be told to refuse allocations.
#include <cstddef>
#include <map>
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

  // The host's own use: a block of its own, and freeing either kind (checked the same way).
  void* Allocate(std::size_t bytes);
  void Free(const void* block);
  // Whether the block is live and was allocated by the component through the manager.
  bool AllocatedByComponent(const void* block) const;
  bool Live(const void* block) const { return live_.count(block) > 0; }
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
  enum class Owner { Host, Component };
  void* Take(std::size_t bytes, Owner owner);

  OwnedManager manager_;
  std::map<const void*, Owner> live_;
  std::set<const void*> freed_;
  std::size_t allocations_ = 0;
  long refuse_after_ = -1;
  std::vector<std::string> errors_;
};

}  // namespace native_host
