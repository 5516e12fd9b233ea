#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/denormals.h"
#include "framework/core/numeric.h"
#include "tests/support/flush_probe.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Numeric, TruncIntSaturatesAndTakesNaNAsZero) {
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{0.0, 0},
               {2.99, 2},
               {-2.99, -2},
               {std::nan(""), 0},
               {1e300, kMax},
               {-1e300, kMin},
               {std::numeric_limits<double>::infinity(), kMax},
               {-std::numeric_limits<double>::infinity(), kMin}};
  for (const auto& c : cases) EXPECT_EQ(qx::trunc_int(c.in), c.out) << c.in;
}

TEST(Numeric, HeldProductAndSumStayWithinInt32) {
  EXPECT_EQ(qx::held_product(48, 55), 2640);
  EXPECT_EQ(qx::held_product(kMax, 2), kMax);
  EXPECT_EQ(qx::held_product(kMax, -2), kMin);
  EXPECT_EQ(qx::held_sum(kMax, 1), kMax);
  EXPECT_EQ(qx::held_sum(kMin, -1), kMin);
}

TEST(Numeric, RateToIntTruncatesAndRefusesNonPositiveRates) {
  EXPECT_EQ(qx::rate_to_int(44100.0), 44100);
  EXPECT_EQ(qx::rate_to_int(12345.9), 12345);
  EXPECT_EQ(qx::rate_to_int(0.0), 0);
  EXPECT_EQ(qx::rate_to_int(-48000.0), 0);
  EXPECT_EQ(qx::rate_to_int(std::nan("")), 0);
  EXPECT_EQ(qx::rate_to_int(1e12), kMax);
}

// The suite's tables hold lengths at 44,100 Hz; a 32-bit product of the longest ones
// with a rate above about 1 MHz overflows.
TEST(Numeric, ScaleLengthUsesA64BitProduct) {
  EXPECT_EQ(qx::scale_length(1116, 44100), 1116);
  EXPECT_EQ(qx::scale_length(1116, 48000), 1214);  // trunc(1214.69)
  EXPECT_EQ(qx::scale_length(1, 1000), 0);
  EXPECT_EQ(qx::scale_length(22050, 1234567), 617283);
  EXPECT_EQ(qx::scale_length(kMax, kMax), kMax);
}

// Under every mode a host's thread may have (its own rounding, its own flushing, and a
// sticky flag already raised), the guard's scope flushes and rounds to nearest, and the
// host gets back its whole word, exception masks and flags included.
TEST(Numeric, DenormalGuardRoundsToNearestForItsScopeAndRestoresTheWholeHostMode) {
  for (unsigned int mode : qx::test::kHostModes) {
    for (unsigned int flags : {0u, 0x0020u /* precision flag */}) {
      const unsigned int host = mode | flags;
      qx::test::FlushSeen seen;
      unsigned int after = 0;
      {
        qx::test::HostMode hostMode(host);
        {
          const qx::DenormalGuard guard;
          seen = qx::test::flush_seen_now();
        }
        after = _mm_getcsr();
      }
      EXPECT_TRUE(seen.engineMode()) << "host mode 0x" << std::hex << host << ": FTZ " << seen.ftz << " DAZ "
                                     << seen.daz << " nearest " << seen.nearest;
      EXPECT_EQ(after, host) << "host mode 0x" << std::hex << host;
    }
  }
}

TEST(Numeric, DenormalGuardFlushesForItsScopeAndRestoresTheHostMode) {
  const unsigned int before = _mm_getcsr();
  volatile float tiny = 1e-30f;
  {
    qx::DenormalGuard guard;
    EXPECT_EQ(_mm_getcsr() & qx::DenormalGuard::kFlushBits, qx::DenormalGuard::kFlushBits);
    volatile float product = tiny * 1e-10f;  // subnormal without the guard
    EXPECT_EQ(product, 0.0f);
  }
  EXPECT_EQ(_mm_getcsr(), before);
  volatile float product = tiny * 1e-10f;
  EXPECT_GT(product, 0.0f);
}

TEST(Numeric, UnitValueHoldsHostValuesWithinZeroAndOne) {
  const struct {
    double in, out;
  } cases[] = {{0.25, 0.25},       {0.0, 0.0},   {1.0, 1.0},    {1.0000001, 1.0},
               {-0.0001, 0.0},     {1e300, 1.0}, {-1e300, 0.0}, {std::numeric_limits<double>::infinity(), 1.0},
               {std::nan(""), 0.0}};
  for (const auto& c : cases) EXPECT_EQ(qx::unit_value(c.in), c.out) << c.in;
}

}  // namespace
