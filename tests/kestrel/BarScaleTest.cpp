#include "kestrel/BarScale.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrel {
namespace {

TEST(BarScale, SmallRangesAreTakenAsTheyAre) {
  BarScale bar;
  EXPECT_EQ(bar.Max(), 100);
  bar.SetMax(25000);
  EXPECT_EQ(bar.Max(), 25000);
  EXPECT_EQ(bar.Position(10000), 10000);
  EXPECT_EQ(bar.Position(25000), 25000);
}

TEST(BarScale, PositionsStayInsideTheRange) {
  BarScale bar;
  bar.SetMax(1000);
  EXPECT_EQ(bar.Position(-5), 0);
  EXPECT_EQ(bar.Position(1001), 1000);
  bar.SetMax(-1);
  EXPECT_EQ(bar.Max(), 0);
  EXPECT_EQ(bar.Position(7), 0);
}

TEST(BarScale, FilesBeyondTwoGigabytesKeepTheirProportion) {
  BarScale bar;
  const std::int64_t size = 5'000'000'000;
  bar.SetMax(size);
  EXPECT_GT(bar.Max(), 1'000'000'000);
  EXPECT_EQ(bar.Position(size), bar.Max());
  EXPECT_NEAR(static_cast<double>(bar.Position(size / 2)) / bar.Max(), 0.5, 1e-6);
  bar.SetMax(INT32_MAX);
  EXPECT_EQ(bar.Max(), INT32_MAX);
}

}  // namespace
}  // namespace kestrel
