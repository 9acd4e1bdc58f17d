#include "kestrel/conversion/AdoRules.h"

#include <algorithm>

namespace kestrel::conversion {

Rejection KindOfAdoFailure(FailureCode code, std::span<const std::int32_t> native_numbers) {
  for (const AdoRejectionRule& rule : kAdoRejectionRules) {
    if (rule.code && *rule.code != code) continue;
    if (rule.native_number &&
        std::find(native_numbers.begin(), native_numbers.end(), *rule.native_number) == native_numbers.end())
      continue;
    return rule.kind;
  }
  return Rejection::kOther;
}

AdoParameterType AdoParameterTypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kText:
      return {kAdVarWChar, kAdoTextSize};
    case ValueKind::kNumber:
      return {kAdNumeric, 0};
    case ValueKind::kDateTime:
      break;
  }
  return {kAdDBTimeStamp, 0};
}

AdoValue AdoValueOf(const Column& column, std::u16string_view value) {
  switch (column.kind) {
    case ValueKind::kText: {
      AdoText text{value, std::nullopt};
      if (value.size() > static_cast<std::size_t>(kAdoTextSize)) text.widened_size = static_cast<long>(value.size());
      return text;
    }
    case ValueKind::kNumber: {
      const auto number = ParseDecimal(value);
      if (!number) throw DatabaseError(NotANumberMessage(column.name, value));
      const long precision = std::max<long>(1, static_cast<long>(number->Digits().size()));
      return AdoNumber{*number, precision, static_cast<std::uint8_t>(number->Scale())};
    }
    case ValueKind::kDateTime:
      break;
  }
  const auto t = ParseStoredDateTime(value);
  if (!t) throw DatabaseError(NotADateMessage(value));
  return AdoDate{ToOleDate(*t)};
}

}  // namespace kestrel::conversion
