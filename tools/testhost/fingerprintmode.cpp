// `qx_testhost fingerprint <bundle>`: one line per scenario with a hash of everything a host
// can observe of it (output samples of every bus, output parameter points, the state bytes
// after the run, the value texts). Two builds that print the same lines behave the same to
// a host, bit for bit; a refactoring or a speed-up is checked by comparing the two outputs.
#include "tools/testhost/fingerprintmode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/testhost/float_modes.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"

namespace qx::testhost {

namespace {

struct Hash {
  // A 64-bit FNV-1a hash: each byte is XORed in and then multiplied by the prime. Bytes fed in one
  // call or split across calls give the same result, so the audio hash depends only on the sample
  // stream and not on how it was cut into blocks.
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void value(const T& v) {
    // Hashes the raw object representation, so two doubles that compare equal but differ in bits
    // (0.0 and -0.0) hash differently. That is the bit-for-bit comparison the fingerprint wants.
    bytes(&v, sizeof v);
  }
};

struct Param {
  ParamID id;
  int32 steps;
  bool bypass;
};

// Keeps only the parameters a host could automate. Read-only, program-change and non-automatable
// ones are skipped, along with any index whose info cannot be read.
std::vector<Param> settableParams(IEditController* c) {
  std::vector<Param> out;
  const int32 n = c->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo info{};
    if (c->getParameterInfo(i, info) != kResultOk) continue;
    if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange)) continue;
    if (!(info.flags & ParameterInfo::kCanAutomate)) continue;
    out.push_back({info.id, info.stepCount, (info.flags & ParameterInfo::kIsBypass) != 0});
  }
  return out;
}

// Takes the first audio-module class in the bundle's class list, or null when there is none.
const ClassRecord* audioClass(Module& m) {
  for (auto& c : m.classes())
    if (c.isAudioModule()) return &c;
  return nullptr;
}

// Noise with a few impulses, then silence for the last third (the tails).
float inputSample(Rng& rng, int64_t t, int64_t total, int32 ch) {
  // The silent tail starts at two thirds of the run. At 0.6 s and 44100 Hz, total is 26460, so
  // samples from 17640 on are zero and `rng` is no longer drawn.
  if (t >= total * 2 / 3) return 0.f;
  // The noise is drawn before the impulse check, so the random sequence advances by one per sample
  // whether or not an impulse replaces it.
  const float n = rng.noise(0.3f);
  // The impulse offset depends on the channel. Channel 0 fires at 17, 4116, …, and channel 1 one
  // sample later, so the channels stay distinguishable.
  if (t % 4099 == 17 + ch) return 0.9f;
  return t < total / 3 ? n : n * 0.05f;
}

}  // namespace

bool renderScenario(Module& m, const ClassRecord& cls, const Scenario& sc, std::string& line, unsigned int mode) {
  std::string err;
  auto inst = Instance::create(m, cls, err);
  if (!inst) {
    line = "create failed: " + err;
    return false;
  }
  Hash audio, meters, state;
  {
    Session s(*inst);
    if (sc.mono) {
      SpeakerArrangement mono = SpeakerArr::kMono;
      if (inst->processor()->setBusArrangements(&mono, 1, &mono, 1) != kResultOk) {
        // A refused mono layout is an outcome to print, not a failure. The function still returns
        // true, so the caller keeps its exit code.
        line = "mono refused";
        return true;
      }
    }
    tresult started = kResultFalse;
    {
      const InHostMode call(mode);
      started = s.start(sc.rate, sc.maxBlock);
    }
    if (started != kResultOk) {
      line = "start refused";
      return true;
    }
    const bool instrument = !s.layout.eventIn.empty();
    // The input seed depends only on the rate, and the block pattern seed is fixed. The same
    // scenario therefore feeds identical input to both builds being compared.
    Rng rng(0x5EED + static_cast<uint64_t>(sc.rate));
    Rng blocks(77);
    const auto total = static_cast<int64_t>(sc.seconds * sc.rate);
    int64_t done = 0;
    bool secondSent = false;
    while (done < total) {
      int32 n = sc.blockMode > 0 ? sc.blockMode : blocks.range(1, sc.maxBlock + 1);
      // Clamps the last block. With 512-sample blocks and total 26460, the last block holds 26460
      // − 51·512 = 348 samples.
      n = static_cast<int32>(std::min<int64_t>(n, total - done));
      s.clearLists();
      if (done == 0)
        for (auto& [id, v] : sc.first) {
          inst->controller()->setParamNormalized(id, v);
          s.inParams.add(id, 0, v);
        }
      // The second values go with the first block that starts at or after half the run. For fixed
      // 512 blocks and total 26460, that is the block starting at 13312.
      if (!secondSent && done >= total / 2) {
        secondSent = true;
        for (auto& [id, v] : sc.second) {
          inst->controller()->setParamNormalized(id, v);
          s.inParams.add(id, 0, v);
        }
      }
      for (int32 b = 0; b < s.in.busCount(); ++b)
        for (int32 c = 0; c < s.in.channels(b); ++c)
          for (int32 i = 0; i < n; ++i) s.in.channel32(b, c)[i] = inputSample(rng, done + i, total, c);
      if (instrument) {
        // Sends about nine notes per second, for example every 4900 samples at 44100 Hz. Pitch
        // cycles through 26…95 and velocity through 0.3…0.93. The `period > 0` test guards rates
        // below 9.
        const int64_t period = static_cast<int64_t>(sc.rate / 9);
        for (int32 i = 0; i < n && period > 0; ++i)
          if ((done + i) % period == 0) {
            const int64_t k = (done + i) / period;
            auto e = makeNoteOn(i, 0, static_cast<int16>(26 + (k * 7) % 70), 0.3f + 0.07f * (k % 10), -1);
            s.inEvents.addEvent(e);
          }
      }
      tresult processed = kResultFalse;
      {
        const InHostMode call(mode);
        processed = s.process(n, false);
      }
      if (processed != kResultOk) {
        line = "process failed";
        return true;
      }
      for (int32 b = 0; b < s.out.busCount(); ++b)
        for (int32 c = 0; c < s.out.channels(b); ++c) audio.bytes(s.out.channel32(b, c), sizeof(float) * n);
      for (int32 q = 0; q < s.outParams.getParameterCount(); ++q) {
        IParamValueQueue* queue = s.outParams.getParameterData(q);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        // Meter points are hashed with the parameter id and sample offset. Unlike the audio hash,
        // this one changes with the block split.
        meters.value(id);
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
          int32 off = 0;
          ParamValue v = 0;
          queue->getPoint(p, off, v);
          meters.value(off);
          meters.value(v);
        }
      }
      done += n;
    }
    // `stop` also runs under the host's MXCSR mode. The guard lasts until the end of the session's
    // scope.
    const InHostMode call(mode);
    s.stop();
  }
  std::vector<uint8_t> bytes;
  // When the state cannot be read, the state hash stays at the FNV offset basis.
  if (getComponentState(inst->component(), bytes)) state.bytes(bytes.data(), bytes.size());
  char buf[128];
  std::snprintf(buf, sizeof buf, "audio %016llx meters %016llx state %016llx", (unsigned long long)audio.h,
                (unsigned long long)meters.h, (unsigned long long)state.h);
  line = buf;
  return true;
}

namespace {

std::string textsLine(IEditController* c, const std::vector<Param>& params) {
  Hash h;
  const int32 n = c->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo info{};
    if (c->getParameterInfo(i, info) != kResultOk) continue;
    h.value(info.id);
    h.bytes(info.title, sizeof info.title);
    h.bytes(info.units, sizeof info.units);
    h.value(info.defaultNormalizedValue);
    h.value(info.stepCount);
    h.value(info.flags);
    // Samples 65 values from 0 to 1 in steps of 1/64. For each it hashes the text and its return
    // code, the plain value, and the value parsed back from that text. `back` starts at -1, so a
    // parse that writes nothing still leaves a fixed mark in the hash.
    for (int k = 0; k <= 64; ++k) {
      String128 text{};
      const double v = k / 64.0;
      h.value(c->getParamStringByValue(info.id, v, text));
      h.bytes(text, sizeof text);
      h.value(c->normalizedParamToPlain(info.id, v));
      ParamValue back = -1;
      h.value(c->getParamValueByString(info.id, text, back));
      h.value(back);
    }
  }
  (void)params;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h.h);
  return buf;
}

}  // namespace

int runFingerprintMode(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: qx_testhost fingerprint <bundle> [--quick]\n");
    return 2;
  }
  // The bundle path is argv[0], and `--quick` is recognised only as the next argument.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::string err;
  auto m = Module::load(argv[0], err);
  if (!m) {
    std::fprintf(stderr, "fingerprint: %s\n", err.c_str());
    return 1;
  }
  const ClassRecord* cls = audioClass(*m);
  if (!cls) {
    std::fprintf(stderr, "fingerprint: no audio module class\n");
    return 1;
  }
  std::vector<Param> params;
  {
    // This instance exists only to list the parameters and print the texts line. It is destroyed
    // before any scenario renders, and each scenario makes its own instance.
    auto inst = Instance::create(*m, *cls, err);
    if (!inst) {
      std::fprintf(stderr, "fingerprint: %s\n", err.c_str());
      return 1;
    }
    params = settableParams(inst->controller());
    std::printf("texts %s\n", textsLine(inst->controller(), params).c_str());
  }
  auto randomValues = [&](uint64_t seed, bool withBypass) {
    Rng r(seed);
    Values v;
    for (const Param& p : params) {
      if (p.bypass && !withBypass) continue;
      double x = r.uniform();
      // Stepped parameters get exact step values. With steps 2, range(0, 3) gives 0, 1 or 2, hence
      // 0, 0.5 or 1.
      if (p.steps > 0) x = static_cast<double>(r.range(0, p.steps + 1)) / p.steps;
      v.push_back({p.id, x});
    }
    return v;
  };
  std::vector<Scenario> scenarios;
  const double rates[] = {8000, 44100, 96000, 384000};
  const int32 splits[] = {512, 1, 17, 333, 0};
  for (double rate : rates) {
    // Rates of 8000, 44100/96000 and 384000 run 1.5, 0.6 and 0.2 s. The full run builds 18
    // rate/split pairs with 7 scenarios each (126). `--quick` builds 4 × 2 × 3 = 24.
    const double seconds = rate > 100000 ? 0.2 : (rate < 10000 ? 1.5 : 0.6);
    for (int32 split : splits) {
      if (quick && split != 512 && split != 0) continue;
      if (split == 1 && rate > 50000) continue;  // slow and no different from 17
      Scenario sc;
      sc.rate = rate;
      sc.blockMode = split;
      sc.seconds = split == 1 ? 0.1 : seconds;
      sc.name = "default rate " + std::to_string(static_cast<int>(rate)) + " block " + std::to_string(split);
      scenarios.push_back(sc);
      for (uint64_t seed = 1; seed <= (quick ? 2u : 6u); ++seed) {
        Scenario r = sc;
        r.first = randomValues(seed * 1000 + static_cast<uint64_t>(rate), false);
        // Only seed 3's halfway values include bypass parameters. Every other random value set
        // leaves bypass alone.
        r.second = randomValues(seed * 7777 + static_cast<uint64_t>(rate), seed == 3);
        r.name = "random " + std::to_string(seed) + " rate " + std::to_string(static_cast<int>(rate)) + " block " +
                 std::to_string(split);
        scenarios.push_back(r);
      }
    }
  }
  // Every step of every switch (nine points of a continuous value), the others as they
  // start, then random; and mono.
  for (const Param& p : params) {
    // A switch of up to 8 steps gets every step. A continuous parameter, or one with more steps,
    // gets the nine points k/8.
    const int32 points = p.steps > 0 && p.steps <= 8 ? p.steps : 8;
    for (int32 k = 0; k <= points; ++k) {
      Scenario sc;
      sc.blockMode = 0;
      sc.first = {{p.id, static_cast<double>(k) / points}};
      sc.second = randomValues(99 + static_cast<uint64_t>(k), false);
      sc.name = "param " + std::to_string(p.id) + " step " + std::to_string(k);
      scenarios.push_back(sc);
    }
  }
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    Scenario sc;
    sc.mono = true;
    // Mono seed 1 uses fixed 256 blocks with nothing sent at the start. Seeds 2 and 3 use random
    // blocks, and seed 3 runs at 48000 Hz.
    sc.blockMode = seed == 1 ? 256 : 0;
    sc.rate = seed == 3 ? 48000 : 44100;
    sc.first = seed == 1 ? Values{} : randomValues(seed * 31, false);
    sc.second = randomValues(seed * 37, false);
    sc.name = "mono " + std::to_string(seed);
    scenarios.push_back(sc);
  }
  int rc = 0;
  for (const Scenario& sc : scenarios) {
    std::string line;
    // The exit code becomes 1 only when an instance could not be created. Refusals are printed
    // lines, and flushing after each line shows progress as it goes.
    if (!renderScenario(*m, *cls, sc, line)) rc = 1;
    std::printf("%s: %s\n", sc.name.c_str(), line.c_str());
    std::fflush(stdout);
  }
  return rc;
}

}  // namespace qx::testhost
