// The drum sampler's processor and controller as a host drives them: parameter changes,
// note events, output changes, state, buses and value texts.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/source/fstreamer.h"
#include "plugins/drums/drum_controller.h"
#include "plugins/drums/drum_processor.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/host_doubles.h"
#include "tests/support/instrument_host.h"
#include "tests/support/parameters.h"
#include "tests/support/process_data.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using qx::test::leFloats;
using qx::test::stream_with;
using Steinberg::Vst::QXDrums::PlugController;
using Steinberg::Vst::QXDrums::PlugProcessor;

namespace {

constexpr int32 kFrames = 256;
constexpr int kKick = 0, kSnare = 1, kKick2 = 2, kSnare2 = 3, kToms = 20, kHiHat = 7, kCrash = 12, kRide = 15;

// A host around one processor: eight stereo buses, input and output lists, notes.
struct Host : qx::test::InstrumentHost<PlugProcessor> {
  explicit Host(bool activate = true) : InstrumentHost(8, kFrames, 48000.0, activate) {}
  int32 choice(int slot) const { return proc->engineRecord().slots[slot].choice; }
};

// Choices for the codes 151 to 158 as the engine plays them.
std::array<int32, 8> playedChoices(const Host& h) {
  return {h.choice(kKick), h.choice(kSnare), h.choice(kKick2), h.choice(kSnare2),
          h.choice(kToms), h.choice(kHiHat), h.choice(kCrash), h.choice(kRide)};
}

struct Controller {
  IPtr<PlugController> c;
  Controller() {
    c = owned(static_cast<PlugController*>(static_cast<IEditController*>(PlugController::createInstance(nullptr))));
    EXPECT_EQ(c->initialize(nullptr), kResultOk);
  }
  ~Controller() { c->terminate(); }
  // The controller's text for a value ("<fail>" when it refuses).
  std::string text(ParamID tag, double value) { return qx::test::text_of(c, tag, value); }
};

TEST(DrumProcessor, FreshActivationPlaysTheStandardKit) {
  Host h;
  ASSERT_EQ(h.run(), kResultOk);
  EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{0, 0, 1, 1, 0, 0, 0, 0}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.proc->param(i), 0.0) << i;
}

TEST(DrumProcessor, KitParameterSetsChoicesAndReportsThem) {
  Host h;
  h.run();
  h.in.add(101, 0, 0.25);
  h.run();
  EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{1, 1, 2, 3, 2, 2, 1, 1}));
  EXPECT_EQ(h.sent(102), 0.125);
  EXPECT_EQ(h.sent(103), 1.0 * (1.0 / 7.0));
  EXPECT_EQ(h.sent(104), 2.0 * (1.0 / 3.0));
  EXPECT_EQ(h.sent(105), 1.0 * (1.0 / 3.0));
  EXPECT_EQ(h.sent(106), 1.0 * (1.0 / 5.0));
  EXPECT_EQ(h.sent(107), 0.5);
  EXPECT_TRUE(std::isnan(h.sent(101)));  // the host's own change is not echoed
  EXPECT_TRUE(std::isnan(h.sent(201)));  // no note in the block

  // The same value again costs nothing and reports nothing.
  h.in.add(101, 0, 0.25);
  h.run();
  EXPECT_TRUE(std::isnan(h.sent(102)));

  // A kit and a group moved in one block: the group's value plays and is reported.
  h.in.add(101, 0, 0.5);
  h.in.add(103, 0, 0.0);
  h.run();
  EXPECT_EQ(h.choice(kSnare), 0);
  EXPECT_EQ(h.sent(103), 0.0);
  EXPECT_EQ(h.sent(102), 1.0);
  EXPECT_EQ(h.choice(kKick), 8);
}

TEST(DrumProcessor, ParameterValuesSelectChoices) {
  struct Case {
    ParamID tag;
    double value;
    int slot;
    int32 choice;
  };
  const Case cases[] = {
      {101, 0.6, kKick, 8},  // Brush: trunc(4 * 0.6 + 0.5) = 2
      {102, 0.95, kKick, 7}, {102, 0.99, kKick, 8}, {102, 0.2, kKick, 1},  {103, 1.0, kSnare, 7}, {104, 1.0, kToms, 3},
      {105, 0.5, kCrash, 1}, {106, 0.5, kRide, 2},  {107, 0.3, kHiHat, 1}, {108, 0.7, kKick, 0},  // stored, no effect
  };
  for (const Case& c : cases) {
    Host h;
    h.run();
    h.in.add(c.tag, 0, c.value);
    h.run();
    EXPECT_EQ(h.choice(c.slot), c.choice) << c.tag << " " << c.value;
    EXPECT_EQ(h.proc->param(static_cast<int32>(c.tag) - 101), c.value);
  }
}

// A host's point that is not finite is ignored and any other is held to 0..1, so the
// engine gets a choice of the group and the state stays one that loads.
TEST(DrumProcessor, HostPointsOutsideTheRangeAreHeldAndNonFiniteOnesIgnored) {
  const double nan = std::nan("");
  struct Case {
    ParamID tag;
    double value;
    double stored;
    int slot;
    int32 choice;
  };
  const Case cases[] = {
      {102, -3.0, 0.0, kKick, 0},        {102, 4.0, 1.0, kKick, 8},   {102, nan, 0.25, kKick, 2},
      {102, INFINITY, 0.25, kKick, 2},   {101, -3.0, 0.0, kKick2, 1}, {101, nan, 0.25, kKick2, 2},
      {107, -INFINITY, 0.25, kHiHat, 1}, {108, -3.0, 0.0, kKick, 0},
  };
  for (const Case& c : cases) {
    Host h;
    h.in.add(c.tag, 0, 0.25);  // Rock for the kit, a quarter of the range elsewhere
    h.run();
    h.in.add(c.tag, 0, c.value);
    h.note(36, 1.f);
    h.run();
    EXPECT_EQ(h.proc->param(static_cast<int32>(c.tag) - 101), c.stored) << c.tag << " " << c.value;
    EXPECT_EQ(h.choice(c.slot), c.choice) << c.tag << " " << c.value;
    EXPECT_GT(h.energy(0), 0.0);
    auto saved = owned(new MemoryStream);
    ASSERT_EQ(h.proc->getState(saved), kResultOk);
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    Host other;
    EXPECT_EQ(other.proc->setState(saved), kResultOk) << c.tag << " " << c.value;
  }
}

TEST(DrumProcessor, SelectionNotes) {
  struct Case {
    int16 pitch;
    ParamID tag;
    double reported;
    int slot;
    int32 choice;
  };
  const Case cases[] = {
      {62, 102, 0.25, kKick, 2}, {60, 102, 0.0, kKick, 0},
      {68, 102, 1.0, kKick, 8},  {69, 103, 0.0, kSnare, 0},
      {76, 103, 1.0, kSnare, 7}, {78, 104, double(1.f / 3.f), kToms, 1},
      {84, 105, 1.0, kCrash, 3}, {87, 106, double(2.f / 5.f), kRide, 2},
      {95, 107, 1.0, kHiHat, 4},
  };
  for (const Case& c : cases) {
    Host h;
    h.run();
    h.note(c.pitch, 0.5f);
    h.run();
    EXPECT_EQ(h.choice(c.slot), c.choice) << c.pitch;
    EXPECT_EQ(h.sent(c.tag), c.reported) << c.pitch;
    EXPECT_EQ(h.sent(201), 0.5) << c.pitch;
    EXPECT_EQ(h.energyAll(), 0.0) << "selection notes play nothing";
    for (ParamID other = 101; other <= 107; ++other) {
      if (other == c.tag) continue;
      EXPECT_TRUE(std::isnan(h.sent(other))) << c.pitch << " " << other;
    }
  }
}

TEST(DrumProcessor, KitNotesSelectKitsAndReportEverything) {
  for (int16 pitch = 26; pitch <= 30; ++pitch) {
    Host h;
    h.run();
    h.note(pitch, 1.f);
    h.run();
    const int kit = pitch - 26;
    const int32* k = drum_kit_choices(kit);
    EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]}));
    EXPECT_EQ(h.sent(101), kit * 0.25);
    EXPECT_EQ(h.sent(102), drum_group_value(102, k[0]));
    EXPECT_EQ(h.sent(103), drum_group_value(103, k[1]));
    EXPECT_EQ(h.sent(104), drum_group_value(104, k[4]));
    EXPECT_EQ(h.sent(105), drum_group_value(105, k[6]));
    EXPECT_EQ(h.sent(106), drum_group_value(106, k[7]));
    EXPECT_EQ(h.sent(107), drum_group_value(107, k[5]));
  }
  Host h;
  h.run();
  h.note(29, 1.f);  // Jazz
  h.run();
  EXPECT_EQ(h.sent(101), 0.75);
  EXPECT_EQ(h.sent(102), 3.0 * (1.0 / 8.0));
  EXPECT_EQ(h.sent(103), 5.0 * (1.0 / 7.0));
}

TEST(DrumProcessor, NoteVelocityAndMeter) {
  struct Case {
    float velocity;
    int32 midi;
  };
  for (const Case c : {Case{1.f, 127}, Case{0.999f, 126}, Case{0.5f, 63}, Case{2.f, 127}}) {
    Host h;
    h.run();
    h.note(38, c.velocity);
    h.run();
    int32 played = -1;
    for (const DrumVoice& v : h.proc->engineRecord().slots[kSnare].voices)
      if (v.voiceId != 0) played = v.velocity;
    EXPECT_EQ(played, c.midi) << c.velocity;
    EXPECT_GT(h.energy(0), 0.0);                  // Main
    EXPECT_GT(h.energy(2 * kDrumBusSnare), 0.0);  // its group's bus
    EXPECT_EQ(h.energy(2 * kDrumBusKick), 0.0);
    EXPECT_EQ(h.sent(201), std::min(c.velocity, 1.f));
  }
}

TEST(DrumProcessor, NoteOffsMoveTheMeterOnly) {
  Host h;
  h.run();
  h.note(36, 1.f);
  h.run();
  const double before = h.energy(2 * kDrumBusKick);
  h.noteOff(36, 0.25f);
  h.run();
  EXPECT_EQ(h.sent(201), 0.25);
  EXPECT_GT(h.energy(2 * kDrumBusKick), 0.0) << "a note-off stops nothing";
  EXPECT_GT(before, 0.0);
  // Notes outside every range move the meter and nothing else.
  h.note(10, 0.75f);
  h.note(120, 0.125f);
  h.run();
  EXPECT_EQ(h.sent(201), 0.125);
  for (ParamID t = 101; t <= 107; ++t) EXPECT_TRUE(std::isnan(h.sent(t)));
  EXPECT_FLOAT_EQ(h.proc->meterValue(), 0.125f);
}

TEST(DrumProcessor, StateHasTwoLives) {
  Host h;
  h.run();
  // Kit Rock with group values that differ from the kit's.
  const std::vector<float> values{0.25f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.875f};
  auto s = stream_with(leFloats(values));
  ASSERT_EQ(h.proc->setState(s), kResultOk);
  h.run();
  // Stored group choices; kick 2 and snare 2 from the kit.
  EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{4, 7, 2, 3, 0, 4, 3, 0}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.proc->param(i), double(values[i])) << i;

  auto saved = owned(new MemoryStream);
  ASSERT_EQ(h.proc->getState(saved), kResultOk);
  int64 size = 0;
  saved->seek(0, IBStream::kIBSeekEnd, &size);
  ASSERT_EQ(size, 32);
  EXPECT_EQ(std::memcmp(saved->getData(), leFloats(values).data(), 32), 0);

  // A new activation keeps the stored group choices.
  h.proc->setActive(false);
  h.proc->setActive(true);
  h.run();
  EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{4, 7, 2, 3, 0, 4, 3, 0}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.proc->param(i), double(values[i])) << i;
  h.note(38, 1.f);
  h.run();
  EXPECT_GT(h.energy(0), 0.0) << "the engine plays again after a new activation";

  // Deactivated: silence, whatever arrives.
  h.proc->setActive(false);
  h.note(38, 1.f);
  h.run();
  EXPECT_EQ(h.energyAll(), 0.0);
}

// One hit of each group's first note (velocity 127) on its own bus, as a fresh engine whose
// slots hold `choices` (codes 151 to 158) plays it: the samples those choices name.
struct GroupHit {
  int16 pitch;
  int bus;
};
constexpr GroupHit kGroupHits[] = {{36, kDrumBusKick},  {38, kDrumBusSnare}, {41, kDrumBusToms},
                                   {49, kDrumBusCrash}, {51, kDrumBusRide},  {42, kDrumBusHiHat}};

std::vector<float> referenceHit(const std::array<int32, 8>& choices, const GroupHit& hit) {
  auto engine = std::make_unique<DrumEngine>();
  std::memset(engine.get(), 0, sizeof(DrumEngine));
  drum_engine_init(engine.get(), 48000, 1);
  for (int c = 0; c < 8; ++c) drum_control(engine.get(), 0, 0, kDrumControlFirst + c, choices[c]);
  drum_note(engine.get(), 0, 144, -1, 0, hit.pitch, 127);
  std::vector<float> buffers(16 * kFrames);
  DrumOutputs outs{};
  for (int c = 0; c < 16; ++c) outs.channels[c] = buffers.data() + c * kFrames;
  drum_engine_process(engine.get(), &outs, 0, kFrames);
  return {buffers.begin() + 2 * hit.bus * kFrames, buffers.begin() + (2 * hit.bus + 2) * kFrames};
}

// Plays one hit per group (a processor that has played no note before) and compares each
// group's bus with the reference.
void expectHitsPlay(Host& h, const std::array<int32, 8>& choices) {
  for (const GroupHit& hit : kGroupHits) {
    h.note(hit.pitch, 1.f);
    h.run();
    const std::vector<float> got(h.outputs.channels[2 * hit.bus], h.outputs.channels[2 * hit.bus] + 2 * kFrames);
    const std::vector<float> want = referenceHit(choices, hit);
    EXPECT_GT(h.energy(2 * hit.bus), 0.0) << hit.pitch;
    EXPECT_EQ(got, want) << "note " << hit.pitch;
  }
}

// A project whose group choices differ from its kit's in every group (Rock with "Kick
// Optic", "Snare BrushTap", "Tom Std.", "Crash 2002", "Ride Std.", "HiHat Monday"), whatever
// the order in which the host restores the state and activates: the engine plays the stored
// choices, the processor holds and saves the stored values, and a controller that reads the
// saved state names what plays.
TEST(DrumProcessor, StoredChoicesPlayWhateverTheHostsOrder) {
  const std::vector<float> values{0.25f, 0.25f, 1.f, 0.f, 1.f, 0.f, 1.f, 0.f};
  const std::array<int32, 8> stored{2, 7, 2, 3, 0, 4, 3, 0};  // codes 151 to 158
  const std::array<int32, 8> rock{1, 1, 2, 3, 2, 2, 1, 1};
  for (const GroupHit& hit : kGroupHits)
    ASSERT_NE(referenceHit(stored, hit), referenceHit(rock, hit)) << "the kit's sample would pass for " << hit.pitch;
  enum Order { StateThenActivation, ActivationThenState, StateThenReactivation };
  for (Order order : {StateThenActivation, ActivationThenState, StateThenReactivation}) {
    Host h(false);
    if (order != ActivationThenState) {
      ASSERT_EQ(h.proc->setState(stream_with(leFloats(values))), kResultOk);
    }
    ASSERT_EQ(h.proc->setActive(true), kResultOk);
    h.run();
    if (order == ActivationThenState) {
      ASSERT_EQ(h.proc->setState(stream_with(leFloats(values))), kResultOk);
    }
    if (order == StateThenReactivation) {
      h.run();
      h.proc->setActive(false);
      h.proc->setActive(true);
    }
    h.run();
    EXPECT_EQ(playedChoices(h), stored) << order;
    for (ParamID t = 101; t <= 107; ++t) EXPECT_TRUE(std::isnan(h.sent(t))) << "nothing to report, " << t;
    auto saved = owned(new MemoryStream);
    ASSERT_EQ(h.proc->getState(saved), kResultOk);
    ASSERT_EQ(saved->getSize(), 32);
    EXPECT_EQ(std::memcmp(saved->getData(), leFloats(values).data(), 32), 0) << order;
    saved->seek(0, IBStream::kIBSeekSet, nullptr);
    Controller k;
    ASSERT_EQ(k.c->setComponentState(saved), kResultOk);
    for (int g = 0; g < 6; ++g) {
      const ParamID tag = 102 + g;
      const int slot = std::array<int, 6>{kKick, kSnare, kToms, kCrash, kRide, kHiHat}[g];
      EXPECT_EQ(drum_group_choice(tag, k.c->getParamNormalized(tag)), h.choice(slot)) << tag;
    }
    expectHitsPlay(h, stored);
  }
}

// A sample picked after a kit change lasts through the host's next deactivation and
// activation (a change of the block size, say), and the kit's kick 2 and snare 2 stay.
TEST(DrumProcessor, AGroupChoiceAfterAKitChangeSurvivesReactivation) {
  Host h;
  h.in.add(101, 0, 0.25);  // Rock
  h.run();
  h.in.add(102, 0, 0.25);  // "Kick Optic"
  h.run();
  h.proc->setActive(false);
  h.proc->setActive(true);
  h.run();
  const std::array<int32, 8> played{2, 1, 2, 3, 2, 2, 1, 1};
  EXPECT_EQ(playedChoices(h), played);
  EXPECT_EQ(h.proc->param(0), 0.25);
  EXPECT_EQ(h.proc->param(1), 0.25);
  EXPECT_EQ(h.proc->param(2), 1.0 / 7.0);
  expectHitsPlay(h, played);
}

TEST(DrumProcessor, ShortStateKeepsWhatItReadAndAppliesNothing) {
  Host h;
  h.run();
  auto s = stream_with(leFloats({0.5f, 1.f, 1.f, 1.f, 1.f}));
  EXPECT_EQ(h.proc->setState(s), kResultFalse);
  h.run();
  EXPECT_EQ(playedChoices(h), (std::array<int32, 8>{0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(h.proc->param(0), 0.5);
  EXPECT_EQ(h.proc->param(4), 1.0);
  EXPECT_EQ(h.proc->param(5), 0.0);
  EXPECT_EQ(h.proc->setState(nullptr), kResultFalse);
  // A value no parameter can hold ends the stream like a failed read.
  for (float bad : {std::nanf(""), INFINITY, 1.5f, -0.25f}) {
    s = stream_with(leFloats({0.75f, 0.25f, bad, 1.f, 1.f, 1.f, 1.f, 1.f}));
    EXPECT_EQ(h.proc->setState(s), kResultFalse);
    EXPECT_EQ(h.proc->param(0), 0.75);
    EXPECT_EQ(h.proc->param(1), 0.25);
    EXPECT_EQ(h.proc->param(2), 1.0);  // from the cut stream before
    h.run();
    EXPECT_EQ(h.choice(kKick), 0);
  }
}

TEST(DrumProcessor, StateReachesTheEngineInABlockThatEndsEarly) {
  Host h;
  h.run();
  auto s = stream_with(leFloats({0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}));
  ASSERT_EQ(h.proc->setState(s), kResultOk);
  h.run(0);  // no samples
  EXPECT_EQ(h.choice(kKick), 8);
  s = stream_with(leFloats({0.f, 0.5f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}));
  ASSERT_EQ(h.proc->setState(s), kResultOk);
  h.run(kFrames, 0);  // no output bus
  EXPECT_EQ(h.choice(kKick), 4);
}

TEST(DrumProcessor, BusArrangements) {
  Host h(false);
  SpeakerArrangement st[8];
  for (auto& a : st) a = SpeakerArr::kStereo;
  EXPECT_EQ(h.proc->setBusArrangements(st, 1, st, 8), kResultFalse);
  EXPECT_EQ(h.proc->setBusArrangements(nullptr, 0, st, 2), kResultFalse);
  EXPECT_EQ(h.proc->setBusArrangements(nullptr, 0, st, 8), kResultTrue);
  BusInfo info{};
  ASSERT_EQ(h.proc->getBusCount(kAudio, kOutput), 8);
  ASSERT_EQ(h.proc->getBusCount(kAudio, kInput), 0);
  ASSERT_EQ(h.proc->getBusCount(kEvent, kInput), 1);
  const char16_t* names[] = {u"Main", u"Kick", u"Snare", u"Toms", u"Crash", u"Ride", u"HiHat", u"Else"};
  for (int32 b = 0; b < 8; ++b) {
    ASSERT_EQ(h.proc->getBusInfo(kAudio, kOutput, b, info), kResultTrue);
    EXPECT_EQ(std::u16string(info.name), std::u16string(names[b]));
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
  }
  ASSERT_EQ(h.proc->getBusInfo(kEvent, kInput, 0, info), kResultTrue);
  EXPECT_EQ(std::u16string(info.name), u"QXDrums");
  EXPECT_EQ(info.channelCount, 1);
}

TEST(DrumProcessor, FewerBusesGetSoundOnWhatThereIs) {
  Host h;
  h.run();
  // Two buses: Main stereo and Kick with one channel; a sentinel sits where the Kick's
  // second channel pointer would be.
  std::vector<float> sentinel(kFrames, 7.f);
  float* kickChannels[2] = {h.outputs.channels[2], sentinel.data()};
  h.outputs.buses[1].numChannels = 1;
  h.outputs.buses[1].channelBuffers32 = kickChannels;
  h.note(36, 1.f);  // kick: its bus, mono
  h.note(38, 1.f);  // snare: no bus, through Main
  h.run(kFrames, 2);
  EXPECT_GT(h.energy(0), 0.0);
  EXPECT_GT(h.energy(1), 0.0);
  EXPECT_GT(h.energy(2), 0.0);
  for (float x : sentinel) ASSERT_EQ(x, 7.f);
  for (int c = 3; c < 16; ++c) EXPECT_EQ(h.energy(c), 0.0) << c;  // buffers of buses the host did not pass
  // A bus without buffers at all is skipped.
  h.outputs.buses[1].channelBuffers32 = nullptr;
  h.note(36, 1.f);
  EXPECT_EQ(h.run(kFrames, 2), kResultOk);
}

TEST(DrumProcessor, SixtyFourBitBlocksLeaveOutputsAlone) {
  Host h;
  h.run();
  std::vector<double> buf(16 * kFrames, 3.0);
  std::array<double*, 16> ch{};
  for (int c = 0; c < 16; ++c) ch[c] = buf.data() + c * kFrames;
  std::array<AudioBusBuffers, 8> buses{};
  for (int b = 0; b < 8; ++b) buses[b] = qx::test::bus_of(ch.data() + 2 * b, 2);
  h.note(36, 1.f, 10);
  ProcessData d = qx::test::process_data(
      {.frames = kFrames, .outputs = buses.data(), .outputBuses = 8, .events = &h.events, .sampleSize = kSample64});
  EXPECT_EQ(h.proc->process(d), kResultOk);
  h.events.clear();
  for (double x : buf) ASSERT_EQ(x, 3.0);
  h.run();
  EXPECT_GT(h.energy(2 * kDrumBusKick), 0.0) << "the hit starts in the next 32-bit block";
}

// setState and setActive on one thread while another processes: the engine only ever
// sees whole groups (run under the sanitizers, this also checks for data races' effects).
TEST(DrumProcessor, UiThreadChangesWhileProcessing) {
  Host h;
  h.run();
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < 300; ++i) {
      auto s = stream_with(leFloats({float(i % 5) * 0.25f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 0.f}));
      h.proc->setState(s);
      if (i % 50 == 0) {
        h.proc->setActive(false);
        h.proc->setActive(true);
      }
    }
    done = true;
  });
  while (!done) {
    h.note(38, 1.f);
    h.run();
    // Whatever block this is, the engine holds one whole group posted: a kit's
    // choices (activation) or every group's last choice with a kit's kick 2 and snare 2.
    const auto c = playedChoices(h);
    bool whole = false;
    for (int kit = 0; kit < kDrumKitCount; ++kit) {
      const int32* k = drum_kit_choices(kit);
      whole = whole || c == std::array<int32, 8>{k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]} ||
              c == std::array<int32, 8>{8, 7, k[2], k[3], 3, 4, 3, 5};
    }
    EXPECT_TRUE(whole) << c[0] << c[1] << c[2] << c[3] << c[4] << c[5] << c[6] << c[7];
  }
  ui.join();
  h.run();
  EXPECT_EQ(h.choice(kKick), 8);
  EXPECT_EQ(h.choice(kHiHat), 4);
}

// ---- Controller ------------------------------------------------------------------------

TEST(DrumController, ValueTexts) {
  Controller k;
  struct Case {
    ParamID tag;
    const char* at0;
    const char* at01;
    const char* at02;
    const char* at1;
  };
  const Case cases[] = {
      {101, "Standard", "Standard", "Rock", "Room"},
      {102, "Kick Drum 1", "Kick Drum 1", "Kick Drum 2", "Kick West"},
      {103, "Snare Drum 1", "Snare Drum 1", "Snare Drum 2", "Snare BrushTap"},
      {104, "Tom Std.", "Tom Std.", "Tom Std.", "Tom Room"},
      {105, "Crash Std.", "Crash Std.", "Crash Std.", "Crash 2002"},
      {106, "Ride Std.", "Ride Std.", "Ride Paiste", "Ride Monday"},
      {107, "HiHat Std.", "HiHat Std.", "HiHat Std.", "HiHat Monday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(k.text(c.tag, 0.0), c.at0) << c.tag;
    EXPECT_EQ(k.text(c.tag, 0.1), c.at01) << c.tag;
    EXPECT_EQ(k.text(c.tag, 0.2), c.at02) << c.tag;
    EXPECT_EQ(k.text(c.tag, 1.0), c.at1) << c.tag;
  }
  EXPECT_EQ(k.text(102, 0.25), "Kick Optic");
  EXPECT_EQ(k.text(101, 0.6), "Brush");
  EXPECT_EQ(k.text(101, 2.0), "") << "an index that names no kit";
  EXPECT_EQ(k.text(103, -1.0), "");
  // Every switch position shows the name of the choice the processor plays there.
  for (ParamID tag = 102; tag <= 107; ++tag) {
    const int32 n = drum_choice_count(static_cast<int32>(tag));
    for (int32 i = 0; i < n; ++i)
      EXPECT_EQ(k.text(tag, drum_group_value(static_cast<int32>(tag), i)),
                drum_choice_name(static_cast<int32>(tag), i));
  }
  char buf[32];
  Steinberg::Vst::QXDrums::format_else_name(2.7, buf, sizeof(buf));
  EXPECT_STREQ(buf, "Else 3");
}

TEST(DrumController, ParametersUnitAndBusUnit) {
  Controller k;
  ASSERT_EQ(k.c->getParameterCount(), 8);
  const char16_t* titles[] = {u"Set", u"Base", u"Snare", u"Toms", u"Crash", u"Ride", u"HiHat"};
  for (int32 i = 0; i < 7; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(k.c->getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, ParamID(101 + i));
    EXPECT_EQ(std::u16string(info.title), std::u16string(titles[i]));
    EXPECT_EQ(std::u16string(info.shortTitle), i == 0 ? std::u16string(u"Set") : std::u16string());
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.unitId, 0);
  }
  ParameterInfo change{};
  ASSERT_EQ(k.c->getParameterInfo(7, change), kResultOk);
  EXPECT_EQ(change.id, 0u);
  EXPECT_NE(change.flags & ParameterInfo::kIsProgramChange, 0);
  EXPECT_EQ(k.c->getParameterInfo(8, change), kInvalidArgument);

  UnitID unit = -5;
  EXPECT_EQ(k.c->getUnitByBus(kAudio, kOutput, 3, 0, unit), kResultFalse);
  EXPECT_EQ(k.c->getUnitByBus(kAudio, kOutput, 0, 1, unit), kResultFalse);
  EXPECT_EQ(k.c->getUnitByBus(kEvent, kInput, 0, 0, unit), kResultOk);
  EXPECT_EQ(unit, 0);
  unit = -5;
  EXPECT_EQ(k.c->getUnitByBus(kAudio, kOutput, 0, 0, unit), kResultOk);
  EXPECT_EQ(unit, 0);
  UnitInfo ui{};
  EXPECT_EQ(k.c->getUnitInfo(1, ui), kInvalidArgument);
  EXPECT_EQ(k.c->createView("other"), nullptr);
  EXPECT_EQ(k.c->createView(nullptr), nullptr);
}

TEST(DrumController, ComponentState) {
  Controller k;
  auto s = stream_with(leFloats({0.25f, 0.5f, 1.f, 0.f, 1.f, 0.f, 1.f, 0.5f}));
  EXPECT_EQ(k.c->setComponentState(s), kResultOk);
  EXPECT_EQ(k.c->getParamNormalized(101), 0.25);
  EXPECT_EQ(k.c->getParamNormalized(103), 1.0);
  EXPECT_EQ(k.c->getParamNormalized(107), 1.0);
  // A stream the processor refuses leaves its kit as it was, and every value shown too.
  s = stream_with(leFloats({0.75f, 0.125f}));
  EXPECT_EQ(k.c->setComponentState(s), kResultFalse);
  EXPECT_EQ(k.c->getParamNormalized(101), 0.25);
  EXPECT_EQ(k.c->getParamNormalized(102), 0.5);
  EXPECT_EQ(k.c->getParamNormalized(103), 1.0);
  EXPECT_EQ(k.c->setComponentState(nullptr), kResultFalse);
  s = stream_with(leFloats({0.5f, std::nanf(""), 0.f}));
  EXPECT_EQ(k.c->setComponentState(s), kResultFalse);
  EXPECT_EQ(k.c->getParamNormalized(101), 0.25);
  EXPECT_EQ(k.c->getParamNormalized(102), 0.5);
  // The meter tag is no parameter: accepted and dropped without an editor.
  EXPECT_EQ(k.c->setParamNormalized(201, 0.5), kResultOk);
}

}  // namespace
