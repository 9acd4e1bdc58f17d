#pragma once
// The Native API host's variants and parameter arrays in the terms of the portable object model.
// Every length comes from the variant itself (no text is taken to end with a NUL); a pointer that
// is null while its length says there is something behind it is refused, never read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/ObjectModel.h"
#include "terminals/Value.h"
#include "terminals/exchange/Environment.h"
#include "terminals/native/NativeAbi.h"

namespace terminals::native {

// The host's memory manager: everything the host keeps is allocated here and freed by the host.
class HostMemory {
 public:
  explicit HostMemory(MemoryManager* manager = nullptr) : manager_(manager) {}
  void Reset(MemoryManager* manager) { manager_ = manager; }
  bool Present() const { return manager_ != nullptr; }

  // Null when there is no manager or it refuses.
  void* Allocate(std::size_t bytes);
  void Free(void* block);
  // A NUL-ended copy of `text`; throws std::bad_alloc when the host gives no memory.
  Char* CopyText(std::u16string_view text);

 private:
  MemoryManager* manager_;
};

// What the system makes of what it alone can read: a date (an OLE date) becomes what the COM side
// makes of one, the system's text of it in the user's format; narrow text is in the system's
// ANSI code page.
struct ValueIntake {
  Value (*date)(double ole_date);
  AnsiDecoder decode_ansi;
};

// The OLE date (days since 30.12.1899, the time as the fraction) of a calendar time.
double OleDateOf(const std::tm& t);

// A NUL-ended text of the host (a name, a locale); none for a null pointer.
std::u16string NulEndedText(const Char* text);

// Kinds beyond the portable ones are brought to them as the COM side brings them: smaller and
// wider integers to integers (or doubles when they do not fit), dates to their text; objects,
// variants, vectors, arrays, references, binary data and unknown codes stay unconvertible.
Value FromNative(const tVariant& v, const ValueIntake& intake);
// The name an unconvertible variant carries into error texts.
std::u16string UnconvertibleNativeName(std::uint16_t vt);

// Stores `value` into `target` as the host reads it back; text is allocated through `memory`.
// Whatever `target` held is overwritten, not freed. Throws std::bad_alloc without memory.
void ToNative(const Value& value, tVariant& target, HostMemory& memory);
// Frees the text or bytes `target` holds through `memory` and leaves it empty.
void ReleaseNative(tVariant& target, HostMemory& memory);

// The host's array of `count` parameters during one call. A written-back value replaces the old
// one in the array; the host's own text stays the host's to free (it may not come from this
// memory manager at all). Only a value this object wrote earlier in the call is freed here.
class NativeParams final : public ParamArray {
 public:
  NativeParams(tVariant* params, long count, HostMemory& memory, const ValueIntake& intake)
      : params_(params), count_(params ? count : 0), memory_(memory), intake_(intake) {}

  bool Get(std::int32_t index, Value& out) const override;
  bool Put(std::int32_t index, const Value& value) override;
  bool GetText(std::int32_t index, std::u16string& out) const override;

 private:
  tVariant* At(std::int32_t index) const;

  tVariant* params_;
  long count_;
  std::vector<std::int32_t> written_;  // parameters that hold text this object allocated
  HostMemory& memory_;
  const ValueIntake& intake_;
};

}  // namespace terminals::native
