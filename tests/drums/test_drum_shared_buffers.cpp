// Output buffers a host shares: Main comes out bit for bit the same whatever buffers the
// host points the outputs at, and a shared buffer ends with the output written last into
// it (the buses in order, then Main). Long blocks are rendered in pieces that change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugins/drums/drum_processor.h"
#include "tests/drums/drum_test_util.h"
#include "tests/support/process_data.h"
#include "tests/support/samples.h"
#include "tools/testhost/hostdata.h"

using namespace qx::test;

namespace {

constexpr int kChannels = 2 * kDrumBusCount;
constexpr int kNone = -1;

// Which buffer each of the sixteen channels uses (kNone: no pointer).
using ChannelMap = std::array<int, kChannels>;

struct LayoutCase {
  const char* name;
  ChannelMap map;
};

ChannelMap separate() {
  ChannelMap m{};
  for (int c = 0; c < kChannels; ++c) m[c] = c;
  return m;
}

// The same channels as `m` passes, each in a buffer of its own.
ChannelMap separate_like(const ChannelMap& m) {
  ChannelMap r{};
  for (int c = 0; c < kChannels; ++c) r[c] = m[c] == kNone ? kNone : c;
  return r;
}

// Channels from `first` on (output numbers, 1 to 16) in buffer `to`.
ChannelMap shared_from(int first, int to) {
  ChannelMap m = separate();
  for (int c = first - 1; c < kChannels; ++c) m[c] = to;
  return m;
}

ChannelMap mono_buses(bool rightOnly, bool oneBuffer) {
  ChannelMap m = separate();
  for (int b = kDrumBusKick; b < kDrumBusCount; ++b) {
    const int kept = rightOnly ? 2 * b + 1 : 2 * b;
    m[2 * b] = m[2 * b + 1] = kNone;
    m[kept] = oneBuffer ? 2 : kept;
  }
  return m;
}

const std::vector<LayoutCase>& layouts() {
  static const std::vector<LayoutCase> cases = [] {
    std::vector<LayoutCase> v;
    v.push_back({"every channel its own buffer", separate()});
    ChannelMap pairs = separate();
    for (int b = kDrumBusKick; b < kDrumBusCount; ++b) pairs[2 * b + 1] = 2 * b;
    v.push_back({"each bus's two channels in one buffer", pairs});
    v.push_back({"outputs 3 to 16 in one buffer", shared_from(3, 2)});
    v.push_back({"outputs 2 to 16 in one buffer", shared_from(2, 1)});
    v.push_back({"every output in one buffer", shared_from(1, 0)});
    ChannelMap kick = separate();
    kick[2] = 0, kick[3] = 1;
    v.push_back({"Kick on Main's buffers", kick});
    ChannelMap crossed = separate();
    crossed[4] = 1, crossed[5] = 0;
    v.push_back({"Snare crossed onto Main's buffers", crossed});
    ChannelMap onMain = separate();
    for (int b = kDrumBusKick; b < kDrumBusCount; ++b) onMain[2 * b] = 0, onMain[2 * b + 1] = 1;
    v.push_back({"buses 2 to 8 on Main's buffers", onMain});
    ChannelMap mainMono = separate();
    mainMono[1] = 0;
    v.push_back({"Main's two channels in one buffer", mainMono});
    v.push_back({"mono buses", mono_buses(false, false)});
    v.push_back({"mono buses in one buffer", mono_buses(false, true)});
    v.push_back({"mono buses as right channels in one buffer", mono_buses(true, true)});
    ChannelMap mono = mono_buses(false, false);
    mono[2] = 0;
    v.push_back({"mono buses, Kick on Main's left", mono});
    ChannelMap few = separate();
    for (int c = 2 * kDrumBusToms; c < kChannels; ++c) few[c] = kNone;
    few[4] = 2, few[5] = 3;
    v.push_back({"Main, Kick and Snare, Snare on Kick's buffers", few});
    ChannelMap noMain = shared_from(3, 2);
    noMain[0] = noMain[1] = kNone;
    v.push_back({"no Main, the buses in one buffer", noMain});
    ChannelMap monoMain = separate();
    monoMain[1] = kNone;
    monoMain[2] = 0, monoMain[7] = 0;
    v.push_back({"Main left only, Kick left and Toms right on it", monoMain});
    return v;
  }();
  return cases;
}

// The channel a shared buffer ends with: the engine copies the buses' channels in order
// and Main's last.
int written_last(const ChannelMap& m, int buffer) {
  int last = kNone;
  for (int c = 2; c < kChannels; ++c)
    if (m[c] == buffer) last = c;
  for (int c = 0; c < 2; ++c)
    if (m[c] == buffer) last = c;
  return last;
}

// A host block of an instrument's test: its length and the notes sent with it (pitch,
// offset in frames, MIDI velocity 1 to 127), in the order they are sent. An offset may lie
// at or past the block's end, for tests of what an engine does with such a note.
struct NoteBlock {
  struct Note {
    int pitch, offset, velocity;
  };
  int32 frames;
  std::vector<Note> notes;
};

// Blocks of several sizes (longer and shorter than the engine's pieces) with hits in every
// group at offsets inside the block and beyond its end.
const std::vector<NoteBlock>& pattern() {
  static const std::vector<NoteBlock> blocks = {
      {700, {{36, 0, 127}, {38, 255, 100}, {41, 256, 90}, {49, 600, 127}}},
      {64, {{51, 10, 80}, {42, 63, 127}, {37, 70, 60}}},
      {1500, {{39, 3, 127}, {46, 500, 110}, {42, 900, 100}, {57, 1300, 90}, {40, 1499, 127}}},
      {256, {{35, 0, 120}, {43, 128, 127}, {59, 255, 70}}},
      {333, {{53, 1, 127}, {52, 300, 100}, {45, 1000, 127}}},
      {4096, {{36, 4000, 127}, {44, 2048, 127}, {31, 17, 90}, {48, 3333, 100}}},
      {1, {{38, 0, 127}}},
      {2048, {}},
  };
  return blocks;
}

// Renders the pattern through a fresh engine with the channels mapped as `m` says; one
// track per buffer (buffers 0 to 15).
std::vector<std::vector<float>> render(const ChannelMap& m) {
  auto engine = std::make_unique<DrumEngine>();
  make_engine(*engine);
  std::vector<std::vector<float>> store(kChannels, std::vector<float>(kMaxFrames));
  std::vector<std::vector<float>> tracks(kChannels);
  DrumOutputs out{};
  for (int c = 0; c < kChannels; ++c) out.channels[c] = m[c] == kNone ? nullptr : store[m[c]].data();
  for (const NoteBlock& block : pattern()) {
    for (const auto& n : block.notes) drum_note(engine.get(), 0, 144, -1, n.offset, n.pitch, n.velocity);
    for (auto& s : store) std::fill(s.begin(), s.end(), 7.0f);  // what the host's memory held
    EXPECT_EQ(0, drum_engine_process(engine.get(), &out, 0, block.frames));
    for (int k = 0; k < kChannels; ++k)
      tracks[k].insert(tracks[k].end(), store[k].begin(), store[k].begin() + block.frames);
  }
  return tracks;
}

TEST(DrumSharedBuffers, EveryBufferHoldsWhatItsLastOutputHoldsWithBuffersOfTheirOwn) {
  for (const LayoutCase& layout : layouts()) {
    const auto reference = render(separate_like(layout.map));
    const auto got = render(layout.map);
    for (int b = 0; b < kChannels; ++b) {
      const int c = written_last(layout.map, b);
      if (c == kNone) {
        EXPECT_TRUE(std::all_of(got[b].begin(), got[b].end(), [](float x) { return x == 7.0f; }))
            << layout.name << ": buffer " << b << " is no output's and must stay untouched";
        continue;
      }
      EXPECT_TRUE(same_samples(got[b], reference[c])) << layout.name << ": buffer " << b << " against channel " << c;
    }
  }
}

// The sound itself: Main keeps its level and its two sides with the buses in one buffer (the
// engine used to add every group into Main once per sounding bus, and both sides alike).
TEST(DrumSharedBuffers, SharedBusesLeaveMainAsLoudAndAsWideAsSeparateOnes) {
  const auto separateTracks = render(separate());
  const auto sharedTracks = render(shared_from(3, 2));
  for (int side = 0; side < 2; ++side) {
    EXPECT_TRUE(same_samples(separateTracks[side], sharedTracks[side])) << side;
    double peak = 0;
    for (float x : sharedTracks[side]) peak = std::max(peak, static_cast<double>(std::fabs(x)));
    EXPECT_GT(peak, 0.1) << side;
    EXPECT_LT(peak, 4.0) << side;
  }
  EXPECT_FALSE(same_samples(sharedTracks[0], sharedTracks[1])) << "Main is stereo";
}

// Hits at every position around the engine's pieces: each plays from its own offset, the
// one it stops fades from there, and a hit at or beyond the block's end starts at frame 0
// of the next block.
TEST(DrumSharedBuffers, HitsPlayFromTheirOffsetsAcrossPieces) {
  struct Case {
    int first, second, frames;
  };
  const Case cases[] = {{10, 50, 256},     {200, 300, 1024}, {250, 260, 600}, {255, 256, 512}, {0, 700, 1024},
                        {900, 1000, 1024}, {256, 511, 4096}, {1, 4095, 4096}, {300, 300, 300}, {100, 700, 700}};
  for (const Case& k : cases) {
    DrumEngine e;
    make_engine(e);
    const auto s = ramp(12000);
    use_sample(e.slots[1], s);
    drum_note(&e, 0, 144, -1, k.first, 38, 127);
    drum_note(&e, 0, 144, -1, k.second, 38, 127);
    Buses b;
    ASSERT_EQ(0, drum_engine_process(&e, &b.out, 0, k.frames));
    std::vector<float> all(b.left(kDrumBusSnare), b.left(kDrumBusSnare) + k.frames);
    // Hits at or after the block's end begin the next block.
    const int first = k.first < k.frames ? k.first : k.frames;
    const int second = k.second < k.frames ? k.second : k.frames;
    ASSERT_EQ(0, drum_engine_process(&e, &b.out, 0, 256));
    all.insert(all.end(), b.left(kDrumBusSnare), b.left(kDrumBusSnare) + 256);
    const Gains g = gains(127, e.slots[1].gain, e.slots[1].pan);
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      float want = 0.0f;
      if (i >= first && i < second) {
        want += static_cast<float>(s[static_cast<std::size_t>(i - first)]) * g.left;
      } else if (i >= second && i < second + 128) {
        const float r = static_cast<float>(128 - (i - second)) / 128.0f;
        want += static_cast<float>(s[static_cast<std::size_t>(i - first)]) * g.left * r;
      }
      if (i >= second) want += static_cast<float>(s[static_cast<std::size_t>(i - second)]) * g.left;
      ASSERT_EQ(want, all[static_cast<std::size_t>(i)])
          << "hits at " << k.first << " and " << k.second << " in " << k.frames << " frames, frame " << i;
    }
  }
}

// ---- The processor, as a host drives it ------------------------------------------------

using namespace Steinberg;
using namespace Steinberg::Vst;
using Steinberg::Vst::QXDrums::PlugProcessor;

// Bus layouts as a VST3 host passes them: the buffer of each bus's channels (kNone: the bus
// has fewer channels).
struct BusCase {
  const char* name;
  ChannelMap map;
  int buses;
};

// Main's two channels, block after block, through a fresh processor.
std::array<std::vector<float>, 2> render_main(const BusCase& layout) {
  IPtr<PlugProcessor> proc = owned(new PlugProcessor);
  EXPECT_EQ(kResultOk, proc->initialize(nullptr));
  ProcessSetup setup{kRealtime, kSample32, 1024, 44100.0};
  EXPECT_EQ(kResultOk, proc->setupProcessing(setup));
  EXPECT_EQ(kResultOk, proc->setActive(true));
  std::vector<std::vector<float>> store(kChannels, std::vector<float>(kMaxFrames));
  std::array<float*, kChannels> pointers{};
  std::array<AudioBusBuffers, kDrumBusCount> buses{};
  for (int b = 0; b < kDrumBusCount; ++b) {
    int n = 0;
    for (int side = 0; side < 2; ++side) {
      const int buffer = layout.map[2 * b + side];
      if (buffer != kNone) pointers[2 * b + n++] = store[buffer].data();
    }
    buses[b] = qx::test::bus_of(pointers.data() + 2 * b, n);
  }
  qx::testhost::EventList events;
  ProcessData data = qx::test::process_data({.outputs = buses.data(), .outputBuses = layout.buses, .events = &events});
  std::array<std::vector<float>, 2> main;
  for (const NoteBlock& block : pattern()) {
    events.clear();
    for (const auto& n : block.notes) {
      Event e = qx::testhost::makeNoteOn(n.offset < block.frames ? n.offset : block.frames - 1, 0,
                                         static_cast<int16>(n.pitch), static_cast<float>(n.velocity) / 127.0f, -1);
      events.addEvent(e);
    }
    data.numSamples = block.frames;
    EXPECT_EQ(kResultOk, proc->process(data));
    for (int side = 0; side < 2; ++side)
      main[side].insert(main[side].end(), store[layout.map[side]].begin(),
                        store[layout.map[side]].begin() + block.frames);
  }
  proc->setActive(false);
  proc->terminate();
  return main;
}

TEST(DrumSharedBuffers, ProcessorMainIsTheSameWhateverBuffersTheBusesShare) {
  ChannelMap kick = separate();
  kick[2] = 0, kick[3] = 1;
  ChannelMap five = shared_from(3, 2);
  const std::vector<BusCase> cases = {
      {"outputs 3 to 16 in one buffer", shared_from(3, 2), 8},
      {"Kick on Main's buffers", kick, 8},
      {"buses 2 to 5 of five in one buffer", five, 5},
      {"mono buses in one buffer", mono_buses(false, true), 8},
  };
  for (const BusCase& layout : cases) {
    const auto reference = render_main({layout.name, separate_like(layout.map), layout.buses});
    const auto got = render_main(layout);
    for (int side = 0; side < 2; ++side)
      EXPECT_TRUE(same_samples(got[side], reference[side])) << layout.name << ", Main channel " << side;
  }
}

}  // namespace
