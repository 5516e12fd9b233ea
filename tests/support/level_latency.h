// The latency of the look-ahead level plug-ins (the compressor and the limiter), written
// once as typed tests: each plug-in's test program instantiates them with a type that
// holds its row,
//   using Pair = PluginPair<...>;
//   static constexpr uint32 kStereo, kMono;       the latency in either arrangement
//   static constexpr ArrangementStep kSteps[];    arrangements a host asks for, in order
//   static constexpr int32 kMaxBlock, kFrames;    the impulse's block
//   static constexpr float kImpulse, kThrough;    its height, and the gain it comes out with
//   static void configure(Pair&);                 settings before the impulse
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/processor.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tests/support/plugin_pair.h"

namespace qx::test {

// An arrangement a host asks for, the answer, and the latency and the count of restarts
// the host was asked for then.
struct ArrangementStep {
  SpeakerArrangement in, out;
  tresult answer;
  uint32 latency;
  int restarts;
};

template <class Row>
class Latency : public ::testing::Test {};
TYPED_TEST_SUITE_P(Latency);

// The latency follows the arrangement, and every change of it is told to the host (only
// a change: the same arrangement again tells nothing).
TYPED_TEST_P(Latency, FollowsTheArrangementAndTheHostIsTold) {
  typename TypeParam::Pair p;
  EXPECT_EQ(p.processor->getLatencySamples(), TypeParam::kStereo);  // stereo by default
  for (const ArrangementStep& s : TypeParam::kSteps) {
    SpeakerArrangement in = s.in, out = s.out;
    EXPECT_EQ(p.processor->setBusArrangements(&in, 1, &out, 1), s.answer) << in << " " << out;
    EXPECT_EQ(p.processor->getLatencySamples(), s.latency) << in << " " << out;
    EXPECT_EQ(p.handler.restarts.load(), s.restarts) << in << " " << out;
    if (s.restarts > 0) {
      EXPECT_EQ(p.handler.flags.load() & kLatencyChanged, kLatencyChanged);
    }
  }
}

// An impulse comes out exactly at the reported latency, processed or bypassed, so a host
// that compensates keeps the track aligned either way.
TYPED_TEST_P(Latency, ImpulseArrivesAtTheReportedLatencyInBypassToo) {
  for (int32 channels : {1, 2})
    for (bool bypass : {false, true}) {
      typename TypeParam::Pair p;
      p.activate(44100.0, TypeParam::kMaxBlock, channels);
      p.set(qx::kBypassId, bypass ? 1.0 : 0.0);
      TypeParam::configure(p);
      std::vector<float> impulse(TypeParam::kFrames, 0.0f);
      impulse[0] = TypeParam::kImpulse;
      p.run(impulse, impulse);
      const uint32 latency = p.processor->getLatencySamples();
      EXPECT_EQ(latency, channels == 1 ? TypeParam::kMono : TypeParam::kStereo);
      EXPECT_EQ(peak_index(p.out[0]), static_cast<int>(latency)) << channels << " " << bypass;
      EXPECT_EQ(p.out[0][latency], bypass ? TypeParam::kImpulse : TypeParam::kImpulse * TypeParam::kThrough)
          << channels << " " << bypass;
    }
}

REGISTER_TYPED_TEST_SUITE_P(Latency, FollowsTheArrangementAndTheHostIsTold,
                            ImpulseArrivesAtTheReportedLatencyInBypassToo);

}  // namespace qx::test
