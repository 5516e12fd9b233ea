// A processor's stored values between the host's two threads, under ThreadSanitizer: the
// audio thread runs blocks with parameter changes in every block (and QX4BandClip learns,
// so its audio thread also writes its own limits), while the UI thread takes the state,
// loads it back and asks for the tail and the latency, as hosts do while playing (saving a
// project, undo, a preset browser). Any data race between the two threads fails the run.
// Self-contained: the processor alone, no controller, editor or test fixture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/compressor/compressor_processor.h"
#include "plugins/fourband/fourband_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "tools/testhost/hostdata.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Answers how many states the UI thread took and loaded back while blocks ran.
template <class Processor>
int run_state_threads(const std::vector<ParamID>& moving, const std::vector<std::pair<ParamID, double>>& settings) {
  HostApplication host;
  auto* processor = new Processor;
  EXPECT_EQ(processor->initialize(&host), kResultOk);
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  processor->setBusArrangements(&stereo, 1, &stereo, 1);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  processor->setupProcessing(setup);
  processor->setActive(true);
  processor->setProcessing(true);

  std::atomic<bool> done{false};
  std::thread audio([&] {
    qx::testhost::ParameterChanges in(64, 4), out(64, 4);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.8f, 0.8f);
    std::vector<float> l(256), r(256), outL(256), outR(256);
    float* inPtr[2] = {l.data(), r.data()};
    float* outPtr[2] = {outL.data(), outR.data()};
    for (int block = 0; block < 1500; ++block) {
      in.clear();
      out.clear();
      if (block == 0)
        for (const auto& [id, v] : settings) in.add(id, 0, v);
      // Every block moves every listed parameter: the audio thread stores values all along.
      for (std::size_t k = 0; k < moving.size(); ++k) in.add(moving[k], 0, ((block + 3 * k) % 17) / 16.0);
      for (int i = 0; i < 256; ++i) {
        l[i] = noise(rng);
        r[i] = noise(rng);
      }
      AudioBusBuffers inBus{}, outBus{};
      inBus.numChannels = outBus.numChannels = 2;
      inBus.channelBuffers32 = inPtr;
      outBus.channelBuffers32 = outPtr;
      ProcessData data{};
      data.processMode = kRealtime;
      data.symbolicSampleSize = kSample32;
      data.numSamples = 256;
      data.numInputs = data.numOutputs = 1;
      data.inputs = &inBus;
      data.outputs = &outBus;
      data.inputParameterChanges = &in;
      data.outputParameterChanges = &out;
      processor->process(data);
    }
    done.store(true);
  });

  int rounds = 0;
  while (!done.load()) {
    auto* state = new MemoryStream;
    EXPECT_EQ(processor->getState(state), kResultOk);
    state->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(processor->setState(state), kResultOk);  // a state it took itself always loads
    state->release();
    processor->getTailSamples();
    processor->getLatencySamples();
    ++rounds;
    std::this_thread::yield();
  }
  audio.join();
  processor->setProcessing(false);
  processor->setActive(false);
  processor->terminate();
  processor->release();
  return rounds;
}

// Learning (401) from the first block: every block's learned limits become the processor's
// own on the audio thread, the limits the UI thread's states carry.
TEST(StateThreads, FourBandClipLearningAgainstGetStateAndSetState) {
  using namespace Steinberg::Vst::QX4BandClip;
  EXPECT_GT(run_state_threads<PlugProcessor>({kParamBypass, kParamGain, kParamSoft, kParamBand, kParamDisplay},
                                             {{kParamLearn, 1.0}}),
            0);
}

TEST(StateThreads, CompressorAgainstGetStateAndSetState) {
  using namespace Steinberg::Vst::QXCompress;
  EXPECT_GT(run_state_threads<PlugProcessor>({kParamBypass, kParamGain, kParamLimit, kParamRatio, kParamAttack,
                                              kParamDecay, kParamKnee, kParamRms, kParamPeak, kParamDisplay},
                                             {}),
            0);
}

}  // namespace
