/*
 * Drives VST2 effects through the raw AEffect dispatcher and processReplacing to imitate demanding
 * hosts. Several checks run an audio thread through play while another thread changes the setup,
 * sets parameters or swaps chunks, and they coordinate through atomics. Other checks ask every
 * text into exact and guarded buffers, render buffer layouts through renderVst2Layout for
 * compare_shared_buffers, and compare an effect fed extreme samples with a twin fed zeros. Results
 * go to the Vst2Check callback as a pass flag and a message.
 */
#include "tools/testhost/hostile_vst2.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "tools/testhost/shared_buffers.h"

namespace qx::testhost {

// All dispatcher traffic goes through here; arguments left out take the header's defaults.
intptr_t call(AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

void sendNote(AEffect* e, bool on, int pitch, int velocity, int32_t offset) {
  VstMidiEvent midi{};
  midi.type = kVstMidiType;
  midi.byteSize = sizeof(VstMidiEvent);
  midi.deltaFrames = offset;
  // Status 0x90 is a note-on and 0x80 a note-off on the first MIDI channel; a note-off is sent
  // with velocity 0.
  midi.midiData[0] = static_cast<char>(on ? 0x90 : 0x80);
  midi.midiData[1] = static_cast<char>(pitch);
  midi.midiData[2] = static_cast<char>(on ? velocity : 0);
  VstEvents events{};
  events.numEvents = 1;
  // One event fits in the array VstEvents itself declares, so no extra room is needed here, unlike
  // in sendNotes.
  events.events[0] = reinterpret_cast<VstEvent*>(&midi);
  call(e, effProcessEvents, 0, 0, &events);
}

namespace {

struct Planar {
  std::vector<std::vector<float>> data;
  std::vector<float*> ptrs;
  // A negative channel count gives no channels, and the samples start zeroed.
  Planar(int channels, int frames) : data(static_cast<size_t>(std::max(channels, 0)), std::vector<float>(frames)) {
    for (auto& d : data) ptrs.push_back(d.data());
    // A side without channels still gets a non-null pointer array holding one null entry.
    if (ptrs.empty()) ptrs.push_back(nullptr);
  }
  bool finite() const {
    for (const auto& ch : data)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
    return true;
  }
};

// One host block of a 220 Hz tone (and a note for an instrument); true when the output is finite.
bool renderBlock(AEffect* e, Planar& in, Planar& out, int frames, int64_t& t, bool synth) {
  for (auto& ch : in.data)
    for (int i = 0; i < frames; ++i)
      ch[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(0.0288 * static_cast<double>(t + i)));
  t += frames;
  // t already counts this block, so a note goes out with every eighth block: with the 8th the
  // pitch is 36 + 8 = 44, with the 16th 52 and with the 24th 36.
  if (synth && t % (frames * 8) == 0) sendNote(e, true, 36 + static_cast<int>(t / frames) % 24);
  e->processReplacing(e, in.ptrs.data(), out.ptrs.data(), frames);
  return out.finite();
}

// The audio thread: host blocks of `frames` for as long as more(blocks played so far)
// answers true; `finite` turns false at the first output that is not.
void play(AEffect* e, int frames, std::atomic<bool>& finite, const std::function<bool(int)>& more) {
  const bool synth = (e->flags & effFlagsIsSynth) != 0;
  Planar in(e->numInputs, frames), out(e->numOutputs, frames);
  int64_t t = 0;
  // more is asked before each block with the number already played; finite is only ever lowered,
  // so one bad block marks the whole run.
  for (int k = 0; more(k); ++k)
    if (!renderBlock(e, in, out, frames, t, synth)) finite.store(false);
}

// A UI thread's round over the parameters: each set to value(index), read back, and its
// display text asked.
void setAndShowParameters(AEffect* e, const std::function<float(int32_t)>& value) {
  // The display text goes into 64 bytes, far more than the 8-byte limit vst2TextSizes checks, so
  // these rounds test threading, not sizes.
  char text[64];
  for (int32_t i = 0; i < e->numParams; ++i) {
    e->setParameter(e, i, value(i));
    e->getParameter(e, i);
    call(e, effGetParamDisplay, i, 0, text);
  }
}

// The chunk taken and a copy of it loaded back, as a host saves and restores a project:
// false when the effect refuses its own chunk.
bool chunkLoadsAgain(AEffect* e) {
  void* chunk = nullptr;
  const intptr_t size = call(e, effGetChunk, 0, 0, &chunk);
  // An effect without a chunk passes, since there is nothing to load.
  if (size <= 0 || chunk == nullptr) return true;
  // The copy is host memory, so effSetChunk never reads from the buffer the effect handed out; it
  // must answer 1 to pass.
  const std::vector<uint8_t> copy(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
  return call(e, effSetChunk, 0, size, const_cast<uint8_t*>(copy.data())) == 1;
}

// Text of `op` asked into a buffer of `size` bytes, checked as described in the header.
void checkText(AEffect* e, int32_t op, int32_t index, int32_t size, bool& fits) {
  auto exact = std::make_unique<char[]>(static_cast<size_t>(size));
  // After the 0x7F fill, any terminator found was written by the effect.
  std::memset(exact.get(), 0x7F, static_cast<size_t>(size));
  call(e, op, index, 0, exact.get());
  // First pass: a buffer of exactly size bytes must hold a terminator.
  fits = fits && std::memchr(exact.get(), 0, static_cast<size_t>(size)) != nullptr;
  std::vector<char> guarded(static_cast<size_t>(size) + 64, 0x7F);
  call(e, op, index, 0, guarded.data());
  // Second pass: the terminator must lie in the first size bytes and all 64 guard bytes must be
  // unchanged. Once fits is false it stays false, but both calls are still made.
  fits = fits && std::memchr(guarded.data(), 0, static_cast<size_t>(size)) != nullptr &&
         std::all_of(guarded.begin() + size, guarded.end(), [](char c) { return c == 0x7F; });
}

// The short name is made from the whole name: its characters stand there in the same
// order, but for a number at its end that may tell it from another name.
bool abbreviates(const std::string& name, const std::string& whole) {
  const auto keptInOrder = [&](size_t n) {
    size_t j = 0;
    for (char c : whole)
      if (j < n && c == name[j]) ++j;
    return j == n;
  };
  size_t head = name.size();
  while (head > 0 && name[head - 1] >= '0' && name[head - 1] <= '9') --head;
  return keptInOrder(name.size()) || keptInOrder(head);
}

}  // namespace

void vst2SetupChangesWhileProcessing(AEffect* e, const Vst2Check& check) {
  constexpr int kFrames = 256;
  constexpr int kChanges = 120;
  call(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  // 4096 is announced first; the audio thread's 256-frame blocks fit both sizes the loop
  // alternates between.
  call(e, effSetBlockSize, 0, 4096);
  call(e, effMainsChanged, 0, 1);

  std::atomic<int> blocks{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    play(e, kFrames, finite, [&](int played) {
      // played is the count before the block about to start, published so afterABlock sees
      // progress.
      blocks.store(played, std::memory_order_release);
      return !stop.load(std::memory_order_acquire);
    });
  });
  // Each change waits for a block of the audio thread, so the two always overlap.
  auto afterABlock = [&] {
    const int seen = blocks.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Two seconds bound the wait, so a stalled audio thread slows the check but cannot hang it.
    while (blocks.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  };
  bool answered = true;
  for (int k = 0; k < kChanges; ++k) {
    afterABlock();
    // Odd k sets 4096 frames and 48000 Hz, even k 256 and 44100, always while the effect is
    // resumed; answered needs every call to return 1.
    answered = call(e, effSetBlockSize, 0, k % 2 ? 4096 : 256) == 1 && answered;
    afterABlock();
    answered = call(e, effSetSampleRate, 0, 0, nullptr, k % 2 ? 48000.f : 44100.f) == 1 && answered;
    // A host that applies its changes at once: suspend and resume with what it set, while
    // the audio thread keeps calling (a block or more of it meets the suspended effect).
    if (k % 3 == 2) {
      // k = 2, 5, 8, … gives 40 suspend and resume pairs over the 120 changes.
      afterABlock();
      call(e, effMainsChanged, 0, 0);
      afterABlock();
      call(e, effMainsChanged, 0, 1);
    }
  }
  // One more block is awaited so the last change also meets the audio thread before it stops.
  afterABlock();
  stop.store(true, std::memory_order_release);
  audio.join();
  check(answered, "block sizes and rates set while the audio thread runs are accepted");
  check(finite.load(),
        "output stays finite while the setup changes, and the effect is suspended and resumed, under the audio thread");

  // The host's usual next step: suspend, resume with what it set last, play on.
  call(e, effMainsChanged, 0, 0);
  call(e, effMainsChanged, 0, 1);
  std::atomic<bool> after{true};
  // Sixteen more blocks on this thread, with no other thread calling in.
  play(e, kFrames, after, [](int played) { return played < 16; });
  call(e, effMainsChanged, 0, 0);
  check(after.load(), "after the next suspend and resume the output is finite");
}

namespace {

void sendNotes(AEffect* e, const std::vector<SharedBufferNote>& notes) {
  std::vector<VstMidiEvent> midi(notes.size());
  // VstEvents ends in an array of two; a longer list is the same record with more room.
  std::vector<char> room(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
  // The room exceeds what the pointers need by the two built-in entries; an empty list still gets
  // a valid record with numEvents 0.
  auto* events = reinterpret_cast<VstEvents*>(room.data());
  events->numEvents = static_cast<int32_t>(notes.size());
  for (size_t k = 0; k < notes.size(); ++k) {
    midi[k].type = kVstMidiType;
    midi[k].byteSize = sizeof(VstMidiEvent);
    midi[k].deltaFrames = notes[k].offset;
    midi[k].midiData[0] = static_cast<char>(0x90);
    midi[k].midiData[1] = static_cast<char>(notes[k].pitch);
    // Velocity 0..1 maps to 1..127, e.g. 0.5 gives 63; the floor of 1 keeps a note-on from reading
    // as a note-off, which velocity 0 means in MIDI.
    midi[k].midiData[2] = static_cast<char>(std::clamp(static_cast<int>(notes[k].velocity * 127.f), 1, 127));
    events->events[k] = reinterpret_cast<VstEvent*>(&midi[k]);
  }
  // midi lives until this returns, so the event pointers stay valid throughout the call.
  call(e, effProcessEvents, 0, 0, events);
}

// One render through a fresh effect with its pins pointed as `layout` says; one track per
// buffer. False when no effect could be opened.
bool renderVst2Layout(const std::function<AEffect*()>& open, const std::function<void(AEffect*)>& close,
                      const BufferLayout& layout, const std::vector<float>& values, const Tracks& input, int32_t frames,
                      int32_t blocks, Tracks& rendered) {
  // A fresh effect for each render means every layout starts from the same state.
  AEffect* e = open();
  if (!e) return false;
  const bool synth = (e->flags & effFlagsIsSynth) != 0;
  // Values go only to parameters the effect has; an empty list leaves its defaults.
  for (size_t i = 0; i < values.size() && static_cast<int32_t>(i) < e->numParams; ++i)
    e->setParameter(e, static_cast<int32_t>(i), values[i]);
  std::vector<std::vector<float>> store(static_cast<size_t>(layout.buffers),
                                        std::vector<float>(static_cast<size_t>(frames)));
  std::vector<float*> outs, ins;
  // Several pins may name the same buffer index, which is how a layout shares memory between pins.
  for (int32 b : layout.out) outs.push_back(store[static_cast<size_t>(b)].data());
  for (int32 b : layout.in) ins.push_back(store[static_cast<size_t>(b)].data());
  if (ins.empty()) ins.push_back(nullptr);
  rendered.assign(static_cast<size_t>(layout.buffers), {});
  uint32_t staleBits = 0x7FC1B2C3u;
  float stale;
  std::memcpy(&stale, &staleBits, sizeof stale);
  for (int32_t block = 0; block < blocks; ++block) {
    // Every buffer is refilled with the same stale value before each block, so samples the effect
    // leaves unwritten show in rendered as that value.
    for (auto& buffer : store) std::fill(buffer.begin(), buffer.end(), stale);
    // Inputs are copied in after the fill, so a buffer shared by an input and an output pin starts
    // with input samples.
    for (size_t ch = 0; ch < layout.in.size() && ch < input.size(); ++ch)
      std::memcpy(ins[ch], input[ch].data() + static_cast<size_t>(block) * static_cast<size_t>(frames),
                  sizeof(float) * static_cast<size_t>(frames));
    if (synth) sendNotes(e, shared_buffer_notes(block, frames));
    e->processReplacing(e, ins.data(), outs.data(), frames);
    // Every buffer is kept, pinned or not, so rendered[b] ends with blocks * frames samples.
    for (size_t b = 0; b < store.size(); ++b) rendered[b].insert(rendered[b].end(), store[b].begin(), store[b].end());
  }
  close(e);
  return true;
}

}  // namespace

void vst2SharedBuffers(const std::function<AEffect*()>& open, const std::function<void(AEffect*)>& close,
                       int32_t frames, const Vst2Check& check) {
  int32_t outputs = 0, inputs = 0, params = 0;
  {
    // This first effect is opened only to learn its pin and parameter counts.
    AEffect* e = open();
    if (!e) {
      check(false, "an effect for each shared-buffer render");
      return;
    }
    outputs = e->numOutputs;
    inputs = e->numInputs;
    params = e->numParams;
    close(e);
  }
  SharedBufferComparison run;
  run.outputs = outputs;
  run.mainOutputs = std::min<int32_t>(outputs, 2);
  run.layouts = buffer_layouts(outputs, run.mainOutputs, inputs);
  // Blocks of the announced length, and blocks longer than announced (two and a half
  // times, so that the last piece of each is a short one), as hosts that overrun their
  // announcement send them.
  run.lengths = {frames, frames * 5 / 2 + 1};
  // With frames 512 the lengths are 512 and 1281 (512 * 5 / 2 + 1), both announced as 512.
  run.announced = frames;
  // At least 8 blocks, otherwise about 12288 samples: 512 frames give 24 blocks and 1281 give 9.
  const auto blocksOf = [](int32_t length) { return std::max<int32_t>(8, 12288 / std::max<int32_t>(length, 1)); };
  // The input covers the longer render: max(512 * 24, 1281 * 9) = 12288 samples per input.
  run.input =
      shared_buffer_input(inputs, std::max(frames * blocksOf(frames), run.lengths[1] * blocksOf(run.lengths[1])), 97);
  std::vector<float> random(static_cast<size_t>(params));
  Rng rng(89);
  for (float& v : random) v = static_cast<float>(rng.uniform());
  // Set 0 renders with default parameters, set 1 with the random values; seeds 89 and 97 make both
  // repeatable.
  run.sets = 2;
  run.channelName = [](int32 c) { return "output " + std::to_string(c + 1); };
  // These callbacks capture this function's locals by reference, so they may be called only before
  // it returns.
  run.render = [&](const BufferLayout& layout, int set, const Tracks& x, int32 length, Tracks& rendered) {
    if (renderVst2Layout(open, close, layout, set == 0 ? std::vector<float>{} : random, x, length, blocksOf(length),
                         rendered))
      return true;
    // A render that could not open its effect reports a failure and returns false to the
    // comparison.
    check(false, "an effect for each shared-buffer render");
    return false;
  };
  run.report = [&](const std::string& setName, const BufferLayout& layout, const std::vector<std::string>& problems) {
    std::string what = "shared buffers, " + setName + ", " + layout.name +
                       ": every buffer holds the samples it holds with a buffer per pin";
    for (const std::string& p : problems) what += "\n       - " + p;
    check(problems.empty(), what);
  };
  compare_shared_buffers(run);
}

void vst2HostCallsWhileProcessing(AEffect* e, const Vst2Check& check) {
  constexpr int kFrames = 256;
  constexpr int kBlocks = 200;  // the audio thread plays at least this many blocks
  constexpr int kRounds = 16;   // and on until the UI thread made this many rounds of calls
  call(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  call(e, effSetBlockSize, 0, kFrames);
  call(e, effMainsChanged, 0, 1);

  std::atomic<int> rounds{0};
  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    play(e, kFrames, finite,
         [&](int played) { return played < kBlocks || rounds.load(std::memory_order_acquire) < kRounds; });
    done.store(true, std::memory_order_release);
  });
  bool reloaded = true;
  int round = 0;
  while (!done.load(std::memory_order_acquire)) {
    // Values step by tenths: in round 1, parameter 0 gets 7 / 10 = 0.7 and parameter 1 gets 8 / 10
    // = 0.8.
    setAndShowParameters(e, [round](int32_t i) { return static_cast<float>((round * 7 + i) % 11) / 10.f; });
    call(e, effEditIdle);
    call(e, effIdle);
    reloaded = chunkLoadsAgain(e) && reloaded;
    call(e, effGetTailSize);
    // Programs rotate only when there is more than one; bypass is on in every third round.
    if (e->numPrograms > 1) call(e, effSetProgram, 0, round % e->numPrograms);
    call(e, effSetBypass, 0, round % 3 == 2 ? 1 : 0);
    rounds.store(++round, std::memory_order_release);
  }
  audio.join();
  // Bypass is cleared before the final suspend, so the effect is left unbypassed.
  call(e, effSetBypass, 0, 0);
  call(e, effMainsChanged, 0, 0);
  check(finite.load(), "output stays finite while the UI thread sets parameters, reads texts and swaps chunks");
  check(reloaded, "every chunk the effect gave while playing loads again");
}

void vst2TwoDispatcherThreads(AEffect* e, const Vst2Check& check) {
  constexpr int kFrames = 256;
  constexpr int kSwitches = 40;  // suspends and resumes of the setup thread
  call(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  call(e, effSetBlockSize, 0, kFrames);
  call(e, effMainsChanged, 0, 1);

  std::atomic<int> arrived{0};
  std::atomic<bool> setupDone{false}, stop{false}, finite{true};
  // A barrier for three: each thread spins until audio, setup and this thread have all arrived, so
  // the three start calling together.
  const auto meet = [&arrived] {
    arrived.fetch_add(1, std::memory_order_acq_rel);
    while (arrived.load(std::memory_order_acquire) < 3) std::this_thread::yield();
  };
  std::thread audio([&] {
    meet();
    play(e, kFrames, finite, [&](int) { return !stop.load(std::memory_order_acquire); });
  });
  // A host applying a new rate or block size: suspend, set, resume.
  std::thread setup([&] {
    meet();
    for (int k = 0; k < kSwitches; ++k) {
      call(e, effMainsChanged, 0, 0);
      call(e, effSetSampleRate, 0, 0, nullptr, k % 2 ? 48000.f : 44100.f);
      // 64 frames on k = 0, 3, 6, …, otherwise 256, while the audio thread keeps playing 256-frame
      // blocks.
      call(e, effSetBlockSize, 0, k % 3 == 0 ? 64 : kFrames);
      call(e, effMainsChanged, 0, 1);
      std::this_thread::yield();
    }
    setupDone.store(true, std::memory_order_release);
  });
  bool reloaded = true;
  meet();
  // Rounds run until the setup thread finishes its 40 switches, however many that takes.
  for (int round = 0; !setupDone.load(std::memory_order_acquire); ++round) {
    setAndShowParameters(e, [round](int32_t i) { return static_cast<float>((round * 5 + i) % 9) / 8.f; });
    reloaded = chunkLoadsAgain(e) && reloaded;
  }
  // Setup is joined before audio is stopped, so every switch happened while audio played.
  setup.join();
  stop.store(true, std::memory_order_release);
  audio.join();
  call(e, effMainsChanged, 0, 0);
  check(finite.load(),
        "output stays finite while one dispatcher thread suspends and resumes and another takes and loads chunks");
  check(reloaded, "every chunk taken while another thread suspends and resumes loads again");
}

void vst2TextSizes(AEffect* e, const Vst2Check& check) {
  bool names = true, labels = true, displays = true, properties = true, whole = true;
  const float values[] = {0.f, 0.37f, 1.f};
  for (int32_t i = 0; i < e->numParams; ++i) {
    checkText(e, effGetParamName, i, kVstMaxParamStrLen, names);
    checkText(e, effGetParamLabel, i, kVstMaxParamStrLen, labels);
    // The value is saved and restored, so the display checks at 0, 0.37 and 1 leave the parameter
    // as found.
    const float before = e->getParameter(e, i);
    for (float v : values) {
      e->setParameter(e, i, v);
      checkText(e, effGetParamDisplay, i, kVstMaxParamStrLen, displays);
    }
    e->setParameter(e, i, before);
    // The whole name: a record of the ABI's size inside a guarded buffer.
    std::vector<char> guarded(sizeof(VstParameterProperties) + 64, 0x7F);
    // The record sits at the start of a buffer with 64 guard bytes; passing needs answer 1,
    // untouched guard bytes and terminated label and shortLabel.
    auto* props = reinterpret_cast<VstParameterProperties*>(guarded.data());
    const intptr_t answer = call(e, effGetParameterProperties, i, 0, props);
    properties = properties && answer == 1 &&
                 std::all_of(guarded.begin() + sizeof(VstParameterProperties), guarded.end(),
                             [](char c) { return c == 0x7F; }) &&
                 std::memchr(props->label, 0, sizeof(props->label)) != nullptr &&
                 std::memchr(props->shortLabel, 0, sizeof(props->shortLabel)) != nullptr;
    if (answer == 1) {
      char name[kVstMaxParamStrLen]{};
      call(e, effGetParamName, i, 0, name);
      // The last byte is forced to 0 so abbreviates reads a terminated string even if the effect
      // filled all 8 bytes.
      name[kVstMaxParamStrLen - 1] = 0;
      // An empty whole name fails; otherwise the short name must abbreviate label as abbreviates
      // defines.
      whole = whole && props->label[0] != 0 && abbreviates(name, props->label);
    }
  }
  check(names, "parameter names fit 8-byte buffers (kVstMaxParamStrLen)");
  check(labels, "parameter labels fit 8-byte buffers");
  check(displays, "parameter display texts fit 8-byte buffers at 0, 0.37 and 1");
  check(properties, "effGetParameterProperties fills its record and no more");
  check(whole, "effGetParameterProperties gives the whole name, whose characters effGetParamName keeps in order");

  bool programs = true;
  for (int32_t p = 0; p < e->numPrograms; ++p) checkText(e, effGetProgramNameIndexed, p, kVstMaxProgNameLen, programs);
  checkText(e, effGetProgramName, 0, kVstMaxProgNameLen, programs);
  check(programs, "program names fit 24-byte buffers");
  bool others = true;
  checkText(e, effGetEffectName, 0, kVstMaxEffectNameLen, others);
  checkText(e, effGetVendorString, 0, kVstMaxVendorStrLen, others);
  checkText(e, effGetProductString, 0, kVstMaxProductStrLen, others);
  check(others, "effect name, vendor and product fit their buffers (32, 64, 64 bytes)");
}

void vst2HugeInput(AEffect* e, AEffect* twin, const Vst2Check& check) {
  // An effect without inputs has nothing to feed, and neither check is reported.
  if (e->numInputs <= 0) return;
  constexpr int kFrames = 512;
  constexpr int kBlocks = 40;
  for (AEffect* x : {e, twin}) {
    call(x, effSetSampleRate, 0, 0, nullptr, 44100.f);
    call(x, effSetBlockSize, 0, kFrames);
    call(x, effMainsChanged, 0, 1);
  }
  const float kMax = std::numeric_limits<float>::max();
  struct Bad {
    int block, frame, channel;  // channel -1: every channel
    float value;
  };
  // Entries at blocks 4 to 12 hit separate buffers and those at 24 to 28 in-place ones; channel -1
  // puts the value on every input channel.
  const Bad bad[] = {{4, 0, 0, kMax},
                     {6, kFrames / 2, -1, std::numeric_limits<float>::quiet_NaN()},
                     {8, kFrames - 1, e->numInputs - 1, 65536.0f},
                     {10, 0, -1, -1e30f},
                     {12, kFrames / 2, 0, std::numeric_limits<float>::infinity()},
                     {24, 0, -1, -kMax},
                     {26, kFrames / 2, 0, -65536.0f},
                     {28, kFrames - 1, -1, 1048576.0f}};
  // In-place buffers have as many channels as the wider side, since they serve as both inputs and
  // outputs.
  const int channels = std::max(e->numInputs, e->numOutputs);
  Planar in(e->numInputs, kFrames), out(e->numOutputs, kFrames), io(channels, kFrames);
  Planar twinIn(twin->numInputs, kFrames), twinOut(twin->numOutputs, kFrames), twinIo(channels, kFrames);
  bool same = true, finite = true;
  for (int b = 0; b < kBlocks; ++b) {
    // Blocks 20 on: the host's input buffers are its output buffers.
    const bool inPlace = b >= 20;
    Planar& a = inPlace ? io : in;
    Planar& z = inPlace ? twinIo : twinIn;
    for (int c = 0; c < e->numInputs; ++c)
      for (int i = 0; i < kFrames; ++i) {
        // Both effects get the same sine on each input, phase-shifted by the channel index.
        const float v = static_cast<float>(0.3 * std::sin(0.0288 * static_cast<double>(b * kFrames + i) + c));
        a.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = v;
        z.data[static_cast<size_t>(c)][static_cast<size_t>(i)] = v;
      }
    for (const Bad& x : bad)
      if (x.block == b)
        for (int c = 0; c < e->numInputs; ++c)
          if (x.channel < 0 || x.channel == c) {
            a.data[static_cast<size_t>(c)][static_cast<size_t>(x.frame)] = x.value;
            // The twin gets 0 where this effect gets the bad value, so equal outputs mean the bad
            // sample acted as silence.
            z.data[static_cast<size_t>(c)][static_cast<size_t>(x.frame)] = 0.0f;
          }
    // In place, io is passed as both the input and the output array.
    e->processReplacing(e, a.ptrs.data(), inPlace ? io.ptrs.data() : out.ptrs.data(), kFrames);
    twin->processReplacing(twin, z.ptrs.data(), inPlace ? twinIo.ptrs.data() : twinOut.ptrs.data(), kFrames);
    const Planar& got = inPlace ? io : out;
    const Planar& want = inPlace ? twinIo : twinOut;
    finite = finite && got.finite();
    for (int c = 0; c < e->numOutputs; ++c)
      same = same && std::memcmp(got.data[static_cast<size_t>(c)].data(), want.data[static_cast<size_t>(c)].data(),
                                 sizeof(float) * kFrames) == 0;
  }
  for (AEffect* x : {e, twin}) call(x, effMainsChanged, 0, 0);
  check(finite, "input samples of NaN, infinity, FLT_MAX, 1e30, 2^20 and 2^16 give finite output");
  check(same,
        "input samples of NaN, infinity, FLT_MAX, 1e30, 2^20 and 2^16 give what 0 in their places gives, in "
        "separate and in-place buffers");
}

}  // namespace qx::testhost
