// Checks on what a plug-in renders and sends while it runs (see audio_checks.h).
#include "tools/testhost/audio_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "pluginterfaces/vst/vstspeaker.h"

namespace qx::testhost {

namespace {

using ValueList = std::vector<std::pair<ParamID, ParamValue>>;

// "parameter 403 "Lo Meter"" for registered parameters, "output 401 (no parameter)" for
// the plug-in's own tags.
std::string outputName(const std::vector<ParameterInfo>& ps, ParamID id) {
  for (auto& p : ps)
    if (p.id == id) return fmt("parameter %u \"%s\"", id, toUtf8(p.title).c_str());
  return fmt("output %u (no registered parameter)", id);
}

std::string channelList(const std::vector<int32>& channels) {
  std::string s;
  for (int32 ch : channels) s += (s.empty() ? "" : ", ") + std::to_string(ch);
  return (channels.size() > 1 ? "channels " : "channel ") + s;
}

//------------------------------------------------------------------------------------------
// Tail against decay

// Noise before the decay is watched: long enough for a reverb to build up.
constexpr double kTailNoiseSeconds = 0.25;
// Its level: full scale, the loudest input a host passes, so that the longest decay shows.
constexpr float kTailNoiseAmp = 1.0f;
// The rule of hosts and of the VST3 SDK's validator: once the reported tail and latency have
// passed after the input stopped, every output sample lies below this in magnitude.
constexpr float kTailSilence = 1e-7f;
// Longest tail the check renders (the delay reports 36 s).
constexpr double kTailLongestSeconds = 60.0;

void decayOnce(Check& c, const CheckTarget& t, const std::string& setting, const ValueList& values, int& verified) {
  auto in = t.make(c);
  if (!in) return;
  Session s(*in);
  const double rate = 44100;
  const int32 block = 2048;
  if (!c.expect(s.start(rate, block) == kResultOk, setting + ": start failed")) return;
  if (!values.empty()) {
    // The host reads the tail once the values are in place and the plug-in is active.
    applyValues(s, values, false);
    s.stop();
    if (!c.expect(s.start(rate, block) == kResultOk, setting + ": start after setting the values failed")) return;
  }
  const uint32 tail = in->processor()->getTailSamples();
  if (tail == kInfiniteTail) return c.note(setting + ": reports an infinite tail");
  const uint32 lat = in->processor()->getLatencySamples();
  const int64_t quietAfter = int64_t{tail} + lat;
  if (quietAfter > static_cast<int64_t>(kTailLongestSeconds * rate))
    return c.note(fmt("%s: reports a tail of %u samples, longer than the %.0f s this check renders: not verified",
                      setting.c_str(), tail, kTailLongestSeconds));
  // Watched past the limit too, so that an echo arriving late is seen.
  const int64_t total = quietAfter + static_cast<int64_t>(rate) + quietAfter / 4;
  Rng rng(t.opt.seed + 23);
  const int32 noise = static_cast<int32>(kTailNoiseSeconds * rate);
  for (int32 done = 0; done < noise; done += block) {
    const int32 n = std::min(block, noise - done);
    s.fillInputs(Session::Signal::Noise, n, rng, kTailNoiseAmp);
    s.process(n, false);
  }
  int64_t lastLoud = -1, rendered = 0;
  float lastValue = 0;
  int32 lastBus = 0, lastChannel = 0;
  for (int64_t done = 0; done < total; done += block) {
    rendered = done + block;
    s.fillInputs(Session::Signal::Silence, block, rng);
    s.process(block, false);
    for (int32 b = 0; b < s.out.busCount(); ++b)
      for (int32 ch = 0; ch < s.out.channels(b); ++ch) {
        const float* x = s.out.channel32(b, ch);
        for (int32 i = block - 1; i >= 0; --i)
          if (!(std::fabs(x[i]) < kTailSilence)) {
            if (done + i > lastLoud) {
              lastLoud = done + i;
              lastValue = x[i];
              lastBus = b;
              lastChannel = ch;
            }
            break;
          }
      }
  }
  ++verified;
  const double ms = 1000.0 / rate;
  if (lastLoud >= quietAfter) {
    const bool undecayed = lastLoud >= rendered - 64;
    c.fail(
        fmt("%s: reports a tail of %u samples (%.0f ms) and latency %u at %.0f Hz, but after %.2f s of full-scale "
            "noise the output reaches %g or more (%g on output bus %d channel %d) %lld samples (%.0f ms) after the "
            "input stopped%s: a tail of at least %lld samples would cover it",
            setting.c_str(), tail, tail * ms, lat, rate, kTailNoiseSeconds, kTailSilence, lastValue, lastBus,
            lastChannel, static_cast<long long>(lastLoud), lastLoud * ms,
            undecayed ? ", and is still there when the check stops" : "", static_cast<long long>(lastLoud + 1 - lat)));
  } else {
    c.note(
        fmt("%s: tail %u samples (%.0f ms) reported; the output stays below %g from %lld samples (%.0f ms) "
            "after the input stopped",
            setting.c_str(), tail, tail * ms, kTailSilence, static_cast<long long>(lastLoud + 1), (lastLoud + 1) * ms));
  }
}

}  // namespace

void tailDecay(Check& c, const CheckTarget& t) {
  ValueList random;
  {
    auto in = t.make(c);
    if (!in) return;
    const BusLayout l = scanBuses(in->component());
    if (l.audioIn.empty()) return c.skip("instrument or generator: output without input is its purpose");
    Rng rng(t.opt.seed + 47);
    random = randomValues(parameters(in->controller()), rng, false);
  }
  int verified = 0;
  decayOnce(c, t, "default values", {}, verified);
  if (!random.empty()) decayOnce(c, t, "random values", random, verified);
  // The longest times, the most feedback and the least damping are, as a rule, at the top.
  ValueList top = random;
  for (auto& [id, v] : top) v = 1.0;
  if (!top.empty()) decayOnce(c, t, "every value at its maximum", top, verified);
  if (verified == 0 && c.failures.empty()) c.skip("no finite tail to verify");
}

//------------------------------------------------------------------------------------------
// Input samples that are not finite

namespace {

// Channels of every output bus, one after the other.
using Rendered = std::vector<std::vector<float>>;

// How long a run goes on after its bad block: past the reported tail and latency (a value
// stuck in a line comes back after the line's delay), within limits that keep the check
// quick.
int32 framesAfter(Instance& in, double rate) {
  const uint32 tail = in.processor()->getTailSamples();
  const double reported = tail == kInfiniteTail ? 1e9 : static_cast<double>(tail) + in.processor()->getLatencySamples();
  return static_cast<int32>(std::clamp(reported + 0.25 * rate, 1.0 * rate, 4.0 * rate));
}

// Which samples a run spoils and how: one NaN, one +Inf and one -Inf in one channel of one
// block (its first, middle and last sample), or 0 in their places.
struct BadInput {
  int32 channel = 0;
  bool zeroed = false;
};

// Noise through a fresh instance at 44100 Hz in blocks of 512, with the values (and the
// bypass) set first; the ninth block carries the bad samples.
bool renderBadInput(Check& c, const CheckTarget& t, const std::string& name, const ValueList& values, bool inPlace,
                    const BadInput& bad, Rendered& out, int32& badAt) {
  auto in = t.make(c);
  if (!in) return false;
  Session s(*in);
  s.inPlace = inPlace;
  const double rate = 44100;
  const int32 block = 512;
  if (!c.expect(s.start(rate, block) == kResultOk, name + ": start failed")) return false;
  if (!values.empty()) applyValues(s, values, false);
  const int32 warm = 8;
  badAt = warm * block;
  const int32 frames = badAt + framesAfter(*in, rate);
  out.clear();
  for (int32 b = 0; b < s.out.busCount(); ++b)
    for (int32 ch = 0; ch < s.out.channels(b); ++ch) out.emplace_back().reserve(static_cast<size_t>(frames));
  Rng rng(t.opt.seed + 71);
  bool ok = true;
  onAudioThread([&] {
    for (int32 done = 0; done < frames; done += block) {
      s.clearLists();
      s.fillInputs(Session::Signal::Noise, block, rng, 0.5f);
      if (done == badAt && s.in.busCount() > 0) {
        float* x = s.in.channel32(0, bad.channel);
        x[0] = bad.zeroed ? 0.f : std::numeric_limits<float>::quiet_NaN();
        x[block / 2] = bad.zeroed ? 0.f : std::numeric_limits<float>::infinity();
        x[block - 1] = bad.zeroed ? 0.f : -std::numeric_limits<float>::infinity();
      }
      if (s.process(block, false) != kResultOk) ok = false;
      size_t k = 0;
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 ch = 0; ch < s.out.channels(b); ++ch, ++k)
          out[k].insert(out[k].end(), s.out.channel32(b, ch), s.out.channel32(b, ch) + block);
    }
  });
  s.stop();
  return c.expect(ok, name + ": process failed");
}

// "output bus 0 channel 1" for the k-th rendered channel.
std::string outputChannelName(const BusLayout& l, size_t k) {
  for (size_t b = 0; b < l.audioOut.size(); ++b) {
    const size_t n = static_cast<size_t>(std::max(l.audioOut[b].channelCount, 0));
    if (k < n) return fmt("output bus %d channel %d", static_cast<int>(b), static_cast<int>(k));
    k -= n;
  }
  return "an output channel";
}

}  // namespace

void nonFiniteInput(Check& c, const CheckTarget& t) {
  BusLayout layout;
  ValueList random;
  const ParameterInfo* bypass = nullptr;
  std::vector<ParameterInfo> ps;
  {
    auto in = t.make(c);
    if (!in) return;
    layout = scanBuses(in->component());
    if (!t.isEffect(layout)) return c.skip("not an effect");
    ps = parameters(in->controller());
    Rng rng(t.opt.seed + 73);
    random = randomValues(ps, rng, false);
  }
  bypass = bypassParam(ps);
  const int32 channels = std::max(layout.mainInChannels(), 1);
  int runs = 0;
  for (int set = 0; set < 2; ++set) {
    if (set == 1 && random.empty()) break;
    for (bool bypassed : {false, true}) {
      if (bypassed && !bypass) break;
      ValueList values = set == 0 ? ValueList{} : random;
      if (bypass) values.push_back({bypass->id, bypassed ? 1.0 : 0.0});
      // The bad channel and the buffers change from run to run: the first channel and
      // separate buffers with the default values, the last channel and the host's input
      // buffers as the outputs with the random ones.
      const BadInput bad{set == 0 ? 0 : channels - 1, false};
      const bool inPlace = set == 1;
      const std::string name =
          fmt("%s values, bypass %s, NaN, +Inf and -Inf in input channel %d%s", set == 0 ? "default" : "random",
              bypassed ? "on" : "off", bad.channel, inPlace ? " (in-place buffers)" : "");
      Rendered spoiled, clean;
      int32 badAt = 0;
      if (!renderBadInput(c, t, name, values, inPlace, bad, spoiled, badAt)) return;
      if (!renderBadInput(c, t, name, values, inPlace, {bad.channel, true}, clean, badAt)) return;
      ++runs;
      // No sample that is not finite, from the bad block to the end.
      int64_t nonFinite = 0, firstAt = -1;
      size_t firstChannel = 0;
      for (size_t k = 0; k < spoiled.size(); ++k)
        for (size_t i = static_cast<size_t>(badAt); i < spoiled[k].size(); ++i)
          if (!std::isfinite(spoiled[k][i])) {
            if (firstAt < 0 || static_cast<int64_t>(i) - badAt < firstAt) {
              firstAt = static_cast<int64_t>(i) - badAt;
              firstChannel = k;
            }
            ++nonFinite;
          }
      int64_t watched = 0;
      for (auto& ch : spoiled) watched += static_cast<int64_t>(ch.size()) - badAt;
      if (nonFinite) {
        c.fail(
            fmt("%s: %lld of the %lld output samples watched from the block with the bad samples on are NaN or "
                "infinite, the first %lld samples into that block, on %s",
                name.c_str(), static_cast<long long>(nonFinite), static_cast<long long>(watched),
                static_cast<long long>(firstAt), outputChannelName(layout, firstChannel).c_str()));
        continue;
      }
      // Taken as silence: the same output as with 0 in their places.
      int64_t differing = 0, diffAt = -1;
      size_t diffChannel = 0;
      float got = 0, want = 0;
      for (size_t k = 0; k < spoiled.size() && k < clean.size(); ++k)
        for (size_t i = 0; i < spoiled[k].size() && i < clean[k].size(); ++i)
          if (std::memcmp(&spoiled[k][i], &clean[k][i], sizeof(float)) != 0) {
            if (diffAt < 0 || static_cast<int64_t>(i) - badAt < diffAt) {
              diffAt = static_cast<int64_t>(i) - badAt;
              diffChannel = k;
              got = spoiled[k][i];
              want = clean[k][i];
            }
            ++differing;
          }
      if (differing)
        c.fail(
            fmt("%s: not taken as silence: %lld output samples differ from the same input with 0 in their places, "
                "the first %lld samples into the block with the bad samples, on %s (%.9g, not %.9g)",
                name.c_str(), static_cast<long long>(differing), static_cast<long long>(diffAt),
                outputChannelName(layout, diffChannel).c_str(), got, want));
    }
  }
  c.note(fmt("%d runs with one NaN, one +Inf and one -Inf input sample, each compared with 0 in their places", runs));
}

//------------------------------------------------------------------------------------------
// Input samples far beyond full scale

namespace {

// The magnitude from which the project's plug-ins take an input sample as 0, as they take
// NaN: 2^16, about +96 dBFS, which no audio reaches (16-bit audio scaled as integers stays
// below it).
constexpr float kInputBound = 65536.0f;
// The ordinary input around the hostile stretch (-6 dBFS peaks), and the quiet input after it
// (about -50 dBFS) that shows a gate held open or a gain held down.
constexpr float kLoudNoise = 0.5f;
constexpr float kQuietNoise = 0.003f;
// How far the level may lie from a fresh instance's once the hostile input is forgotten.
constexpr double kForgottenDb = 0.1;
// The reported tail and latency cover what the output does after the input stops, not how
// long a level detector takes to let go of a peak. The longest in this suite after a
// sample just below the bound: the limiter's envelope, released exponentially with up to
// 300 ms from 130 dB above its threshold, comes within 0.1 dB after 5.2 s; the amp's gate
// envelope, which follows a peak up to +24 dBFS, is back to ordinary levels after 3.5 s.
constexpr double kSettleSeconds = 8.0;

// Channels of every output bus, one after the other.
using Heard = std::vector<std::vector<float>>;

// One render through a fresh instance with the values in place: ordinary noise (the same in
// every render of one rate and block size), changed sample by sample by `input` (time,
// channel, the ordinary sample), at `level(time)`.
struct Stream {
  double rate = 44100;
  int32 block = 512;
  bool inPlace = false;
  int64_t frames = 0;
  std::function<float(int64_t)> level = [](int64_t) { return kLoudNoise; };
  std::function<float(int64_t, int32, float)> input = [](int64_t, int32, float x) { return x; };
};

// What a render gives: every output sample when kept, the samples that are not finite, and
// the energy over two windows of output time.
struct Render {
  Heard kept;
  int64_t nonFinite = 0, firstNonFinite = -1;
  double energy[2] = {0, 0};
};

bool renderStream(Check& c, const CheckTarget& t, const std::string& name, const ValueList& values, const Stream& st,
                  bool keep, const int64_t (&windows)[2][2], Render& r) {
  auto in = t.make(c);
  if (!in) return false;
  Session s(*in);
  s.inPlace = st.inPlace;
  if (!c.expect(s.start(st.rate, st.block) == kResultOk, name + ": start failed")) return false;
  if (!values.empty()) applyValues(s, values, false);
  r = Render{};
  if (keep)
    for (int32 b = 0; b < s.out.busCount(); ++b)
      for (int32 ch = 0; ch < s.out.channels(b); ++ch) r.kept.emplace_back().reserve(static_cast<size_t>(st.frames));
  Rng rng(t.opt.seed + 89);
  bool ok = true;
  onAudioThread([&] {
    for (int64_t done = 0; done < st.frames; done += st.block) {
      const int32 n = static_cast<int32>(std::min<int64_t>(st.block, st.frames - done));
      s.clearLists();
      for (int32 b = 0; b < s.in.busCount(); ++b) {
        s.in.buses()[b].silenceFlags = 0;
        for (int32 ch = 0; ch < s.in.channels(b); ++ch) {
          float* x = s.in.channel32(b, ch);
          for (int32 i = 0; i < n; ++i) {
            const float ordinary = rng.noise(st.level(done + i));
            x[i] = b == 0 ? st.input(done + i, ch, ordinary) : ordinary;
          }
        }
      }
      if (s.process(n, false) != kResultOk) ok = false;
      size_t k = 0;
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 ch = 0; ch < s.out.channels(b); ++ch, ++k) {
          const float* y = s.out.channel32(b, ch);
          for (int32 i = 0; i < n; ++i) {
            const int64_t at = done + i;
            if (!std::isfinite(y[i])) {
              if (r.firstNonFinite < 0 || at < r.firstNonFinite) r.firstNonFinite = at;
              ++r.nonFinite;
              continue;
            }
            for (int w = 0; w < 2; ++w)
              if (at >= windows[w][0] && at < windows[w][1]) r.energy[w] += static_cast<double>(y[i]) * y[i];
          }
          if (keep) r.kept[k].insert(r.kept[k].end(), y, y + n);
        }
    }
  });
  s.stop();
  return c.expect(ok, name + ": process failed");
}

// The level of a window against a fresh instance's, in dB (0 for two silent windows).
double levelDb(double energy, double fresh) {
  if (energy == fresh) return 0.0;
  if (energy == 0.0 || fresh == 0.0)
    return energy == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(energy / fresh);
}

// The value sets the check runs: the initial values, a random set, every value at its
// maximum (the longest releases, the most gain and feedback).
std::vector<std::pair<std::string, ValueList>> valueSets(const CheckTarget& t, Check& c, uint64_t salt) {
  std::vector<std::pair<std::string, ValueList>> sets = {{"default values", {}}};
  auto in = t.make(c);
  if (!in) return {};
  Rng rng(t.opt.seed + salt);
  ValueList random = randomValues(parameters(in->controller()), rng, false);
  if (random.empty()) return sets;
  ValueList top = random;
  for (auto& [id, v] : top) v = 1.0;
  sets.push_back({"random values", random});
  sets.push_back({"every value at its maximum", top});
  return sets;
}

// Samples at and above the bound in one render: which channels, where in their block.
struct HugeSample {
  float value;
  int blockIndex;  // of the block it lies in, counted from the first after the lead-in
  int where;       // 0 the block's first frame, 1 its middle, 2 its last
  int channel;     // -1: every channel
};
const HugeSample kHugeSamples[] = {
    {std::numeric_limits<float>::max(), 0, 0, 0},
    {kInputBound, 2, 1, -1},
    {-std::numeric_limits<float>::max(), 4, 2, 1},
    {1e30f, 6, 0, -1},
    {-kInputBound, 8, 1, 0},
    {1048576.0f, 10, 2, -1},
};

// The recovery runs' rate and block size.
constexpr double kRecoveryRate = 44100;
constexpr int32 kRecoveryBlock = 512;

// A stretch of input below the bound, and what it puts in place of the ordinary sample
// (time within the stretch, channel, the ordinary sample).
struct Hostile {
  const char* name;
  int64_t length;  // frames
  std::function<float(int64_t, int32, float)> sample;
};

std::vector<Hostile> hostileStretches(int32 channels) {
  const float below = std::nextafter(kInputBound, 0.0f);
  const double rate = kRecoveryRate;
  return {
      {"one sample just below 2^16 (+65535.996 in the first channel, -65535.996 in the last)", 1,
       [below, channels](int64_t, int32 ch, float x) { return ch == 0              ? below
                                                              : ch == channels - 1 ? -below
                                                                                   : x; }},
      {"a second of a 100 Hz square wave at +-1000", static_cast<int64_t>(rate),
       [rate](int64_t time, int32, float) {
         return (time / static_cast<int64_t>(rate / 200)) % 2 ? -1000.0f : 1000.0f;
       }},
      {"a second of noise at +-1000", static_cast<int64_t>(rate),
       [](int64_t, int32, float x) { return x * (1000.0f / kLoudNoise); }},
  };
}

// The check's steps and what they share: the plug-in, its layout and value sets, and what
// the closing note reports.
class HugeInput {
 public:
  HugeInput(Check& check, const CheckTarget& target) : c(check), t(target) {}

  // False when the check has nothing to run (skipped, or a failure recorded).
  bool prepare();
  // At and above the bound: the output is, sample for sample, what 0 in their places
  // gives, at both ends of the rates hosts use and at block sizes from 1 to 4096.
  bool runExact();
  // Below the bound: after one sample just below it or a second at ±1000, no output sample
  // that is not finite, and once the reported tail, the latency and kSettleSeconds have
  // passed, the level of ordinary noise (loud, then quiet) within 0.1 dB of a fresh
  // instance's given the same noise without them.
  //
  // A detector that keeps a running sum in single precision (the compressor's average over
  // 16 frames: the newest magnitude added, the oldest taken off) keeps the rounding error
  // of the largest sum it held after that sample has left its window, for good; the bound
  // lies where that error is small: after a sample just below 2^16 its level stays within
  // 0.04 dB (just below 2^20: up to 0.5 dB).
  bool runRecovery();
  void noteRuns();

 private:
  // Each run step answers false when the check stops (a failure recorded), true to go on.
  bool exactRun(double rate, int32 block, const std::string& setName, const ValueList& values);
  void compareWithZeroed(const std::string& name, const Render& spoiled, const Render& zeroed, int64_t lead);
  bool recoverySet(const std::string& setName, const ValueList& values);
  bool recoveryRun(const std::string& setName, const ValueList& values, const Hostile& h, uint32 tail, uint32 latency,
                   std::map<int64_t, Render>& fresh);

  Check& c;
  const CheckTarget& t;
  BusLayout layout;
  std::vector<std::pair<std::string, ValueList>> sets;
  int32 channels = 1;
  std::vector<Hostile> hostiles;
  int exactRuns = 0, recoveryRuns = 0;
  double worst = 0;
  std::string worstWhat;
};

bool HugeInput::prepare() {
  {
    auto in = t.make(c);
    if (!in) return false;
    layout = scanBuses(in->component());
    if (!t.isEffect(layout)) {
      c.skip("not an effect");
      return false;
    }
  }
  sets = valueSets(t, c, 97);
  if (sets.empty()) return false;
  channels = std::max(layout.mainInChannels(), 1);
  hostiles = hostileStretches(channels);
  return true;
}

bool HugeInput::runExact() {
  for (double rate : {44100.0, 384000.0})
    for (int32 block : {1, 17, 512, 4096})
      for (size_t set = 0; set < sets.size(); ++set) {
        // The random and top values at one setting; the default ones at every setting.
        if (set > 0 && !(rate == 44100.0 && block == 512)) continue;
        if (!exactRun(rate, block, sets[set].first, sets[set].second)) return false;
      }
  return true;
}

bool HugeInput::exactRun(double rate, int32 block, const std::string& setName, const ValueList& values) {
  const int64_t none[2][2] = {{0, 0}, {0, 0}};
  const std::string name =
      fmt("%s at %.0f Hz in blocks of %d%s", setName.c_str(), rate, block, block % 2 ? " (in-place buffers)" : "");
  Stream st;
  st.rate = rate;
  st.block = block;
  st.inPlace = block % 2 != 0;
  const int64_t lead = (static_cast<int64_t>(rate / 10) / block + 1) * block;
  auto at = [&](const HugeSample& h) {
    const int64_t start = lead + static_cast<int64_t>(h.blockIndex) * block;
    return start + (h.where == 0 ? 0 : h.where == 1 ? block / 2 : block - 1);
  };
  int64_t last = 0;
  for (const HugeSample& h : kHugeSamples) last = std::max(last, at(h));
  {
    auto in = t.make(c);
    if (!in) return false;
    Session s(*in);
    if (!c.expect(s.start(rate, block) == kResultOk, name + ": start failed")) return false;
    // Past the delay a sample takes to reach the output, and on for the tail at one setting.
    const int64_t after =
        rate == 44100.0 && block == 512 ? framesAfter(*in, rate) : in->processor()->getLatencySamples() + rate / 4;
    st.frames = last + 1 + after;
  }
  Render spoiled, zeroed;
  for (bool zero : {false, true}) {
    st.input = [&, zero](int64_t time, int32 ch, float x) {
      for (const HugeSample& h : kHugeSamples)
        if (time == at(h) && (h.channel < 0 || (h.channel % channels) == ch)) return zero ? 0.0f : h.value;
      return x;
    };
    if (!renderStream(c, t, name, values, st, true, none, zero ? zeroed : spoiled)) return false;
  }
  ++exactRuns;
  if (spoiled.nonFinite) {
    c.fail(
        fmt("%s: %lld output samples NaN or infinite after input samples of FLT_MAX, 2^16, 1e30 and 2^20, "
            "the first %lld samples after the first of them",
            name.c_str(), static_cast<long long>(spoiled.nonFinite),
            static_cast<long long>(spoiled.firstNonFinite - lead)));
    return true;
  }
  compareWithZeroed(name, spoiled, zeroed, lead);
  return true;
}

void HugeInput::compareWithZeroed(const std::string& name, const Render& spoiled, const Render& zeroed, int64_t lead) {
  int64_t differing = 0, firstAt = -1;
  size_t firstChannel = 0;
  float got = 0, want = 0;
  for (size_t k = 0; k < spoiled.kept.size() && k < zeroed.kept.size(); ++k)
    for (size_t i = 0; i < spoiled.kept[k].size() && i < zeroed.kept[k].size(); ++i)
      if (std::memcmp(&spoiled.kept[k][i], &zeroed.kept[k][i], sizeof(float)) != 0) {
        if (firstAt < 0 || static_cast<int64_t>(i) < firstAt) {
          firstAt = static_cast<int64_t>(i);
          firstChannel = k;
          got = spoiled.kept[k][i];
          want = zeroed.kept[k][i];
        }
        ++differing;
      }
  if (differing)
    c.fail(
        fmt("%s: input samples of FLT_MAX, 2^16, 1e30 and 2^20 not taken as silence: %lld output samples "
            "differ from the same input with 0 in their places, the first %lld samples after the first of "
            "them, on %s (%.9g, not %.9g)",
            name.c_str(), static_cast<long long>(differing), static_cast<long long>(firstAt - lead),
            outputChannelName(layout, firstChannel).c_str(), got, want));
}

bool HugeInput::runRecovery() {
  for (const auto& [setName, values] : sets)
    if (!recoverySet(setName, values)) return false;
  return true;
}

bool HugeInput::recoverySet(const std::string& setName, const ValueList& values) {
  const double rate = kRecoveryRate;
  uint32 tail = 0, latency = 0;
  {
    auto in = t.make(c);
    if (!in) return false;
    Session s(*in);
    if (!c.expect(s.start(rate, kRecoveryBlock) == kResultOk, setName + ": start failed")) return false;
    if (!values.empty()) applyValues(s, values, false);
    tail = in->processor()->getTailSamples();
    latency = in->processor()->getLatencySamples();
  }
  if (tail == kInfiniteTail) {
    c.note(setName + ": reports an infinite tail, recovery not verified");
    return true;
  }
  if (tail > kTailLongestSeconds * rate) {
    c.note(fmt("%s: reports a tail of %u samples, longer than this check renders: recovery not verified",
               setName.c_str(), tail));
    return true;
  }
  std::map<int64_t, Render> fresh;
  for (const Hostile& h : hostiles)
    if (!recoveryRun(setName, values, h, tail, latency, fresh)) return false;
  return true;
}

// `fresh` keeps the fresh instance's render per stretch length: one serves every stretch of
// that length.
bool HugeInput::recoveryRun(const std::string& setName, const ValueList& values, const Hostile& h, uint32 tail,
                            uint32 latency, std::map<int64_t, Render>& fresh) {
  const double rate = kRecoveryRate;
  const int32 block = kRecoveryBlock;
  const int64_t begin = (static_cast<int64_t>(rate / 2) / block) * block + block / 2;
  const int64_t end = begin + h.length;
  const int64_t from = end + tail + latency + static_cast<int64_t>(kSettleSeconds * rate);
  const int64_t quietFrom = from + static_cast<int64_t>(rate / 2);
  // The quiet window opens once the loud noise has left the output (its tail and
  // latency), which would otherwise drown what a gate held open lets through.
  const int64_t quietWindow = quietFrom + tail + latency;
  const int64_t windows[2][2] = {{from, quietFrom}, {quietWindow, quietWindow + static_cast<int64_t>(3 * rate)}};
  Stream st;
  st.frames = windows[1][1];
  st.level = [quietFrom](int64_t time) { return time < quietFrom ? kLoudNoise : kQuietNoise; };
  // The fresh instance hears the same noise without the hostile stretch.
  if (!fresh.count(h.length) && !renderStream(c, t, setName, values, st, false, windows, fresh[h.length])) return false;
  Render heard;
  st.input = [&](int64_t time, int32 ch, float x) {
    return time >= begin && time < end ? h.sample(time - begin, ch, x) : x;
  };
  const std::string name = setName + ", " + h.name;
  if (!renderStream(c, t, name, values, st, false, windows, heard)) return false;
  ++recoveryRuns;
  if (heard.nonFinite) {
    c.fail(fmt("%s: %lld output samples NaN or infinite, the first %lld samples after the input began", name.c_str(),
               static_cast<long long>(heard.nonFinite), static_cast<long long>(heard.firstNonFinite - begin)));
    return true;
  }
  const double loud = levelDb(heard.energy[0], fresh[h.length].energy[0]);
  const double quiet = levelDb(heard.energy[1], fresh[h.length].energy[1]);
  for (double db : {loud, quiet})
    if (std::fabs(db) > worst) {
      worst = std::fabs(db);
      worstWhat = name;
    }
  if (!(std::fabs(loud) <= kForgottenDb && std::fabs(quiet) <= kForgottenDb))
    c.fail(
        fmt("%s: %.1f s after it (tail %u and latency %u samples, and %.0f s for detectors to settle), the "
            "level is %+.3f dB off a fresh instance's over 0.5 s of noise at -6 dBFS and %+.3f dB over 3 s "
            "of noise at -50 dBFS after it; within %.1f dB expected",
            name.c_str(), static_cast<double>(from - end) / rate, tail, latency, kSettleSeconds, loud, quiet,
            kForgottenDb));
  return true;
}

void HugeInput::noteRuns() {
  c.note(
      fmt("%d runs with samples at and above 2^16 compared sample for sample with 0 in their places; %d runs "
          "below it compared with a fresh instance, largest difference %.3f dB%s",
          exactRuns, recoveryRuns, worst, worstWhat.empty() ? "" : (" (" + worstWhat + ")").c_str()));
}

}  // namespace

void hugeInput(Check& c, const CheckTarget& t) {
  HugeInput check(c, t);
  if (check.prepare() && check.runExact() && check.runRecovery()) check.noteRuns();
}

//------------------------------------------------------------------------------------------
// Reactivation

namespace {

// Silent input in blocks of 512 for `frames` samples; the outputs, channel after channel.
bool renderSilence(Session& s, int32 frames, Rendered& out) {
  out.clear();
  for (int32 b = 0; b < s.out.busCount(); ++b)
    for (int32 ch = 0; ch < s.out.channels(b); ++ch) out.emplace_back().reserve(static_cast<size_t>(frames));
  Rng rng;
  bool ok = true;
  onAudioThread([&] {
    for (int32 done = 0; done < frames; done += 512) {
      s.clearLists();
      s.fillInputs(Session::Signal::Silence, 512, rng);
      if (s.process(512, false) != kResultOk) ok = false;
      size_t k = 0;
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 ch = 0; ch < s.out.channels(b); ++ch, ++k)
          out[k].insert(out[k].end(), s.out.channel32(b, ch), s.out.channel32(b, ch) + 512);
    }
  });
  return ok;
}

}  // namespace

void reactivation(Check& c, const CheckTarget& t) {
  BusLayout layout;
  ValueList random;
  {
    auto in = t.make(c);
    if (!in) return;
    layout = scanBuses(in->component());
    if (!t.isEffect(layout)) return c.skip("not an effect: an instrument's voices are its own");
    Rng rng(t.opt.seed + 79);
    random = randomValues(parameters(in->controller()), rng, false);
  }
  const double rate = 44100;
  const int32 block = 512;
  for (int set = 0; set < 2; ++set) {
    if (set == 1 && random.empty()) break;
    const char* name = set == 0 ? "default values" : "random values";
    // What silence gives from an instance that never heard anything: exact silence, unless
    // the plug-in's curves make something of nothing (a constant offset is no state).
    Rendered fresh, after;
    int32 frames = 0;
    {
      auto in = t.make(c);
      if (!in) return;
      Session s(*in);
      if (!c.expect(s.start(rate, block) == kResultOk, fmt("%s: start failed", name))) return;
      if (set == 1) applyValues(s, random, false);
      frames = framesAfter(*in, rate);
      if (!c.expect(renderSilence(s, frames, fresh), fmt("%s: process failed", name))) return;
    }
    auto in = t.make(c);
    if (!in) return;
    Session s(*in);
    if (!c.expect(s.start(rate, block) == kResultOk, fmt("%s: start failed", name))) return;
    if (set == 1) applyValues(s, random, false);
    Rng rng(t.opt.seed + 83);
    bool ok = true;
    // A second of loud noise fills every filter, line and envelope.
    onAudioThread([&] {
      for (int32 done = 0; done < static_cast<int32>(rate); done += block) {
        s.clearLists();
        s.fillInputs(Session::Signal::Noise, block, rng, 0.7f);
        if (s.process(block, false) != kResultOk) ok = false;
      }
    });
    // The host's reset, at the same setup: processing off, deactivate, activate, on.
    in->processor()->setProcessing(false);
    const tresult off = in->component()->setActive(false);
    const tresult on = in->component()->setActive(true);
    in->processor()->setProcessing(true);
    if (!c.expect(off == kResultOk && on == kResultOk, fmt("%s: setActive(false) answered %s, setActive(true) %s", name,
                                                           resultName(off).c_str(), resultName(on).c_str())))
      continue;
    // Then silence: what was played before the reset must not come out after it.
    if (!c.expect(renderSilence(s, frames, after) && ok, fmt("%s: process failed", name))) continue;
    s.stop();
    bool freshSilent = true;
    for (auto& ch : fresh)
      for (float x : ch) freshSilent = freshSilent && x == 0.0f;
    int64_t differing = 0, firstAt = -1;
    size_t firstChannel = 0;
    float got = 0, want = 0, peak = 0;
    for (size_t k = 0; k < after.size() && k < fresh.size(); ++k)
      for (size_t i = 0; i < after[k].size() && i < fresh[k].size(); ++i)
        if (std::memcmp(&after[k][i], &fresh[k][i], sizeof(float)) != 0 && !(after[k][i] == 0 && fresh[k][i] == 0)) {
          if (firstAt < 0 || static_cast<int64_t>(i) < firstAt) {
            firstAt = static_cast<int64_t>(i);
            firstChannel = k;
            got = after[k][i];
            want = fresh[k][i];
          }
          peak = std::max(peak, std::fabs(after[k][i] - fresh[k][i]));
          ++differing;
        }
    if (differing)
      c.fail(
          fmt("%s: after audio, setActive(false) and setActive(true) at the same setup, silent input gives %lld "
              "samples that differ from %s (largest difference %g), the first %lld samples after the reactivation "
              "on %s (%g, not %g)",
              name, static_cast<long long>(differing), freshSilent ? "exact silence" : "what a fresh instance gives",
              peak, static_cast<long long>(firstAt), outputChannelName(layout, firstChannel).c_str(), got, want));
    else if (!freshSilent)
      c.note(fmt("%s: silent input gives what a fresh instance gives, which is not exact silence", name));
  }
}

//------------------------------------------------------------------------------------------
// Output parameter values

namespace {

// The inputs every value set hears.
struct OutputInput {
  const char* name;
  Session::Signal signal;
  float amp;
};
const OutputInput kOutputInputs[] = {{"silence", Session::Signal::Silence, 0.f},
                                     {"noise at -12 dBFS", Session::Signal::Noise, 0.25f},
                                     {"noise at +12 dBFS", Session::Signal::Noise, 4.f},
                                     {"impulses of 1.0", Session::Signal::Impulse, 1.f}};

// The check's steps and what they share: the plug-in, its value sets, and the points it sent.
class OutputValues {
 public:
  OutputValues(Check& check, const CheckTarget& target) : c(check), t(target), rng(t.opt.seed + 53) {}

  // False when there is no instance (a failure recorded).
  bool prepare();
  // Every value set under every input, in blocks of 1, 64 and 1024 frames, at 44.1 kHz and
  // at 1 kHz (where a plug-in's per-second rates turn into large steps).
  void play();
  // A failure for each output that sent a value outside [0, 1] or a point outside its
  // block; a note of the outputs seen.
  void report();

 private:
  struct ValueSet {
    std::string name;
    ValueList values;
  };
  struct Finding {
    std::string first;
    uint64_t more = 0;
  };
  void playSet(Session& s, const ValueSet& set, const OutputInput& input, int32 block, double rate);
  void scan(Session& s, int32 frames, const std::string& where);

  Check& c;
  const CheckTarget& t;
  Rng rng;
  std::unique_ptr<Instance> in;
  std::vector<ParameterInfo> ps;
  BusLayout layout;
  std::vector<ValueSet> sets;
  std::map<ParamID, Finding> bad;
  std::map<ParamID, uint64_t> seen;
  int16 pitch = 0;
};

bool OutputValues::prepare() {
  in = t.make(c);
  if (!in) return false;
  ps = parameters(in->controller());
  layout = scanBuses(in->component());
  const ParameterInfo* bypass = bypassParam(ps);
  // The values as the plug-in starts, every value at either end, bypassed, and random sets.
  sets = {{"initial values", {}}};
  for (ParamValue end : {0.0, 1.0}) {
    ValueSet s{fmt("every value at %g", end), {}};
    for (auto& p : ps)
      if (settable(p)) s.values.push_back({p.id, (p.flags & ParameterInfo::kIsBypass) ? 0.0 : end});
    sets.push_back(s);
  }
  if (bypass) sets.push_back({"bypassed", {{bypass->id, 1.0}}});
  for (int k = 0; k < 3; ++k) {
    ValueSet s{fmt("random values %d", k + 1), randomValues(ps, rng, false)};
    if (bypass) s.values.push_back({bypass->id, 0.0});
    sets.push_back(s);
  }
  return true;
}

void OutputValues::play() {
  onAudioThread([&] {
    for (double rate : {44100.0, 1000.0}) {
      Session s(*in);
      if (!c.expect(s.start(rate, 1024) == kResultOk, fmt("%g Hz: start failed", rate))) continue;
      for (auto& set : sets)
        for (auto& input : kOutputInputs)
          for (int32 block : {1, 64, 1024}) playSet(s, set, input, block, rate);
      s.stop();
    }
  });
}

// A few blocks of one size: the set's values at the first, and an instrument every note
// number in turn, at velocities up to the full 1.0.
void OutputValues::playSet(Session& s, const ValueSet& set, const OutputInput& input, int32 block, double rate) {
  const int blocks = block == 1 ? 32 : (block == 64 ? 8 : 3);
  for (int k = 0; k < blocks; ++k) {
    s.clearLists();
    if (k == 0)
      for (auto& [id, v] : set.values) s.inParams.add(id, 0, v);
    s.fillInputs(input.signal, block, rng, input.amp, block > 1 ? rng.range(0, block) : 0);
    if (!layout.eventIn.empty()) {
      auto on = makeNoteOn(0, 0, pitch, k % 2 ? 1.f : static_cast<float>(rng.uniform()), -1);
      s.inEvents.addEvent(on);
      pitch = static_cast<int16>((pitch + 1) % 128);
    }
    s.process(block, false);
    scan(s, block, fmt("%s, %s, blocks of %d at %g Hz", set.name.c_str(), input.name, block, rate));
  }
}

// The points the block sent: each counted for its output, the first wrong one of each
// output kept with where it came from.
void OutputValues::scan(Session& s, int32 frames, const std::string& where) {
  for (int32 q = 0; q < s.outParams.getParameterCount(); ++q) {
    IParamValueQueue* queue = s.outParams.getParameterData(q);
    if (!queue) continue;
    const ParamID id = queue->getParameterId();
    for (int32 k = 0; k < queue->getPointCount(); ++k) {
      int32 offset = -1;
      ParamValue v = 0;
      if (queue->getPoint(k, offset, v) != kResultOk) continue;
      ++seen[id];
      std::string problem;
      if (!(v >= 0.0 && v <= 1.0))
        problem = fmt("sends %g, outside [0, 1]", v);
      else if (offset < 0 || offset >= frames)
        problem = fmt("sends a point at offset %d, outside its block of %d samples", offset, frames);
      if (problem.empty()) continue;
      Finding& f = bad[id];
      if (f.first.empty())
        f.first = outputName(ps, id) + " " + problem + " (" + where + ")";
      else
        ++f.more;
    }
  }
}

void OutputValues::report() {
  for (auto& [id, f] : bad)
    c.fail(f.more ? fmt("%s; %llu more such points", f.first.c_str(), static_cast<unsigned long long>(f.more))
                  : f.first);
  if (seen.empty()) return c.note("sends no output parameter values");
  std::string ids;
  for (auto& [id, n] : seen) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  c.note(fmt("output values of %zu ID%s checked (%s)", seen.size(), seen.size() == 1 ? "" : "s", ids.c_str()));
}

}  // namespace

void outputValues(Check& c, const CheckTarget& t) {
  OutputValues check(c, t);
  if (!check.prepare()) return;
  check.play();
  check.report();
}

//------------------------------------------------------------------------------------------
// Block split

namespace {

// How a host cuts the same stream into blocks: its announced maximum and the sizes it
// passes in turn.
struct Split {
  std::string name;
  int32 maxBlock;
  std::vector<int32> sizes;
};

// Channels of every bus, one after the other.
using Channels = std::vector<std::vector<float>>;

// Noise in stretches of random level (-60 to -1 dBFS), so that level-dependent stages
// (gates, compressors, meters fed back) change state, after a stretch of silence.
Channels splitInput(const BusLayout& l, int32 frames, int32 silent, uint64_t seed) {
  Channels x;
  Rng rng(seed);
  for (auto& bus : l.audioIn)
    for (int32 ch = 0; ch < bus.channelCount; ++ch) {
      std::vector<float> v(static_cast<size_t>(frames), 0.f);
      fill_level_stretches(v, rng, static_cast<size_t>(silent), 700, 4000, 3.0);
      x.push_back(std::move(v));
    }
  return x;
}

// Renders the input through a fresh instance, cut as the split says; the values go in with
// the first block. False (with the reason recorded) when the run could not be made.
bool renderSplit(Check& c, const CheckTarget& t, const Split& split, const Channels& input, const ValueList& values,
                 Channels& output) {
  auto in = t.make(c);
  if (!in) return false;
  Session s(*in);
  if (!c.expect(s.start(44100, split.maxBlock) == kResultOk, split.name + ": start failed")) return false;
  const int32 frames = input.empty() ? 0 : static_cast<int32>(input[0].size());
  output.clear();
  for (int32 b = 0; b < s.out.busCount(); ++b)
    for (int32 ch = 0; ch < s.out.channels(b); ++ch) output.emplace_back().reserve(static_cast<size_t>(frames));
  size_t turn = 0;
  bool ok = true;
  onAudioThread([&] {
    for (int32 done = 0; done < frames;) {
      const int32 n = std::min(split.sizes[turn++ % split.sizes.size()], frames - done);
      s.clearLists();
      if (done == 0)
        for (auto& [id, v] : values) s.inParams.add(id, 0, v);
      size_t k = 0;
      for (int32 b = 0; b < s.in.busCount(); ++b) {
        s.in.buses()[b].silenceFlags = 0;
        for (int32 ch = 0; ch < s.in.channels(b); ++ch, ++k)
          std::memcpy(s.in.channel32(b, ch), input[k].data() + done, sizeof(float) * static_cast<size_t>(n));
      }
      if (s.process(n, false) != kResultOk) ok = false;
      k = 0;
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 ch = 0; ch < s.out.channels(b); ++ch, ++k)
          output[k].insert(output[k].end(), s.out.channel32(b, ch), s.out.channel32(b, ch) + n);
      done += n;
    }
  });
  s.stop();
  return c.expect(ok, split.name + ": process failed");
}

}  // namespace

void blockSplit(Check& c, const CheckTarget& t) {
  BusLayout layout;
  ValueList random;
  {
    auto in = t.make(c);
    if (!in) return;
    layout = scanBuses(in->component());
    if (!t.isEffect(layout)) return c.skip("not an effect: an instrument's notes arrive at block boundaries");
    Rng rng(t.opt.seed + 59);
    random = randomValues(parameters(in->controller()), rng, false);
  }
  const std::vector<Split> splits = {
      {"blocks of 512", 512, {512}},
      {"blocks of 64 (host maximum 64)", 64, {64}},
      {"blocks of 333", 512, {333}},
      {"blocks of 1 to 512 samples in turn", 512, {1, 511, 64, 7, 200, 512, 3, 97, 128}},
  };
  // Long enough for attack and release times, gates and filters to matter; short enough
  // for the sanitizer build.
  const int32 frames = 32768;
  const Channels input = splitInput(layout, frames, 2048, t.opt.seed + 61);
  struct ValueSet {
    const char* name;
    const ValueList* values;
  };
  const ValueList none;
  const ValueSet sets[] = {{"default values", &none}, {"random values", &random}};
  int renders = 0;
  for (auto& set : sets) {
    Channels ref;
    if (!renderSplit(c, t, splits[0], input, *set.values, ref)) return;
    ++renders;
    for (size_t k = 1; k < splits.size(); ++k) {
      Channels out;
      if (!renderSplit(c, t, splits[k], input, *set.values, out)) return;
      ++renders;
      if (!c.expect(out.size() == ref.size(), splits[k].name + ": the output has another channel count")) continue;
      // Output channels are numbered across buses here; name bus and channel in the message.
      int32 firstBus = -1, firstChannel = -1;
      int64_t firstAt = -1, differing = 0;
      float got = 0, want = 0;
      double largest = 0;
      size_t flat = 0;
      for (size_t b = 0; b < layout.audioOut.size(); ++b)
        for (int32 ch = 0; ch < layout.audioOut[b].channelCount && flat < out.size(); ++ch, ++flat)
          for (size_t i = 0; i < out[flat].size() && i < ref[flat].size(); ++i) {
            const float a = out[flat][i], r = ref[flat][i];
            if (a == r || (std::isnan(a) && std::isnan(r))) continue;
            ++differing;
            largest = std::max(largest, std::fabs(static_cast<double>(a) - r));
            if (firstAt < 0 || static_cast<int64_t>(i) < firstAt) {
              firstAt = static_cast<int64_t>(i);
              firstBus = static_cast<int32>(b);
              firstChannel = ch;
              got = a;
              want = r;
            }
          }
      if (differing)
        c.fail(
            fmt("%s, %s: %lld of %lld output samples differ from blocks of 512 (largest difference %g); first at "
                "sample %lld of output bus %d channel %d: %.9g, not %.9g",
                set.name, splits[k].name.c_str(), static_cast<long long>(differing),
                static_cast<long long>(frames) * static_cast<long long>(out.size()), largest,
                static_cast<long long>(firstAt), firstBus, firstChannel, got, want));
    }
    if (random.empty()) break;
  }
  c.note(fmt("%d renders of %d samples at 44100 Hz compared sample for sample", renders, frames));
}

//------------------------------------------------------------------------------------------
// Output buffers written

namespace {

// What the host's buffer holds before each block: a NaN no computation produces.
constexpr uint32_t kStaleBits = 0x7FC1B2C3u;

bool isStale(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits == kStaleBits;
}

}  // namespace

void outputsWritten(Check& c, const CheckTarget& t) {
  auto in = t.make(c);
  if (!in) return;
  const BusLayout l = scanBuses(in->component());
  if (l.audioOut.empty()) return c.skip("no audio output");
  const auto ps = parameters(in->controller());
  const ParameterInfo* bypass = bypassParam(ps);
  float stale;
  std::memcpy(&stale, &kStaleBits, sizeof stale);

  auto run = [&](const std::string& name) {
    Session s(*in);
    if (!c.expect(s.start(44100, 512) == kResultOk, name + ": start failed")) return;
    Rng rng(t.opt.seed + 67);
    for (bool bypassed : {false, true}) {
      if (bypassed && !bypass) break;
      if (bypass) applyValues(s, {{bypass->id, bypassed ? 1.0 : 0.0}}, false);
      std::map<int32, std::vector<int32>> unwritten;  // bus → channels
      for (int k = 0; k < 4; ++k) {
        s.clearLists();
        s.fillInputs(Session::Signal::Noise, 512, rng);
        if (!l.eventIn.empty()) {
          auto on = makeNoteOn(0, 0, static_cast<int16>(36 + k * 3), 0.9f, -1);
          s.inEvents.addEvent(on);
        }
        for (int32 b = 0; b < s.out.busCount(); ++b)
          for (int32 ch = 0; ch < s.out.channels(b); ++ch) std::fill_n(s.out.channel32(b, ch), 512, stale);
        if (!c.expect(s.process(512) == kResultOk, name + ": process failed")) return;
        for (int32 b = 0; b < s.out.busCount(); ++b) {
          if (!(s.layout.audioOut[static_cast<size_t>(b)].flags & BusInfo::kDefaultActive)) continue;
          for (int32 ch = 0; ch < s.out.channels(b); ++ch) {
            const float* x = s.out.channel32(b, ch);
            auto& list = unwritten[b];
            if (std::any_of(x, x + 512, isStale) && std::find(list.begin(), list.end(), ch) == list.end())
              list.push_back(ch);
          }
        }
      }
      for (auto& [b, list] : unwritten)
        if (!list.empty())
          c.fail(fmt("%s%s: output bus %d %s not written: the host's buffer contents stay in the output", name.c_str(),
                     bypassed ? ", bypassed" : "", b, channelList(list).c_str()));
    }
    s.stop();
  };

  if (!t.isEffect(l) || l.audioIn.size() != 1 || l.audioOut.size() != 1) return run("default arrangement");
  struct Arrangement {
    const char* name;
    SpeakerArrangement arr;
  };
  const Arrangement arrangements[] = {{"mono", SpeakerArr::kMono},  {"stereo", SpeakerArr::kStereo},
                                      {"3.0", SpeakerArr::k30Cine}, {"quadraphonic", SpeakerArr::k40Music},
                                      {"5.1", SpeakerArr::k51},     {"7.1", SpeakerArr::k71Cine}};
  std::string accepted;
  for (auto& a : arrangements) {
    SpeakerArrangement ins = a.arr, outs = a.arr;
    if (in->processor()->setBusArrangements(&ins, 1, &outs, 1) != kResultTrue) continue;
    accepted += (accepted.empty() ? "" : ", ") + std::string(a.name);
    run(fmt("%s in and out (%d channels)", a.name, SpeakerArr::getChannelCount(a.arr)));
  }
  if (accepted.empty()) return run("default arrangement");
  c.note("arrangements accepted: " + accepted);
}

}  // namespace qx::testhost
