#include "terminals/WholeNumbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace terminals {
namespace {

TEST(WholeNumbers, FitIn32BitsAsIntegersAndBecomeDoublesBeyond) {
  using I64 = std::numeric_limits<std::int64_t>;
  const struct {
    std::int64_t n;
    Value expected;
  } signed_cases[] = {
      {0, Value::Integer(0)},
      {-1, Value::Integer(-1)},
      {2147483647, Value::Integer(2147483647)},
      {-2147483647 - 1, Value::Integer(-2147483647 - 1)},
      {2147483648, Value::Double(2147483648.0)},
      {-2147483649, Value::Double(-2147483649.0)},
      {I64::max(), Value::Double(9223372036854775807.0)},
      {I64::min(), Value::Double(-9223372036854775808.0)},
  };
  for (const auto& c : signed_cases) EXPECT_EQ(WholeNumberValue(c.n), c.expected) << c.n;

  const struct {
    std::uint64_t n;
    Value expected;
  } unsigned_cases[] = {
      {0, Value::Integer(0)},
      {65535, Value::Integer(65535)},
      {2147483647, Value::Integer(2147483647)},
      {2147483648u, Value::Double(2147483648.0)},  // no wrap to a negative integer
      {4294967295u, Value::Double(4294967295.0)},
      {9223372036854775808ull, Value::Double(9223372036854775808.0)},
      {std::numeric_limits<std::uint64_t>::max(), Value::Double(18446744073709551615.0)},
  };
  for (const auto& c : unsigned_cases) EXPECT_EQ(UnsignedWholeNumberValue(c.n), c.expected) << c.n;
}

}  // namespace
}  // namespace terminals
