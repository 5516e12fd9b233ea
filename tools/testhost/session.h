#pragma once
// One processing run of an instance: bus layout, buffers, parameter and event lists, and the
// setupProcessing → setActive → setProcessing → process … → stop sequence of a host.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "tools/testhost/hostdata.h"
#include "tools/testhost/module.h"

namespace qx::testhost {

struct BusLayout {
  std::vector<BusInfo> audioIn, audioOut, eventIn, eventOut;
  int32 mainInChannels() const { return audioIn.empty() ? 0 : audioIn[0].channelCount; }
};
BusLayout scanBuses(IComponent* c);

// Deterministic generator for test signals (xorshift; same seed, same signal).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) : s(seed ? seed : 1) {}
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0,1)
  float noise(float amp) { return static_cast<float>((uniform() * 2.0 - 1.0) * amp); }
  int32 range(int32 lo, int32 hiExclusive) {
    return lo + static_cast<int32>(next() % static_cast<uint64_t>(hiExclusive - lo));
  }
};

// Noise in stretches of random length (`shortest` up to `longest` samples) and random level
// (0.9 down to 0.9 * 10^-decades), so that level-dependent stages (gates, compressors,
// meters fed back) change state: written over v from sample `from` on.
inline void fill_level_stretches(std::vector<float>& v, Rng& rng, std::size_t from, int32 shortest, int32 longest,
                                 double decades) {
  float amp = 0;
  for (std::size_t i = from, left = 0; i < v.size(); ++i, --left) {
    if (left == 0) {
      left = static_cast<std::size_t>(rng.range(shortest, longest));
      amp = 0.9f * static_cast<float>(std::pow(10.0, -decades * rng.uniform()));
    }
    v[i] = rng.noise(amp);
  }
}

struct OutputScan {
  uint64_t nans = 0, infs = 0, subnormals = 0;
  double peak = 0;
  bool clean() const { return nans == 0 && infs == 0 && subnormals == 0; }
  void add(const OutputScan& o) {
    nans += o.nans;
    infs += o.infs;
    subnormals += o.subnormals;
    peak = peak > o.peak ? peak : o.peak;
  }
};

class Session {
 public:
  explicit Session(Instance& inst);
  ~Session();

  // Activates every audio bus that is active by default and the event inputs, then
  // setupProcessing, setActive(true), setProcessing(true). Returns the first failing answer.
  tresult start(double sampleRate, int32 maxBlock, int32 sampleSize = kSample32);
  void stop();
  bool running() const { return mRunning; }

  // Calls process for frames samples with the current lists; when watch is set the calling
  // thread is watched for allocations and locks during the call.
  tresult process(int32 frames, bool watch = true);
  // Clears the lists after a call (the host's per-block housekeeping).
  void clearLists();

  enum class Signal { Silence, Noise, Impulse };
  void fillInputs(Signal s, int32 frames, Rng& rng, float amp = 0.25f, int32 impulseAt = 0);
  OutputScan scanOutputs(int32 frames);

  Instance& inst;
  BusLayout layout;
  AudioBuffers in, out;
  ParameterChanges inParams, outParams;
  EventList inEvents, outEvents;
  ProcessContext context{};
  ProcessData data{};
  double sampleRate = 44100;
  int32 maxBlock = 0;
  int32 sampleSize = kSample32;
  bool inPlace = false;

 private:
  bool mRunning = false;
};

}  // namespace qx::testhost
