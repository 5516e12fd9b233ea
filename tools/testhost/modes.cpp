/*
 * Implements the render and bench modes. Render parses its options, reads the MIDI file and the
 * input audio, and makes the bundle's first audio class. It then starts a Session and feeds each
 * block with input samples, parameter changes, notes from a pattern or a MIDI file, and
 * controllers mapped to parameters, appending the chosen output channels. Finally it stops the
 * session and writes the WAV file and, optionally, the state. Bench runs the same class on a
 * thread of its own over pre-generated noise, measures that thread's CPU time per run, and reports
 * the median as a percentage of one core.
 */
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

// The decimal id must end exactly at '=', and the value must parse to the end of the string and
// lie in [0,1]. The negated test also rejects NaN. Example: "3=0.5" is accepted; "3=1.5" and
// "3x=0.5" are rejected.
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

// The time must end exactly at the colon and must not be negative. Example: "1.5:3=0.25" changes
// parameter 3 to 0.25 at 1.5 s.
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

// Returns the first audio module class in the module's order, or null when there is none.
const ClassRecord* firstAudioClass(Module& m) {
  for (auto& c : m.classes())
    if (c.isAudioModule()) return &c;
  return nullptr;
}

// Measures CPU time of the calling thread only, so waiting and other threads' work are not
// counted.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A short arpeggio for instruments: one note every quarter second, each held for a fifth.
void patternEvents(Session& s, int64_t start, int32 frames) {
  // At 48000 Hz the period is 12000 frames and the hold 9600, so note k starts at frame 12000k and
  // ends at 12000k + 9600. The guard below prevents a modulo by zero at rates under 4 Hz.
  const int64_t period = static_cast<int64_t>(s.sampleRate / 4);
  const int64_t hold = static_cast<int64_t>(s.sampleRate / 5);
  static const int16 pitches[] = {60, 64, 67, 72, 67, 64};
  if (period <= 0) return;
  for (int32 i = 0; i < frames; ++i) {
    const int64_t t = start + i;
    const int64_t k = t / period;
    const int16 pitch = pitches[k % 6];
    // The test uses the absolute frame t, so the pattern is the same whatever the block size.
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
    // The frame is rounded from seconds times rate. The offset below is clamped to 0 so a message
    // before start still lands in this block.
    const auto at = static_cast<int64_t>(std::llround(m.seconds * s.sampleRate));
    if (at >= start + frames) break;
    ++next;
    const int32 offset = static_cast<int32>(std::max<int64_t>(0, at - start));
    const int16 channel = m.status & 0x0F;
    const uint8_t kind = m.status & 0xF0;
    // A note-on with velocity 0 is sent as a note-off.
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

//------------------------------------------------------------------------
// The render mode's steps, in the order they run.

struct RenderOptions {
  std::vector<std::string> pos;  // the bundle, the input ('-': silence), the output
  double rate = 0;
  int block = 512;
  bool notes = false;
  bool pcm16 = false;
  bool allBuses = false;
  // -1 means not given; readRenderInput derives the length.
  double seconds = -1;
  std::string midiPath;
  std::string statePath;
  ParamList params;
  std::vector<TimedParam> timed;
};

// 0 when the arguments make a render; else the mode's exit code, the reason printed.
int parseRenderOptions(int argc, char** argv, RenderOptions& o) {
  // A word that matches no option, or an option that lacks its value, becomes a positional
  // argument. For example, a trailing "--rate" counts as a positional and fails the count check.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--param-at" && i + 1 < argc) {
      if (!parseTimedParam(argv[++i], o.timed)) {
        std::fprintf(stderr, "render: --param-at wants seconds:id=value with value in [0,1], got %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--state" && i + 1 < argc)
      o.statePath = argv[++i];
    else if (a == "--all-buses")
      o.allBuses = true;
    else if (a == "--rate" && i + 1 < argc)
      o.rate = std::atof(argv[++i]);
    else if (a == "--block" && i + 1 < argc)
      o.block = std::atoi(argv[++i]);
    else if (a == "--param" && i + 1 < argc) {
      if (!parseParam(argv[++i], o.params)) {
        std::fprintf(stderr, "render: --param wants id=value with value in [0,1], got %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--notes")
      o.notes = true;
    else if (a == "--seconds" && i + 1 < argc)
      o.seconds = std::atof(argv[++i]);
    else if (a == "--midi" && i + 1 < argc)
      o.midiPath = argv[++i];
    else if (a == "--pcm16")
      o.pcm16 = true;
    else
      o.pos.push_back(a);
  }
  // Exactly three positionals are required, and the block size must be between 1 and 65536.
  if (o.pos.size() != 3 || o.block < 1 || o.block > 65536) {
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
  return 0;
}

// The MIDI file's messages and the input: the file, or silence as long as asked (by default
// the MIDI file and two seconds of release). The rate, unless asked, is the input's.
bool readRenderInput(RenderOptions& o, WavData& input, std::vector<MidiMessage>& midi) {
  std::string err;
  if (!o.midiPath.empty() && !readMidiFile(o.midiPath, midi, err)) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return false;
  }
  // By default the length is the last MIDI message plus two seconds, or 0 without MIDI. The length
  // only sizes the silence; a file input keeps its own length.
  if (o.seconds < 0) o.seconds = midi.empty() ? 0 : midi.back().seconds + 2.0;
  if (o.pos[1] == "-") {
    input.sampleRate = o.rate > 0 ? o.rate : 48000;
    const auto frames = static_cast<size_t>(std::max(0.0, o.seconds) * input.sampleRate);
    input.channels.assign(2, std::vector<float>(frames, 0.f));
  } else if (!readWav(o.pos[1], input, err)) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return false;
  }
  // A file input with --rate is processed at that rate, with its samples unchanged.
  if (o.rate <= 0) o.rate = input.sampleRate;
  return true;
}

// The bundle's first audio class, made (the module outlives the instance).
struct RenderPlugin {
  // Declared before inst, so it is destroyed after inst.
  std::unique_ptr<Module> module;
  std::unique_ptr<Instance> inst;
};

bool loadRenderPlugin(const std::string& bundle, RenderPlugin& p) {
  std::string err;
  p.module = Module::load(bundle, err);
  if (!p.module) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return false;
  }
  const ClassRecord* cls = firstAudioClass(*p.module);
  if (!cls) {
    std::fprintf(stderr, "render: no audio module class\n");
    return false;
  }
  p.inst = Instance::create(*p.module, *cls, err);
  if (!p.inst) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return false;
  }
  return true;
}

IPtr<IMidiMapping> midiMapping(IEditController* controller) {
  void* p = nullptr;
  // owned adopts the reference that queryInterface added, so no extra reference is kept.
  if (controller->queryInterface(IMidiMapping::iid, &p) == kResultOk && p) return owned(static_cast<IMidiMapping*>(p));
  return nullptr;
}

// (bus, channel) of each written channel: the first output bus's, or every bus's in turn.
std::vector<std::pair<int32, int32>> writtenChannels(Session& s, bool allBuses) {
  std::vector<std::pair<int32, int32>> written;
  // std::min with 1 selects bus 0 only, or nothing when the plug-in has no output bus.
  for (int32 b = 0; b < (allBuses ? s.out.busCount() : std::min<int32>(1, s.out.busCount())); ++b)
    for (int32 c = 0; c < s.out.channels(b); ++c) written.push_back({b, c});
  return written;
}

// The input through the plug-in block by block, with the values, notes and MIDI messages
// each block holds; the written channels appended to output. False when process fails
// (reported).
bool renderBlocks(Session& s, Instance& inst, const RenderOptions& o, const WavData& input,
                  const std::vector<MidiMessage>& midi, IMidiMapping* mapping,
                  const std::vector<std::pair<int32, int32>>& written, WavData& output) {
  const double rate = o.rate;
  const int block = o.block;
  size_t nextMidi = 0;
  output.sampleRate = rate;
  output.channels.assign(written.size(), {});
  const int64_t frames = input.frames();
  // The last block may be short. Example: 1000 frames in blocks of 512 give blocks of 512 and 488.
  for (int64_t done = 0; done < frames; done += block) {
    const int32 n = static_cast<int32>(std::min<int64_t>(block, frames - done));
    s.clearLists();
    // The --param values are also sent as changes at offset 0 of the first block, besides being
    // set on the controller in runRenderMode.
    if (done == 0)
      for (auto& [id, v] : o.params) s.inParams.add(id, 0, v);
    for (const TimedParam& t : o.timed) {
      // A timed change applies at offset 0 of the block that holds its frame. Example: 1.0 s at
      // 48000 Hz with blocks of 512 is frame 48000, which falls in the block starting at 47616.
      const auto at = static_cast<int64_t>(t.seconds * rate);
      if (at < done || at >= done + n) continue;
      inst.controller()->setParamNormalized(t.id, t.value);
      s.inParams.add(t.id, 0, t.value);
    }
    if (s.in.busCount() > 0)
      for (int32 c = 0; c < s.in.channels(0); ++c) {
        // Input channels wrap over the bus's channels, so a mono file feeds every channel. Only
        // input bus 0 is filled.
        const auto& src = input.channels[static_cast<size_t>(c) % input.channels.size()];
        std::copy(src.begin() + done, src.begin() + done + n, s.in.channel32(0, c));
      }
    // The pattern is sent only when the plug-in has an event input.
    if (o.notes && !s.layout.eventIn.empty()) patternEvents(s, done, n);
    // nextMidi persists across blocks, so each message is sent once and in order.
    if (!midi.empty()) midiEvents(s, midi, nextMidi, done, n, mapping);
    if (s.process(n, false) != kResultOk) {
      std::fprintf(stderr, "render: process failed at frame %lld\n", (long long)done);
      return false;
    }
    for (size_t c = 0; c < written.size(); ++c) {
      const auto [bus, ch] = written[c];
      output.channels[c].insert(output.channels[c].end(), s.out.channel32(bus, ch), s.out.channel32(bus, ch) + n);
    }
  }
  return true;
}

// The output file, and the processor's state when asked. False when either cannot be
// written (reported).
bool writeRenderResults(const RenderOptions& o, const WavData& output, Instance& inst) {
  std::string err;
  if (!writeWav(o.pos[2], output, o.pcm16 ? WavFormat::Pcm16 : WavFormat::Float32, err)) {
    std::fprintf(stderr, "render: %s\n", err.c_str());
    return false;
  }
  if (o.statePath.empty()) return true;
  std::vector<uint8_t> state;
  // The file is opened only when the state was obtained. One message covers a failure to get the
  // state, to open the file or to write it fully.
  FILE* f = getComponentState(inst.component(), state) ? std::fopen(o.statePath.c_str(), "wb") : nullptr;
  const bool ok = f && std::fwrite(state.data(), 1, state.size(), f) == state.size();
  if (!ok) std::fprintf(stderr, "render: cannot write the state to %s\n", o.statePath.c_str());
  if (f) std::fclose(f);
  return ok;
}

}  // namespace

int runRenderMode(int argc, char** argv) {
  RenderOptions o;
  if (const int rc = parseRenderOptions(argc, argv, o)) return rc;
  WavData input;
  std::vector<MidiMessage> midi;
  if (!readRenderInput(o, input, midi)) return 1;
  RenderPlugin plugin;
  if (!loadRenderPlugin(o.pos[0], plugin)) return 1;
  Instance& inst = *plugin.inst;
  Session s(inst);
  if (s.start(o.rate, o.block) != kResultOk) {
    std::fprintf(stderr, "render: the plug-in refused %g Hz / %d frames\n", o.rate, o.block);
    return 1;
  }
  for (auto& [id, v] : o.params) inst.controller()->setParamNormalized(id, v);
  const IPtr<IMidiMapping> mapping = midiMapping(inst.controller());
  const auto written = writtenChannels(s, o.allBuses);
  if (written.empty()) {
    std::fprintf(stderr, "render: the plug-in has no audio output\n");
    return 1;
  }
  WavData output;
  const bool rendered = renderBlocks(s, inst, o, input, midi, mapping.get(), written, output);
  // The session stops even when rendering failed; the && then skips writing any file.
  s.stop();
  return rendered && writeRenderResults(o, output, inst) ? 0 : 1;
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
  // -12 dBFS is an amplitude of about 0.251.
  const float amp = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
  bool ok = true;
  std::vector<double> shares;
  // The whole session lives on this thread so threadSeconds counts only processing. ok, error and
  // shares are written there and read only after join.
  std::thread t([&] {
    Session s(*inst);
    // Stereo main buses where the plug-in accepts them.
    SpeakerArrangement st = SpeakerArr::kStereo;
    const BusLayout l = scanBuses(inst->component());
    // Asks for stereo on the main buses; the result is not checked, and the channel counts are
    // read from the session afterwards.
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
    // At least one block per run. Example: 5 s at 48000 Hz gives 937 blocks of 256.
    const int64_t blocksPerRun = std::max<int64_t>(1, static_cast<int64_t>(secondsPerRun * rate / block));
    int64_t pos = 0;
    auto runBlocks = [&](int64_t count, bool first) {
      for (int64_t k = 0; k < count; ++k) {
        s.clearLists();
        if (first && k == 0)
          for (auto& [id, v] : params) s.inParams.add(id, 0, v);
        for (size_t c = 0; c < noise.size(); ++c)
          std::memcpy(s.in.channel32(0, static_cast<int32>(c)), noise[c].data() + pos, sizeof(float) * block);
        // Instruments get only note-ons, one every 64 blocks, on pitches 48 to 71.
        if (!s.layout.eventIn.empty() && k % 64 == 0) {
          auto e = makeNoteOn(0, 0, static_cast<int16>(48 + (k / 64) % 24), 0.8f, -1);
          s.inEvents.addEvent(e);
        }
        s.process(block, false);
        pos += block;
        // pos wraps so a block never reads past the second of noise. After 187 blocks pos is
        // 47872; adding 256 exceeds 48000, so pos returns to 0.
        if (pos + block > static_cast<int64_t>(rate)) pos = 0;
      }
    };
    // The first block of the warm-up carries the --param changes.
    runBlocks(static_cast<int64_t>(rate / block), true);  // one second of warm-up
    for (int r = 0; r < runs; ++r) {
      const double t0 = threadSeconds();
      runBlocks(blocksPerRun, false);
      const double used = threadSeconds() - t0;
      // Example: 0.5 s of CPU for 937 * 256 / 48000 ≈ 4.997 s of audio gives about 10 %, which is
      // 10 times real time.
      shares.push_back(used / (blocksPerRun * block / rate) * 100.0);
    }
    s.stop();
  });
  t.join();
  if (!ok) return false;
  out.runs = shares;
  std::sort(shares.begin(), shares.end());
  // The median; with an even count, the upper of the two middle values.
  out.percentOfCore = shares[shares.size() / 2];
  // A share of 0 reports 0 times real time instead of dividing by zero.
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
