#pragma once
#include <array>
#include <string>
#include <string_view>

namespace common {

// Ten field slots numbered 1..10 (slot k is index k-1); owned by the caller, kept between lines.
using FieldSlots = std::array<std::u16string, 10>;

// Splits a line at the separator and assigns field k to slot k for every field present, k up to 10.
// A separator after the last field is optional; fields 11 and up are dropped; slots of fields
// that the line does not hold keep what they had.
void SplitFields(std::u16string_view line, std::u16string_view separator, FieldSlots& slots);

}  // namespace common
