// process allocates nothing: every C++ allocation of this program is counted while a
// block runs.
#include <gtest/gtest.h>

#include "tests/fixture/fixture_processor.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"

namespace {
using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(Processor, ProcessAllocatesNothing) {
  IPtr<QXFixture::PlugProcessor> p(new QXFixture::PlugProcessor, false);
  ASSERT_EQ(p->initialize(nullptr), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
  ASSERT_EQ(p->setupProcessing(setup), kResultOk);
  ASSERT_EQ(p->setActive(true), kResultOk);

  // The buffers hold 200 frames while setup announces 64, so the 200-sample case can run past the
  // announced maximum without overrunning any buffer.
  float inL[200]{}, inR[200]{}, outL[200]{}, outR[200]{};
  float* ins[2] = {inL, inR};
  float* outs[2] = {outL, outR};
  AudioBusBuffers in = qx::test::bus_of(ins, 2), out = qx::test::bus_of(outs, 2);
  qx::test::Changes changes;
  changes.add(qx::fixture::kParamGain, {0.1, 0.2, 0.3});
  changes.add(qx::kBypassId, {0.0});
  qx::test::Changes outChanges;
  ProcessData data =
      qx::test::process_data({.inputs = &in, .outputs = &out, .inChanges = &changes, .outChanges = &outChanges});

  // The sizes are the announced block, one frame, an empty block and an oversized block that the
  // processor takes in pieces; each one must show zero allocations and kResultOk.
  for (int32 samples : {64, 1, 0, 200 /* longer than announced: in pieces */}) {
    data.numSamples = samples;
    // The output list is cleared before the count starts, so each block begins with an empty list
    // and the clearing is not counted.
    outChanges.clear();
    // The counter is built right before process and read right after it, so only the block's own
    // allocations are counted.
    const qx::test::AllocationCount count;
    const tresult r = p->process(data);
    EXPECT_EQ(count.count(), 0) << samples << " samples";
    EXPECT_EQ(r, kResultOk);
  }
  p->setActive(false);
}
}  // namespace
