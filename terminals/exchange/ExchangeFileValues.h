#pragma once
// What a value of a goods row may hold in in.tsd, whose fields have no escaping: ";" would end
// its field early and shift the rest of the record, a line break would end the record. One rule
// for every upload: ";" becomes ",", a line break or another control character a blank, a
// character outside the code page "?"; every change is told for the log.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/Environment.h"

namespace terminals {

class ExchangeFileValues {
 public:
  explicit ExchangeFileValues(const AnsiCodec& codec) : codec_(codec) {}

  // The value as the file can carry it; what was changed is appended to `changes` (each
  // change a clause that begins with a blank and ends with ";").
  std::u16string Safe(std::u16string_view value, std::u16string& changes);

  // The four values of a goods row (barcode, name, price, the second information field) made
  // safe in place; one log line for each value that changed, naming the row (from 1) by its
  // barcode.
  void MakeRowSafe(std::array<std::u16string, 4>& row, std::size_t number, std::vector<std::u16string>& log);

 private:
  bool Carried(char16_t c);

  const AnsiCodec& codec_;
  // Whether the code page carries a character: 0 not asked yet, 1 carried, 2 not.
  std::vector<std::uint8_t> carried_;
};

}  // namespace terminals
