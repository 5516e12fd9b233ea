// The conformance check of buffers a host shares (shared_buffers.h), through VST3.
#include <algorithm>
#include <cstring>

#include "tools/testhost/audio_checks.h"
#include "tools/testhost/shared_buffers.h"

namespace qx::testhost {

namespace {

using ValueList = std::vector<std::pair<ParamID, ParamValue>>;

// Every render covers kBlock * kBlocks = 12288 samples of input.
constexpr int32 kBlock = 512;  // the largest block announced
constexpr int32 kBlocks = 24;
// Blocks longer than announced, as hosts that overrun their announcement send them: the
// same samples in blocks of this length (12 of them).
constexpr int32 kLongBlock = 1000;

// A NaN no computation gives: what an output buffer holds before each block.
float stale() {
  // memcpy sets the exact bits. usable and compare_layout compare samples bitwise, so this exact
  // NaN marks a sample left unwritten.
  const uint32_t bits = 0x7FC1B2C3u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Renders through a fresh instance, set up for blocks of kBlock, in blocks of `frames`
// with its channels pointed as `layout` says; `rendered` gets one track per buffer.
bool renderLayout(Check& c, const CheckTarget& t, const BufferLayout& layout, const ValueList& values,
                  const Tracks& input, int32 frames, Tracks& rendered) {
  // A fresh instance for each render keeps the state of one render from carrying into the next.
  auto in = t.make(c);
  if (!in) return false;
  Session s(*in);
  // The session always announces kBlock, even when frames is kLongBlock.
  if (!c.expect(s.start(44100, kBlock) == kResultOk, layout.name + ": start failed")) return false;
  if (!values.empty()) applyValues(s, values, false);
  const bool instrument = t.isInstrument(s.layout);

  // There is one store vector per buffer, so channels that share a buffer get the same pointer.
  std::vector<std::vector<float>> store(static_cast<size_t>(layout.buffers), std::vector<float>(frames));
  std::vector<float*> outPtrs, inPtrs;
  for (int32 b : layout.out) outPtrs.push_back(store[static_cast<size_t>(b)].data());
  for (int32 b : layout.in) inPtrs.push_back(store[static_cast<size_t>(b)].data());
  std::vector<AudioBusBuffers> outBuses(static_cast<size_t>(s.out.busCount())),
      inBuses(static_cast<size_t>(s.in.busCount()));
  size_t k = 0;
  // Bus b's channel pointers are a slice of the flat pointer list, starting at the sum of the
  // earlier buses' channel counts: buses of 2 and 4 channels take outPtrs[0..1] and outPtrs[2..5].
  for (int32 b = 0; b < s.out.busCount(); ++b) {
    outBuses[static_cast<size_t>(b)].numChannels = s.out.channels(b);
    outBuses[static_cast<size_t>(b)].channelBuffers32 = outPtrs.data() + k;
    k += static_cast<size_t>(s.out.channels(b));
  }
  k = 0;
  for (int32 b = 0; b < s.in.busCount(); ++b) {
    inBuses[static_cast<size_t>(b)].numChannels = s.in.channels(b);
    inBuses[static_cast<size_t>(b)].channelBuffers32 = inPtrs.data() + k;
    k += static_cast<size_t>(s.in.channels(b));
  }
  // The layout's buffers replace the session's own for the block loop.
  s.data.outputs = outBuses.empty() ? nullptr : outBuses.data();
  s.data.inputs = inBuses.empty() ? nullptr : inBuses.data();

  rendered.assign(static_cast<size_t>(layout.buffers), {});
  bool ok = true;
  // For kLongBlock this is 12288 / 1000 = 12 blocks, 12000 samples, and input past that is never
  // used.
  const int32 blocks = kBlock * kBlocks / frames;
  onAudioThread([&] {
    for (int32 block = 0; block < blocks; ++block) {
      s.clearLists();
      // Every buffer, inputs included, is refilled with the marker before the input is copied in,
      // so output samples the plug-in skips stay the marker.
      for (auto& buffer : store) std::fill(buffer.begin(), buffer.end(), stale());
      // Copies in channel order, so where inputs share a buffer the last channel's samples remain,
      // which layout_inputs reproduces for the reference.
      for (size_t ch = 0; ch < layout.in.size() && ch < input.size(); ++ch)
        std::memcpy(inPtrs[ch], input[ch].data() + static_cast<size_t>(block) * static_cast<size_t>(frames),
                    sizeof(float) * static_cast<size_t>(frames));
      // Flags the plug-in set in the previous block are cleared so no bus claims silence.
      for (auto& bus : outBuses) bus.silenceFlags = 0;
      for (auto& bus : inBuses) bus.silenceFlags = 0;
      if (instrument)
        for (const SharedBufferNote& n : shared_buffer_notes(block, frames)) {
          Event e = makeNoteOn(n.offset, 0, n.pitch, n.velocity, -1);
          s.inEvents.addEvent(e);
        }
      s.data.numSamples = frames;
      // A failing call is recorded, but the remaining blocks still run.
      if (in->processor()->process(s.data) != kResultOk) ok = false;
      // Each buffer's content is appended after every block, so rendered ends with one track per
      // buffer, frames times blocks long.
      for (int32 b = 0; b < layout.buffers; ++b)
        rendered[static_cast<size_t>(b)].insert(rendered[static_cast<size_t>(b)].end(),
                                                store[static_cast<size_t>(b)].begin(),
                                                store[static_cast<size_t>(b)].end());
    }
  });
  // Back to the session's own buffers before it stops.
  s.data.outputs = s.out.buses();
  s.data.inputs = s.in.buses();
  s.stop();
  return c.expect(ok, layout.name + ": process failed");
}

}  // namespace

// Bus counts and random values come from a throwaway instance in this scope, released before any
// render; the two seed offsets keep these draws apart from the input's.
void sharedBuffers(Check& c, const CheckTarget& t) {
  BusLayout bl;
  ValueList random;
  {
    auto in = t.make(c);
    if (!in) return;
    bl = scanBuses(in->component());
    Rng rng(t.opt.seed + 89);
    random = randomValues(parameters(in->controller()), rng, false);
  }
  if (bl.audioOut.empty()) return c.skip("no audio output");
  int32 outputs = 0, inputs = 0;
  // Negative channel counts count as zero, here and in channelName, so flat channel numbers agree
  // with the layouts built from these totals.
  for (auto& b : bl.audioOut) outputs += std::max(b.channelCount, 0);
  for (auto& b : bl.audioIn) inputs += std::max(b.channelCount, 0);
  const int32 mainOutputs = std::max(bl.audioOut[0].channelCount, 0);
  // Maps a flat output channel number to its bus: with buses of 2 and 4 channels, 3 becomes output
  // bus 1 channel 1, and numbers past the last bus get a generic name.
  const auto channelName = [&bl](int32 flat) {
    for (size_t b = 0; b < bl.audioOut.size(); ++b) {
      const int32 n = std::max(bl.audioOut[b].channelCount, 0);
      if (flat < n) return fmt("output bus %d channel %d", static_cast<int>(b), flat);
      flat -= n;
    }
    return std::string("an output channel");
  };
  SharedBufferComparison run;
  run.layouts = buffer_layouts(outputs, mainOutputs, inputs);
  run.input = shared_buffer_input(inputs, kBlock * kBlocks, t.opt.seed + 97);
  run.outputs = outputs;
  run.mainOutputs = mainOutputs;
  run.lengths = {kBlock, kLongBlock};
  run.announced = kBlock;
  // Without random parameter values only the default set is rendered.
  run.sets = random.empty() ? 1 : 2;
  run.channelName = channelName;
  int renders = 0;
  run.render = [&](const BufferLayout& layout, int set, const Tracks& input, int32 frames, Tracks& rendered) {
    if (!renderLayout(c, t, layout, set == 0 ? ValueList{} : random, input, frames, rendered)) return false;
    ++renders;
    return true;
  };
  // A reference that holds what the buffers held before each block shows no render at all.
  run.usable = [&](const std::string& setName, const Tracks& reference) {
    const float unwritten = stale();
    bool rendered = false;
    for (int32 ch = 0; ch < mainOutputs; ++ch)
      for (float x : reference[static_cast<size_t>(ch)])
        rendered = rendered || std::memcmp(&x, &unwritten, sizeof x) != 0;
    return c.expect(rendered, setName + ": the main output is not written with a buffer per channel");
  };
  run.report = [&](const std::string& setName, const BufferLayout&, const std::vector<std::string>& problems) {
    // Each problem becomes its own failure, prefixed with the set name.
    for (const std::string& p : problems) c.fail(setName + ", " + p);
  };
  compare_shared_buffers(run);
  std::string names;
  for (size_t k = 1; k < run.layouts.size(); ++k) names += (names.empty() ? "" : "; ") + run.layouts[k].name;
  // The second sample count is 12288 rounded down to whole long blocks, which is 12000.
  c.note(
      fmt("%d renders, of %d samples in blocks of %d and of %d in blocks of %d after announcing %d; layouts compared "
          "with a buffer per channel: %s",
          renders, kBlock * kBlocks, kBlock, kBlock * kBlocks / kLongBlock * kLongBlock, kLongBlock, kBlock,
          names.c_str()));
}

}  // namespace qx::testhost
