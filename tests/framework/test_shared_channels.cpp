// Buffers a host shares between an effect's inputs and outputs other than channel by
// channel: crossed in place, one buffer as a mono source's two inputs and the first output
// or both outputs, both outputs in one buffer. Every output buffer gets what its channel
// gets with buffers of its own (of two outputs in one buffer, the second's), also in a
// block with a sample that is not finite, and in blocks longer than the host announced;
// process allocates nothing for any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/processor.h"
#include "tests/fixture/fixture_ids.h"
#include "tests/fixture/fixture_processor.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"
#include "tests/support/samples.h"
#include "tests/support/signals.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kFrames = 300;
constexpr int32 kBlocks = 4;
// The largest block announced at activation: the blocks' own length, and less than half of
// it (each block then reaches the engine in three pieces).
constexpr int32 kAnnounced[] = {kFrames, 128};

// The buffer of each input and each output channel (buffers 0 to 3).
struct Layout {
  const char* name;
  std::array<int, 2> in, out;
  bool crossing;  // an output channel's buffer is another channel's input buffer
};

constexpr Layout kSeparate{"every channel its own buffer", {0, 1}, {2, 3}, false};
constexpr Layout kLayouts[] = {
    {"in place", {0, 1}, {0, 1}, false},
    {"in place, channels crossed", {0, 1}, {1, 0}, true},
    {"the right output in the left input's buffer", {0, 1}, {2, 0}, true},
    {"the left output in the right input's buffer", {0, 1}, {1, 3}, true},
    {"a mono source in place: both inputs and the left output in one buffer", {0, 0}, {0, 3}, true},
    {"both outputs in one buffer", {0, 1}, {2, 2}, false},
    {"a mono source in place on both outputs: every pin in one buffer", {0, 0}, {0, 0}, true},
};

// The channel whose samples an output buffer ends with: of outputs sharing a buffer, the
// last one's.
int owner(const Layout& layout, int channel) { return layout.out[0] == layout.out[1] ? 1 : channel; }

// Noise of each channel, block after block; a NaN in the third block's left channel when
// asked. Channels that share an input buffer get the same samples.
std::vector<std::vector<float>> input(const Layout& layout, bool nan) {
  std::vector<std::vector<float>> x = {qx::test::noise(kFrames * kBlocks, 11, 0.5f),
                                       qx::test::noise(kFrames * kBlocks, 12, 0.5f)};
  if (nan) x[0][2 * kFrames + 7] = std::numeric_limits<float>::quiet_NaN();
  if (layout.in[0] == layout.in[1]) x[0] = x[1];
  return x;
}

// The two output channels' samples through a fresh fixture effect at gain 1.6, activated
// for blocks of at most `announced` frames.
std::array<std::vector<float>, 2> render(const Layout& layout, const std::vector<std::vector<float>>& x,
                                         int32 announced) {
  IPtr<QXFixture::PlugProcessor> proc(new QXFixture::PlugProcessor, false);
  EXPECT_EQ(kResultOk, proc->initialize(nullptr));
  ProcessSetup setup{kRealtime, kSample32, announced, 44100.0};
  EXPECT_EQ(kResultOk, proc->setupProcessing(setup));
  EXPECT_EQ(kResultOk, proc->setActive(true));
  std::vector<std::vector<float>> buffers(4, std::vector<float>(kFrames));
  float* inPtr[2] = {buffers[layout.in[0]].data(), buffers[layout.in[1]].data()};
  float* outPtr[2] = {buffers[layout.out[0]].data(), buffers[layout.out[1]].data()};
  AudioBusBuffers inBus = qx::test::bus_of(inPtr, 2), outBus = qx::test::bus_of(outPtr, 2);
  qx::test::Changes gain;
  gain.add(qx::fixture::kParamGain, {0.8});
  ProcessData data = qx::test::process_data({.frames = kFrames, .inputs = &inBus, .outputs = &outBus});
  std::array<std::vector<float>, 2> out;
  for (int32 block = 0; block < kBlocks; ++block) {
    for (auto& b : buffers) b.assign(kFrames, 9.0f);
    for (int c = 0; c < 2; ++c)
      std::copy(x[c].begin() + block * kFrames, x[c].begin() + (block + 1) * kFrames, inPtr[c]);
    data.inputParameterChanges = block == 0 ? &gain : nullptr;
    const qx::test::AllocationCount allocations;
    EXPECT_EQ(kResultOk, proc->process(data));
    EXPECT_EQ(allocations.count(), 0) << layout.name << ", announced " << announced;
    for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), outPtr[c], outPtr[c] + kFrames);
  }
  proc->setActive(false);
  proc->terminate();
  return out;
}

TEST(SharedChannels, EveryOutputAsWithBuffersOfItsOwn) {
  for (int32 announced : kAnnounced)
    for (bool nan : {false, true})
      for (const Layout& layout : kLayouts) {
        const auto x = input(layout, nan);
        const auto want = render(kSeparate, x, announced);
        const auto got = render(layout, x, announced);
        for (int c = 0; c < 2; ++c)
          EXPECT_TRUE(qx::test::same_samples(got[c], want[owner(layout, c)]))
              << layout.name << (nan ? ", with a NaN" : "") << ", blocks of " << kFrames << " after announcing "
              << announced << ": output channel " << c;
      }
}

TEST(SharedChannels, CrossingIsTellingAnOutputFromAnotherChannelsInput) {
  std::vector<std::vector<float>> buffers(4, std::vector<float>(8));
  for (const Layout& layout : kLayouts) {
    float* inPtr[2] = {buffers[layout.in[0]].data(), buffers[layout.in[1]].data()};
    float* outPtr[2] = {buffers[layout.out[0]].data(), buffers[layout.out[1]].data()};
    AudioBusBuffers inBus = qx::test::bus_of(inPtr, 2), outBus = qx::test::bus_of(outPtr, 2);
    EXPECT_EQ(qx::outputs_cross_inputs(inBus, outBus), layout.crossing) << layout.name;
    EXPECT_EQ(qx::buffers_shared(inBus, outBus), layout.crossing || layout.out[0] == layout.out[1]) << layout.name;
    // One input channel, two outputs: the second output may take the input's buffer.
    inBus.numChannels = 1;
    EXPECT_EQ(qx::outputs_cross_inputs(inBus, outBus), layout.out[1] == layout.in[0]) << layout.name;
  }
}

}  // namespace
