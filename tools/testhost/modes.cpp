#include "tools/testhost/modes.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tools/testhost/midifile.h"
#include "tools/testhost/module.h"
#include "tools/testhost/session.h"
#include "tools/testhost/wav.h"

namespace qx::testhost {

namespace {

using ParamList = std::vector<std::pair<unsigned, double>>;

bool parseParam(const char* s, ParamList& out) {
  const char* eq = std::strchr(s, '=');
  if (!eq) return false;
  char* end = nullptr;
  const unsigned long id = std::strtoul(s, &end, 10);
  if (end != eq) return false;
  const double v = std::strtod(eq + 1, &end);
  if (*end || !(v >= 0.0 && v <= 1.0)) return false;
  out.push_back({static_cast<unsigned>(id), v});
  return true;
}

// A parameter change at a time: "seconds:id=value".
struct TimedParam {
  double seconds;
  unsigned id;
  double value;
};

bool parseTimedParam(const char* s, std::vector<TimedParam>& out) {
  const char* colon = std::strchr(s, ':');
  if (!colon) return false;
  char* end = nullptr;
  const double at = std::strtod(s, &end);
  if (end != colon || !(at >= 0.0)) return false;
  ParamList one;
  if (!parseParam(colon + 1, one)) return false;
  out.push_back({at, one[0].first, one[0].second});
  return true;
}

const ClassRecord* firstAudioClass(Module& m) {
  for (auto& c : m.classes())
    if (c.isAudioModule()) return &c;
  return nullptr;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A short arpeggio for instruments: one note every quarter second, each held for a fifth.
void patternEvents(Session& s, int64_t start, int32 frames) {
  const int64_t period = static_cast<int64_t>(s.sampleRate / 4);
  const int64_t hold = static_cast<int64_t>(s.sampleRate / 5);
  static const int16 pitches[] = {60, 64, 67, 72, 67, 64};
  if (period <= 0) return;
  for (int32 i = 0; i < frames; ++i) {
    const int64_t t = start + i;
    const int64_t k = t / period;
    const int16 pitch = pitches[k % 6];
    if (t % period == 0) {
      auto e = makeNoteOn(i, 0, pitch, 0.8f, static_cast<int32>(k));
      s.inEvents.addEvent(e);
    }
    if (t % period == hold) {
      auto e = makeNoteOff(i, 0, pitch, 0.f, static_cast<int32>(k));
      s.inEvents.addEvent(e);
    }
  }
}

// Hands the file's messages that fall into [start, start + frames) to the block: notes as
// events, controllers through the plug-in's MIDI mapping as parameter changes.
void midiEvents(Session& s, const std::vector<MidiMessage>& msgs, size_t& next, int64_t start, int32 frames,
                IMidiMapping* mapping) {
  while (next < msgs.size()) {
    const MidiMessage& m = msgs[next];
    const auto at = static_cast<int64_t>(std::llround(m.seconds * s.sampleRate));
    if (at >= start + frames) break;
    ++next;
    const int32 offset = static_cast<int32>(std::max<int64_t>(0, at - start));
    const int16 channel = m.status & 0x0F;
    const uint8_t kind = m.status & 0xF0;
    if (kind == 0x90 && m.data2 > 0) {
      auto e = makeNoteOn(offset, channel, m.data1, m.data2 / 127.f, -1);
      s.inEvents.addEvent(e);
    } else if (kind == 0x80 || kind == 0x90) {
      auto e = makeNoteOff(offset, channel, m.data1, m.data2 / 127.f, -1);
      s.inEvents.addEvent(e);
    } else if (kind == 0xB0 && mapping) {
      ParamID id = 0;
      if (mapping->getMidiControllerAssignment(0, channel, m.data1, id) == kResultTrue)
        s.inParams.add(id, offset, m.data2 / 127.0);
    }
  }
}

}  // namespace

int runRenderMode(int argc, char** argv) {
  std::vector<std::string> pos;
  double rate = 0;
  int block = 512;
  bool notes = false;
  bool pcm16 = false;
  bool allBuses = false;
  double seconds = -1;
  std::string midiPath;
  std::string statePath;
  ParamList params;
  std::vector<TimedParam> timed;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--param-at" && i + 1 < argc) {
      if (!parseTimedParam(argv[++i], timed)) {
        std::fprintf(stderr, "render: --param-at wants seconds:id=value with value in [0,1], got %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--state" && i + 1 < argc)
      statePath = argv[++i];
    else if (a == "--all-buses")
      allBuses = true;
    else if (a == "--rate" && i + 1 < argc)
      rate = std::atof(argv[++i]);
    else if (a == "--block" && i + 1 < argc)
      block = std::atoi(argv[++i]);
    else if (a == "--param" && i + 1 < argc) {
      if (!parseParam(argv[++i], params)) {
        std::fprintf(stderr, "render: --param wants id=value with value in [0,1], got %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--notes")
      notes = true;
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--midi" && i + 1 < argc)
      midiPath = argv[++i];
    else if (a == "--pcm16")
      pcm16 = true;
    else
      pos.push_back(a);
  }
  if (pos.size() != 3 || block < 1 || block > 65536) {
    std::fprintf(
        stderr,
        "usage: qx_testhost render <bundle> <in.wav|-> <out.wav> [--rate R] [--block B] [--param id=value ...]\n"
        "                          [--param-at S:id=value ...] [--state file] [--notes] [--midi file.mid]\n"
        "                          [--all-buses] [--seconds S] [--pcm16]\n"
        "  in '-' renders silence of --seconds (with --notes: a built-in note pattern for instruments)\n"
        "  --rate processes and writes at that rate (default: the input's); the input is not resampled\n"
        "  --all-buses writes every output bus's channels, bus after bus (default: bus 0 only)\n"
        "  --param-at changes a value at the start of the block that holds second S (controller and processor)\n"
        "  --state writes the processor's state after the render\n");
    return 2;
  }
  WavData input;
  std::string err;
  std::vector<MidiMessage> midi;
  if (!midiPath.empty() && !readMidiFile(midiPath, midi, err)) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return 1;
  }
  if (seconds < 0) seconds = midi.empty() ? 0 : midi.back().seconds + 2.0;  // the file and two seconds of release
  if (pos[1] == "-") {
    input.sampleRate = rate > 0 ? rate : 48000;
    const auto frames = static_cast<size_t>(std::max(0.0, seconds) * input.sampleRate);
    input.channels.assign(2, std::vector<float>(frames, 0.f));
  } else if (!readWav(pos[1], input, err)) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return 1;
  }
  if (rate <= 0) rate = input.sampleRate;
  auto m = Module::load(pos[0], err);
  if (!m) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return 1;
  }
  const ClassRecord* cls = firstAudioClass(*m);
  if (!cls) {
    std::fprintf(stderr, "render: no audio module class\n");
    return 1;
  }
  auto inst = Instance::create(*m, *cls, err);
  if (!inst) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return 1;
  }
  int rc = 0;
  {
    Session s(*inst);
    if (s.start(rate, block) != kResultOk) {
      std::fprintf(stderr, "render: the plug-in refused %g Hz / %d frames\n", rate, block);
      return 1;
    }
    for (auto& [id, v] : params) inst->controller()->setParamNormalized(id, v);
    IPtr<IMidiMapping> mapping;
    {
      void* p = nullptr;
      if (inst->controller()->queryInterface(IMidiMapping::iid, &p) == kResultOk && p)
        mapping = owned(static_cast<IMidiMapping*>(p));
    }
    size_t nextMidi = 0;
    WavData output;
    output.sampleRate = rate;
    // (bus, channel) of each written channel.
    std::vector<std::pair<int32, int32>> written;
    for (int32 b = 0; b < (allBuses ? s.out.busCount() : std::min<int32>(1, s.out.busCount())); ++b)
      for (int32 c = 0; c < s.out.channels(b); ++c) written.push_back({b, c});
    const int32 outCh = static_cast<int32>(written.size());
    if (outCh <= 0) {
      std::fprintf(stderr, "render: the plug-in has no audio output\n");
      return 1;
    }
    output.channels.assign(static_cast<size_t>(outCh), {});
    const int64_t frames = input.frames();
    for (int64_t done = 0; done < frames; done += block) {
      const int32 n = static_cast<int32>(std::min<int64_t>(block, frames - done));
      s.clearLists();
      if (done == 0)
        for (auto& [id, v] : params) s.inParams.add(id, 0, v);
      for (const TimedParam& t : timed) {
        const auto at = static_cast<int64_t>(t.seconds * rate);
        if (at < done || at >= done + n) continue;
        inst->controller()->setParamNormalized(t.id, t.value);
        s.inParams.add(t.id, 0, t.value);
      }
      if (s.in.busCount() > 0)
        for (int32 c = 0; c < s.in.channels(0); ++c) {
          const auto& src = input.channels[static_cast<size_t>(c) % input.channels.size()];
          std::copy(src.begin() + done, src.begin() + done + n, s.in.channel32(0, c));
        }
      if (notes && !s.layout.eventIn.empty()) patternEvents(s, done, n);
      if (!midi.empty()) midiEvents(s, midi, nextMidi, done, n, mapping.get());
      if (s.process(n, false) != kResultOk) {
        std::fprintf(stderr, "render: process failed at frame %lld\n", (long long)done);
        rc = 1;
        break;
      }
      for (int32 c = 0; c < outCh; ++c) {
        const auto [bus, ch] = written[static_cast<size_t>(c)];
        output.channels[static_cast<size_t>(c)].insert(output.channels[static_cast<size_t>(c)].end(),
                                                       s.out.channel32(bus, ch), s.out.channel32(bus, ch) + n);
      }
    }
    s.stop();
    if (rc == 0 && !writeWav(pos[2], output, pcm16 ? WavFormat::Pcm16 : WavFormat::Float32, err)) {
      std::fprintf(stderr, "render: %s\n", err.c_str());
      rc = 1;
    }
    if (rc == 0 && !statePath.empty()) {
      std::vector<uint8_t> state;
      FILE* f = getComponentState(inst->component(), state) ? std::fopen(statePath.c_str(), "wb") : nullptr;
      if (!f || std::fwrite(state.data(), 1, state.size(), f) != state.size()) {
        std::fprintf(stderr, "render: cannot write the state to %s\n", statePath.c_str());
        rc = 1;
      }
      if (f) std::fclose(f);
    }
  }
  return rc;
}

bool benchBundle(const std::string& bundle, const ParamList& params, int runs, double secondsPerRun, BenchResult& out,
                 std::string& error) {
  auto m = Module::load(bundle, error);
  if (!m) return false;
  const ClassRecord* cls = firstAudioClass(*m);
  if (!cls) {
    error = "no audio module class";
    return false;
  }
  auto inst = Instance::create(*m, *cls, error);
  if (!inst) return false;
  const double rate = 48000;
  const int32 block = 256;
  const float amp = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
  bool ok = true;
  std::vector<double> shares;
  std::thread t([&] {
    Session s(*inst);
    // Stereo main buses where the plug-in accepts them.
    SpeakerArrangement st = SpeakerArr::kStereo;
    const BusLayout l = scanBuses(inst->component());
    if (!l.audioIn.empty() || !l.audioOut.empty())
      inst->processor()->setBusArrangements(l.audioIn.empty() ? nullptr : &st, l.audioIn.empty() ? 0 : 1, &st, 1);
    if (s.start(rate, block) != kResultOk) {
      ok = false;
      error = "the plug-in refused 48 kHz / 256 frames";
      return;
    }
    for (auto& [id, v] : params) inst->controller()->setParamNormalized(id, v);
    out.inChannels = s.in.busCount() ? s.in.channels(0) : 0;
    out.outChannels = s.out.busCount() ? s.out.channels(0) : 0;
    Rng rng(1);
    // Pre-generated noise so that generating it is not measured.
    std::vector<std::vector<float>> noise(static_cast<size_t>(s.in.busCount() ? s.in.channels(0) : 0),
                                          std::vector<float>(static_cast<size_t>(rate)));
    for (auto& ch : noise)
      for (auto& x : ch) x = rng.noise(amp);
    const int64_t blocksPerRun = std::max<int64_t>(1, static_cast<int64_t>(secondsPerRun * rate / block));
    int64_t pos = 0;
    auto runBlocks = [&](int64_t count, bool first) {
      for (int64_t k = 0; k < count; ++k) {
        s.clearLists();
        if (first && k == 0)
          for (auto& [id, v] : params) s.inParams.add(id, 0, v);
        for (size_t c = 0; c < noise.size(); ++c)
          std::memcpy(s.in.channel32(0, static_cast<int32>(c)), noise[c].data() + pos, sizeof(float) * block);
        if (!s.layout.eventIn.empty() && k % 64 == 0) {
          auto e = makeNoteOn(0, 0, static_cast<int16>(48 + (k / 64) % 24), 0.8f, -1);
          s.inEvents.addEvent(e);
        }
        s.process(block, false);
        pos += block;
        if (pos + block > static_cast<int64_t>(rate)) pos = 0;
      }
    };
    runBlocks(static_cast<int64_t>(rate / block), true);  // one second of warm-up
    for (int r = 0; r < runs; ++r) {
      const double t0 = threadSeconds();
      runBlocks(blocksPerRun, false);
      const double used = threadSeconds() - t0;
      shares.push_back(used / (blocksPerRun * block / rate) * 100.0);
    }
    s.stop();
  });
  t.join();
  if (!ok) return false;
  out.runs = shares;
  std::sort(shares.begin(), shares.end());
  out.percentOfCore = shares[shares.size() / 2];
  out.timesRealTime = out.percentOfCore > 0 ? 100.0 / out.percentOfCore : 0;
  return true;
}

int runBenchMode(int argc, char** argv) {
  std::string bundle;
  ParamList params;
  int runs = 5;
  double seconds = 5;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--param" && i + 1 < argc) {
      if (!parseParam(argv[++i], params)) {
        std::fprintf(stderr, "bench: --param wants id=value with value in [0,1], got %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::max(0.1, std::atof(argv[++i]));
    else if (bundle.empty())
      bundle = a;
    else {
      std::fprintf(stderr, "bench: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (bundle.empty()) {
    std::fprintf(stderr, "usage: qx_testhost bench <bundle> [--param id=value ...] [--runs N] [--seconds S]\n");
    return 2;
  }
  BenchResult r;
  std::string err;
  if (!benchBundle(bundle, params, runs, seconds, r, err)) {
    std::fprintf(stderr, "bench: %s\n", err.c_str());
    return 1;
  }
  std::printf("48000 Hz, %d in / %d out channels, 256-frame blocks, -12 dBFS white noise, median of %d runs of %g s\n",
              r.inChannels, r.outChannels, runs, seconds);
  std::printf("CPU: %.3f %% of one core (%.1f x real time)\n", r.percentOfCore, r.timesRealTime);
  return 0;
}

}  // namespace qx::testhost
