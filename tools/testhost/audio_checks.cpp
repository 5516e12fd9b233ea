// Checks on what a plug-in renders and sends while it runs (see audio_checks.h).
#include "tools/testhost/audio_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "pluginterfaces/vst/vstspeaker.h"

namespace qx::testhost {

namespace {

using ValueList = std::vector<std::pair<ParamID, ParamValue>>;

// The silence threshold of the validators' silence test (-77.6 dBFS).
constexpr float kSilence = 1.32e-4f;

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
// Output a host may cut after the reported tail and latency: what lies above the silence
// threshold 50 ms later.
constexpr double kTailGraceSeconds = 0.05;
// Longest tail the check renders (a long delay reports some 16 s).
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
  const int64_t quietAfter = int64_t{tail} + lat + static_cast<int64_t>(kTailGraceSeconds * rate);
  if (quietAfter > static_cast<int64_t>(kTailLongestSeconds * rate))
    return c.note(fmt("%s: reports a tail of %u samples, longer than the %.0f s this check renders: not verified",
                      setting.c_str(), tail, kTailLongestSeconds));
  // Watched past the limit too, so that an echo arriving late is seen.
  const int64_t total = quietAfter + static_cast<int64_t>(rate) + quietAfter / 4;
  Rng rng(t.opt.seed + 23);
  const int32 noise = static_cast<int32>(kTailNoiseSeconds * rate);
  for (int32 done = 0; done < noise; done += block) {
    const int32 n = std::min(block, noise - done);
    s.fillInputs(Session::Signal::Noise, n, rng);
    s.process(n, false);
  }
  int64_t lastLoud = -1;
  float lastValue = 0;
  int32 lastBus = 0, lastChannel = 0;
  for (int64_t done = 0; done < total; done += block) {
    s.fillInputs(Session::Signal::Silence, block, rng);
    s.process(block, false);
    for (int32 b = 0; b < s.out.busCount(); ++b)
      for (int32 ch = 0; ch < s.out.channels(b); ++ch) {
        const float* x = s.out.channel32(b, ch);
        for (int32 i = block - 1; i >= 0; --i)
          if (!(std::fabs(x[i]) <= kSilence)) {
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
    const bool undecayed = lastLoud >= total - block;
    c.fail(
        fmt("%s: reports a tail of %u samples (%.0f ms) and latency %u at %.0f Hz, but after %.2f s of noise at "
            "-12 dBFS the output stays above -77.6 dBFS (%g) until %lld samples (%.0f ms) after the input stopped "
            "(%g on output bus %d channel %d%s): a tail of at least %lld samples would cover it",
            setting.c_str(), tail, tail * ms, lat, rate, kTailNoiseSeconds, kSilence, static_cast<long long>(lastLoud),
            lastLoud * ms, lastValue, lastBus, lastChannel, undecayed ? ", still there when the check stopped" : "",
            static_cast<long long>(lastLoud + 1 - lat - static_cast<int64_t>(kTailGraceSeconds * rate))));
  } else {
    c.note(
        fmt("%s: tail %u samples (%.0f ms) reported; the output falls below -77.6 dBFS %lld samples (%.0f ms) "
            "after the input stopped",
            setting.c_str(), tail, tail * ms, static_cast<long long>(lastLoud + 1), (lastLoud + 1) * ms));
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
  if (verified == 0 && c.failures.empty()) c.skip("no finite tail to verify");
}

//------------------------------------------------------------------------------------------
// Output parameter values

void outputValues(Check& c, const CheckTarget& t) {
  auto in = t.make(c);
  if (!in) return;
  const auto ps = parameters(in->controller());
  const BusLayout l = scanBuses(in->component());
  const ParameterInfo* bypass = bypassParam(ps);
  Rng rng(t.opt.seed + 53);

  // The values as the plug-in starts, every value at either end, bypassed, and random sets.
  struct ValueSet {
    std::string name;
    ValueList values;
  };
  std::vector<ValueSet> sets = {{"initial values", {}}};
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
  struct Input {
    const char* name;
    Session::Signal signal;
    float amp;
  };
  const Input inputs[] = {{"silence", Session::Signal::Silence, 0.f},
                          {"noise at -12 dBFS", Session::Signal::Noise, 0.25f},
                          {"noise at +12 dBFS", Session::Signal::Noise, 4.f},
                          {"impulses of 1.0", Session::Signal::Impulse, 1.f}};

  struct Finding {
    std::string first;
    uint64_t more = 0;
  };
  std::map<ParamID, Finding> bad;
  std::map<ParamID, uint64_t> seen;
  int16 pitch = 0;
  auto scan = [&](Session& s, int32 frames, const std::string& where) {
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
  };

  onAudioThread([&] {
    for (double rate : {44100.0, 1000.0}) {
      Session s(*in);
      if (!c.expect(s.start(rate, 1024) == kResultOk, fmt("%g Hz: start failed", rate))) continue;
      for (auto& set : sets)
        for (auto& input : inputs)
          for (int32 block : {1, 64, 1024}) {
            const int blocks = block == 1 ? 32 : (block == 64 ? 8 : 3);
            for (int k = 0; k < blocks; ++k) {
              s.clearLists();
              if (k == 0)
                for (auto& [id, v] : set.values) s.inParams.add(id, 0, v);
              s.fillInputs(input.signal, block, rng, input.amp, block > 1 ? rng.range(0, block) : 0);
              if (!l.eventIn.empty()) {
                // Every note number in turn, at velocities up to the full 1.0.
                auto on = makeNoteOn(0, 0, pitch, k % 2 ? 1.f : static_cast<float>(rng.uniform()), -1);
                s.inEvents.addEvent(on);
                pitch = static_cast<int16>((pitch + 1) % 128);
              }
              s.process(block, false);
              scan(s, block, fmt("%s, %s, blocks of %d at %g Hz", set.name.c_str(), input.name, block, rate));
            }
          }
      s.stop();
    }
  });
  for (auto& [id, f] : bad)
    c.fail(f.more ? fmt("%s; %llu more such points", f.first.c_str(), static_cast<unsigned long long>(f.more))
                  : f.first);
  if (seen.empty()) return c.note("sends no output parameter values");
  std::string ids;
  for (auto& [id, n] : seen) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  c.note(fmt("output values of %zu ID%s checked (%s)", seen.size(), seen.size() == 1 ? "" : "s", ids.c_str()));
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
      float amp = 0;
      for (int32 i = silent, left = 0; i < frames; ++i, --left) {
        if (left <= 0) {
          left = rng.range(700, 4000);
          amp = 0.9f * static_cast<float>(std::pow(10.0, -3.0 * rng.uniform()));
        }
        v[static_cast<size_t>(i)] = rng.noise(amp);
      }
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
