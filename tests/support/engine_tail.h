// An engine's reported tail against the measured ring of the inputs that ring longest
// (tests/support/signals.h), rate by rate, written once as a typed test: each engine's
// test program instantiates it with a type that holds the engine's row of the table,
//   static int tail(int rate);          the engine's reported tail
//   static int ring(int rate);          the measured ring of the test's inputs
//   static constexpr TailRow kRows[];   the rates with their ring and tail
// (the bass amp's and the exciter's engines).
#pragma once

#include <gtest/gtest.h>

namespace qx::test {

// A rate, the samples the test's inputs ring there after they stop (measured: to the last
// sample not below the hosts' silence threshold), and the tail the engine reports.
struct TailRow {
  int rate;
  int ring;
  int tail;
};

template <class Row>
class EngineTail : public ::testing::Test {};
TYPED_TEST_SUITE_P(EngineTail);

// The reported tail covers the ring, and both are the recorded ones: a change of the
// engine, of its tail or of the inputs shows here with its figures.
TYPED_TEST_P(EngineTail, ReportedTailCoversTheMeasuredRing) {
  for (const TailRow& r : TypeParam::kRows) {
    const int ring = TypeParam::ring(r.rate);
    const int tail = TypeParam::tail(r.rate);
    EXPECT_EQ(ring, r.ring) << r.rate << " Hz";
    EXPECT_EQ(tail, r.tail) << r.rate << " Hz";
    EXPECT_LE(ring, tail) << r.rate << " Hz: the sound outlasts the tail";
  }
  EXPECT_EQ(TypeParam::tail(0), 0);
  EXPECT_GT(TypeParam::tail(2147483647), 0);
}

REGISTER_TYPED_TEST_SUITE_P(EngineTail, ReportedTailCoversTheMeasuredRing);

}  // namespace qx::test
