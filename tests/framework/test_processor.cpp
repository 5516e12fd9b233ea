// The processor skeleton, on the fixture's processor and on test-only descriptions that
// take the other shapes plug-ins use (all-or-nothing state, switch words, extra slots,
// a stream order that is not the parameter order).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "tests/fixture/fixture_controller.h"
#include "tests/fixture/fixture_processor.h"
#include "tests/support/host_doubles.h"
#include "tests/support/process_data.h"
#include "tests/support/signals.h"
#include "tests/support/wide_block.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace qx::test;
using FixtureProcessor = Steinberg::Vst::QXFixture::PlugProcessor;

namespace {

// All or nothing, a switch word after bypass, two slots without parameter, stream order
// that writes the second parameter first.
struct WideDesc {
  static constexpr const qx::PluginIdentity& kIdentity = qx::fixture::kIdentity;
  static constexpr std::array<ParamID, 2> kParams{101, 102};
  static constexpr std::size_t kSlots = 4;
  static constexpr std::array<double, 4> kInitial{0.25, 0.75, 3.0, -1.0};
  static constexpr std::array<std::size_t, 4> kStateOrder{1, 0, 2, 3};
  static constexpr std::array<ParamID, 1> kSwitches{200};
  static constexpr std::array<ParamID, 2> kMeters{403, 404};
  static constexpr qx::StateForm kStateForm = qx::StateForm::AllOrNothing;
};

class WideProcessor : public qx::EffectProcessor<WideProcessor, WideDesc> {
 public:
  int setParamsCalls = 0;
  int processCalls = 0;
  int32 lastChannels = -1;
  void engine_set_params() { ++setParamsCalls; }
  void engine_process(float**, float**, int32, int32 channels) {
    ++processCalls;
    lastChannels = channels;
  }
  double meter_value(std::size_t i) { return i == 0 ? 0.125 : 0.875; }
  int extraOutputCalls = 0;
  int blockDoneCalls = 0;
  void send_extra_outputs(IParameterChanges* out) {
    ++extraOutputCalls;
    qx::send_output_value(out, 101, 0.5);  // as the four-band clipper writes its limits
  }
  void on_block_done(ProcessData&) { ++blockDoneCalls; }
};

// The same table in the field-by-field form.
struct WideFieldDesc : WideDesc {
  static constexpr qx::StateForm kStateForm = qx::StateForm::FieldByField;
};
class WideFieldProcessor : public qx::EffectProcessor<WideFieldProcessor, WideFieldDesc> {};

template <typename P>
IPtr<P> makeInitialised() {
  IPtr<P> p(new P, false);
  EXPECT_EQ(p->initialize(nullptr), kResultOk);
  return p;
}

// The blocks of these tests: 8 frames of two channels of rising steps, the right one
// inverted and at half the level.
constexpr int32 kFrames = 8;
std::vector<std::vector<float>> steps() {
  std::vector<std::vector<float>> x(2, std::vector<float>(kFrames));
  for (int32 i = 0; i < kFrames; ++i) {
    x[0][i] = 0.5f * float(i + 1) / kFrames;
    x[1][i] = -0.25f * float(i + 1) / kFrames;
  }
  return x;
}

TEST(Processor, InitializeAddsOneStereoMainBusEachWay) {
  auto p = makeInitialised<FixtureProcessor>();
  ASSERT_EQ(p->getBusCount(kAudio, kInput), 1);
  ASSERT_EQ(p->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(p->getBusCount(kEvent, kInput), 0);
  BusInfo info;
  ASSERT_EQ(p->getBusInfo(kAudio, kInput, 0, info), kResultOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"AudioInput");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
  ASSERT_EQ(p->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), u"AudioOutput");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(p->getLatencySamples(), 0u);
  EXPECT_EQ(p->getTailSamples(), 0u);
  EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_DOUBLE_EQ(p->value(0), 0.5);
  EXPECT_FALSE(p->isBypassed());
  EXPECT_EQ(p->getControllerClassId(nullptr), kInvalidArgument);
}

TEST(Processor, SecondInitializeIsRefusedAndAddsNoBus) {
  auto p = makeInitialised<FixtureProcessor>();
  MarkedBlock b(steps());
  b.inChanges.add(qx::fixture::kParamGain, {0.75});
  b.inChanges.add(qx::kBypassId, {1.0});
  p->process(b.data);
  EXPECT_EQ(p->initialize(nullptr), kResultFalse);
  EXPECT_EQ(p->value(0), 0.75);  // nothing reset
  EXPECT_TRUE(p->isBypassed());
  EXPECT_EQ(p->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(p->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(p->terminate(), kResultOk);
  EXPECT_EQ(p->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(p->initialize(nullptr), kResultOk);
  EXPECT_EQ(p->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(p->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(p->value(0), 0.5);  // a new initialize starts from the initial values
  EXPECT_FALSE(p->isBypassed());
}

TEST(Processor, BusArrangementRule) {
  using namespace SpeakerArr;
  struct Case {
    std::vector<SpeakerArrangement> ins, outs;
    bool accepted;
  };
  const Case cases[] = {
      {{kStereo}, {kStereo}, true},
      {{kMono}, {kMono}, true},
      {{kMono}, {kStereo}, false},
      {{kStereo}, {kMono}, false},
      {{kStereo}, {kStereo, kStereo}, false},
      {{kStereo, kStereo}, {kStereo}, false},
      {{}, {kStereo}, false},
      {{kStereo}, {}, false},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    auto p = makeInitialised<FixtureProcessor>();
    auto ins = c.ins, outs = c.outs;
    tresult r = p->setBusArrangements(ins.empty() ? nullptr : ins.data(), int32(ins.size()),
                                      outs.empty() ? nullptr : outs.data(), int32(outs.size()));
    EXPECT_EQ(r, c.accepted ? kResultTrue : kResultFalse) << ins.size() << " in, " << outs.size() << " out";
    SpeakerArrangement arr = 0;
    ASSERT_EQ(p->getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, c.accepted ? ins[0] : kStereo);
    ASSERT_EQ(p->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, c.accepted ? outs[0] : kStereo);
    BusInfo info;
    ASSERT_EQ(p->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, SpeakerArr::getChannelCount(arr));
  }
  // Null arrays with counts from a careless host.
  auto p = makeInitialised<FixtureProcessor>();
  SpeakerArrangement st = kStereo;
  EXPECT_EQ(p->setBusArrangements(nullptr, 1, &st, 1), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(&st, 1, nullptr, 1), kResultFalse);
  EXPECT_EQ(p->setBusArrangements(&st, -1, &st, 1), kResultFalse);
  SpeakerArrangement arr;
  EXPECT_NE(p->getBusArrangement(kInput, 1, arr), kResultTrue);
  EXPECT_NE(p->getBusArrangement(kOutput, -1, arr), kResultTrue);
}

TEST(Processor, QueueWithThreePointsAppliesOnlyTheThird) {
  auto p = makeInitialised<FixtureProcessor>();
  MarkedBlock b(steps());
  const ParamValueQueue* q = b.inChanges.add(qx::fixture::kParamGain, {0.1, 0.9, 0.3});
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(p->process(b.data), kResultOk);
  EXPECT_DOUBLE_EQ(p->value(0), 0.3);
  EXPECT_EQ(q->reads(), 1);  // one read, of the third point
  EXPECT_EQ(q->readsOf(2), 1);
  // Gain 0.3 maps to 0.6, applied to the whole block.
  for (int32 i = 0; i < kFrames; ++i) {
    EXPECT_EQ(b.out[0][i], b.in[0][i] * 0.6f);
    EXPECT_EQ(b.out[1][i], b.in[1][i] * 0.6f);
  }
}

// What `body` reports as failures of the running test, kept from it, as one text.
template <class Body>
std::string failures_of(Body body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter keep(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  std::string all;
  for (int i = 0; i < results.size(); ++i) all += std::string(results.GetTestPartResult(i).message()) + "\n";
  return all;
}

// The tests' list of changes never loses a point unnoticed: one a test adds past its room,
// or one a plug-in writes past it, fails the test.
TEST(HostDoubles, AListTooSmallFailsTheTest) {
  EXPECT_NE(failures_of([] {
              Changes c(1, 2);
              c.add(qx::fixture::kParamGain, {0.1, 0.2, 0.3});
            }).find("no room for a point of 101"),
            std::string::npos);
  EXPECT_NE(failures_of([] {
              Changes c(1, 2);
              c.add(qx::fixture::kParamGain, {0.1});
              c.add(qx::kBypassId, {1.0});
            }).find("no room for a queue of 100"),
            std::string::npos);
  // As a plug-in that writes past the room: found when the list is emptied, and when it goes.
  for (bool emptied : {true, false})
    EXPECT_NE(failures_of([emptied] {
                Changes out(1, 1);
                IParameterChanges& list = out;
                int32 index = 0;
                IParamValueQueue* q = list.addParameterData(401, index);
                q->addPoint(0, 0.5, index);
                EXPECT_EQ(q->addPoint(8, 0.5, index), kOutOfMemory);
                if (emptied) out.clear();
              }).find("the list is too small"),
              std::string::npos)
        << emptied;
  EXPECT_EQ(failures_of([] {
              Changes c(1, 2);
              c.add(qx::fixture::kParamGain, {0.1, 0.2});
            }),
            "");
}

TEST(Processor, BypassThresholdIsAboveHalf) {
  struct Case {
    double value;
    bool bypass;
  };
  for (Case c : {Case{0.5, false}, Case{0.5000001, true}, Case{0.0, false}, Case{1.0, true}, Case{0.4999999, false}}) {
    auto p = makeInitialised<FixtureProcessor>();
    MarkedBlock b(steps());
    b.inChanges.add(qx::kBypassId, {1.0, c.value});
    ASSERT_EQ(p->process(b.data), kResultOk);
    EXPECT_EQ(p->isBypassed(), c.bypass) << c.value;
  }
}

TEST(Processor, EmptyOrBufferlessBlocksStoreChangesAndReturnOk) {
  enum Kind {
    kZeroSamples,
    kNegativeSamples,
    kNoInputBus,
    kNoOutputBus,
    kNullBusArrays,
    kNullChannelArrays,
    kNullChannel,
    kZeroChannels
  };
  for (int kind = kZeroSamples; kind <= kZeroChannels; ++kind) {
    SCOPED_TRACE(kind);
    IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
    MarkedBlock b(steps());
    b.inChanges.add(101, {0.625});
    b.inChanges.add(100, {1.0});
    b.inChanges.add(200, {0.75});
    bool earlyReturn = true;
    switch (kind) {
      case kZeroSamples:
        b.data.numSamples = 0;
        break;
      case kNegativeSamples:
        b.data.numSamples = -5;
        break;
      case kNoInputBus:
        b.data.numInputs = 0;
        break;
      case kNoOutputBus:
        b.data.numOutputs = 0;
        break;
      case kNullBusArrays:
        b.data.inputs = nullptr;
        b.data.outputs = nullptr;
        break;
      case kNullChannelArrays:
        b.inBus.channelBuffers32 = nullptr;
        b.outBus.channelBuffers32 = nullptr;
        earlyReturn = false;
        break;
      case kNullChannel:
        b.ins[1] = nullptr;
        earlyReturn = false;
        break;
      case kZeroChannels:
        b.inBus.numChannels = 0;
        b.outBus.numChannels = 0;
        earlyReturn = false;
        break;
    }
    EXPECT_EQ(p->process(b.data), kResultOk);
    EXPECT_DOUBLE_EQ(p->value(0), 0.625);
    EXPECT_TRUE(p->isBypassed());
    EXPECT_TRUE(p->isSwitchOn(0));
    EXPECT_EQ(p->processCalls, 0);  // no audio reached the engine
    EXPECT_EQ(p->setParamsCalls, earlyReturn ? 0 : 1);
    EXPECT_EQ(p->blockDoneCalls, earlyReturn ? 0 : 1);
    EXPECT_EQ(b.outChanges.getParameterCount() == 0, earlyReturn);  // meters only past the early return
    EXPECT_EQ(b.out[0][0], MarkedBlock::kMarker);
  }
  // The flush a validator sends: nothing but a parameter change.
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  Changes changes;
  changes.add(102, {0.125});
  ProcessData flush = process_data({.inChanges = &changes});
  EXPECT_EQ(p->process(flush), kResultOk);
  EXPECT_DOUBLE_EQ(p->value(1), 0.125);
}

TEST(Processor, Block64LeavesOutputsUntouched) {
  auto p = makeInitialised<FixtureProcessor>();
  double inL[4] = {0.5, 0.5, 0.5, 0.5}, inR[4] = {0.5, 0.5, 0.5, 0.5};
  double outL[4] = {9, 9, 9, 9}, outR[4] = {9, 9, 9, 9};
  double* ins[2] = {inL, inR};
  double* outs[2] = {outL, outR};
  AudioBusBuffers in = bus_of(ins, 2), out = bus_of(outs, 2);
  Changes changes;
  changes.add(qx::fixture::kParamGain, {0.25});
  ProcessData data =
      process_data({.frames = 4, .inputs = &in, .outputs = &out, .inChanges = &changes, .sampleSize = kSample64});
  ASSERT_EQ(p->process(data), kResultOk);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(outL[i], 9.0);
    EXPECT_EQ(outR[i], 9.0);
  }
  EXPECT_EQ(p->engineRecord().blocks, 0);
  EXPECT_DOUBLE_EQ(p->value(0), 0.25);
  EXPECT_EQ(out.silenceFlags, 0u);
}

TEST(Processor, MetersGoToTheOutputListAtOffsetZero) {
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  MarkedBlock b(steps());
  ASSERT_EQ(p->process(b.data), kResultOk);
  ASSERT_EQ(b.outChanges.getParameterCount(), 3);
  EXPECT_EQ(b.outChanges.at(0)->id(), 403u);
  EXPECT_EQ(b.outChanges.at(1)->id(), 404u);
  EXPECT_EQ(b.outChanges.at(2)->id(), 101u);  // the plug-in's own outputs come after the meters
  EXPECT_EQ(p->extraOutputCalls, 1);
  EXPECT_EQ(p->blockDoneCalls, 1);
  ASSERT_EQ(b.outChanges.at(0)->points().size(), 1u);
  EXPECT_EQ(b.outChanges.at(0)->writes(), 1);
  EXPECT_EQ(b.outChanges.at(0)->points()[0].offset, 0);
  EXPECT_EQ(b.outChanges.at(0)->points()[0].value, 0.125);
  EXPECT_EQ(b.outChanges.at(1)->points()[0].value, 0.875);

  // No output list: nothing sent, nothing breaks. A list that gives no queue: skipped.
  b.data.outputParameterChanges = nullptr;
  EXPECT_EQ(p->process(b.data), kResultOk);
  EXPECT_EQ(p->extraOutputCalls, 1);
  EXPECT_EQ(p->blockDoneCalls, 2);
  MarkedBlock b2(steps());
  qx::testhost::ParameterChanges refusing(0, 0);
  b2.data.outputParameterChanges = &refusing;
  EXPECT_EQ(p->process(b2.data), kResultOk);
  EXPECT_EQ(refusing.getParameterCount(), 0);
  EXPECT_GT(refusing.refused(), 0);  // it asked

  // The fixture's meter is its output peak.
  auto f = makeInitialised<FixtureProcessor>();
  MarkedBlock b3(steps());
  ASSERT_EQ(f->process(b3.data), kResultOk);
  const ParamValueQueue* meter = b3.outChanges.find(qx::fixture::kTagMeter);
  ASSERT_NE(meter, nullptr);
  ASSERT_EQ(meter->points().size(), 1u);
  EXPECT_EQ(meter->writes(), 1);
  EXPECT_EQ(meter->points()[0].value, 0.5);  // unity gain, largest input 0.5
}

// A meter above full scale, or a value gone bad, still reaches the host as a normalised value.
TEST(Processor, OutputValuesStayInTheUnitRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double sent, got;
  } cases[] = {{0.25, 0.25}, {0.0, 0.0},  {1.0, 1.0},  {1.00677, 1.0},     {3.7e10, 1.0},
               {inf, 1.0},   {-0.2, 0.0}, {-inf, 0.0}, {std::nan(""), 0.0}};
  for (const auto& k : cases) {
    Changes out;
    qx::send_output_value(&out, 401, k.sent);
    const ParamValueQueue* q = out.find(401);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->points().size(), 1u);
    EXPECT_EQ(q->writes(), 1);
    EXPECT_EQ(q->points()[0].value, k.got) << k.sent;
  }
}

TEST(Processor, UnknownIdsAndOddQueuesAreIgnored) {
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  MarkedBlock b(steps());
  b.inChanges.add(999, {0.9});
  b.inChanges.add(403, {0.9});  // a meter tag is no parameter
  b.inChanges.add(101, {});     // no points
  ASSERT_EQ(p->process(b.data), kResultOk);
  EXPECT_DOUBLE_EQ(p->value(0), 0.25);
  EXPECT_DOUBLE_EQ(p->value(1), 0.75);
  EXPECT_DOUBLE_EQ(p->value(2), 3.0);
  EXPECT_DOUBLE_EQ(p->value(3), -1.0);
  EXPECT_FALSE(p->isBypassed());
}

// A host's point that is not finite is ignored; any other is held to 0..1. The values
// stored stay ones the state can carry.
TEST(Processor, HostPointsOutsideTheRangeAreHeldAndNonFiniteOnesIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<ParamValue> points;
    double stored;  // initial value 0.25 where the point is ignored
    bool bypass;    // the same points on the bypass, after it was set on
  };
  const Case cases[] = {
      {{-3.0}, 0.0, false}, {{4.0}, 1.0, true},       {{nan}, 0.25, true},     {{inf}, 0.25, true},
      {{-inf}, 0.25, true}, {{0.7, nan}, 0.25, true}, {{nan, 0.7}, 0.7, true}, {{1e300}, 1.0, true},
  };
  for (const Case& c : cases) {
    IPtr<WideFieldProcessor> p = makeInitialised<WideFieldProcessor>();
    MarkedBlock on(steps());
    on.inChanges.add(qx::kBypassId, {1.0});
    ASSERT_EQ(p->process(on.data), kResultOk);
    MarkedBlock b(steps());
    b.inChanges.add(101, c.points);
    b.inChanges.add(qx::kBypassId, c.points);
    ASSERT_EQ(p->process(b.data), kResultOk);
    EXPECT_EQ(p->value(0), c.stored) << c.points.back();
    EXPECT_EQ(p->isBypassed(), c.bypass) << c.points.back();
    MemoryStream saved;
    ASSERT_EQ(p->getState(&saved), kResultOk);
    saved.seek(0, IBStream::kIBSeekSet, nullptr);
    IPtr<WideFieldProcessor> other = makeInitialised<WideFieldProcessor>();
    EXPECT_EQ(other->setState(&saved), kResultOk) << c.points.back();
  }
}

TEST(Processor, EngineNeverGetsMoreChannelsThanBothSidesHave) {
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  MarkedBlock b(steps());
  b.outBus.numChannels = 1;  // a host that ignored the bus rule
  ASSERT_EQ(p->process(b.data), kResultOk);
  EXPECT_EQ(p->lastChannels, 1);
  b.outBus.numChannels = 2;
  b.inBus.numChannels = 1;
  ASSERT_EQ(p->process(b.data), kResultOk);
  EXPECT_EQ(p->lastChannels, 1);
}

// An engine of one channel, as the amp's: output 0 from input 0 at half gain, copied into
// output 1 when there are two channels; bypassed it copies one or two channels and leaves
// any other count alone.
class MonoEngineProcessor : public qx::EffectProcessor<MonoEngineProcessor, WideDesc> {
 public:
  void engine_process(float** out, float** in, int32 samples, int32 channels) {
    if (isBypassed()) {
      if (channels > 2) return;
      for (int32 c = 0; c < channels; ++c) std::copy(in[c], in[c] + samples, out[c]);
      return;
    }
    for (int32 i = 0; i < samples; ++i) out[0][i] = 0.5f * in[0][i];
    if (channels == 2) std::copy(out[0], out[0] + samples, out[1]);
  }
};

// Output channels the engine leaves alone carry their input; outputs without an input
// channel are silent. None keeps what the host's buffer held, bypassed or not.
TEST(Processor, ChannelsTheEngineLeavesAloneCarryTheirInput) {
  struct Case {
    int32 ins, outs, frames, maxBlock;
    bool bypass;
    std::string expect;  // per output channel: E engine, C copy of output 0, I input, S silence
  };
  const Case cases[] = {
      {6, 6, 16, 64, false, "EIIIII"},  // 5.1 on a one-channel engine
      {6, 6, 16, 64, true, "IIIIII"},   // bypassed: the engine copies nothing for six channels
      {2, 2, 16, 64, false, "EC"},
      {2, 2, 16, 64, true, "II"},
      {1, 3, 16, 64, false, "ESS"},                  // a host that ignored the bus rule
      {3, 1, 16, 64, false, "E"},                    // more inputs than outputs
      {40, 40, 16, 4, false, std::string(40, 'I')},  // too many channels to cut in pieces
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expect);
    SCOPED_TRACE(k.bypass ? "bypassed" : "processing");
    IPtr<MonoEngineProcessor> p = makeInitialised<MonoEngineProcessor>();
    ProcessSetup setup{kRealtime, kSample32, k.maxBlock, 44100.0};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    ASSERT_EQ(p->setActive(true), kResultOk);
    qx::test::WideBlock b(k.ins, k.outs, k.frames);
    ASSERT_EQ(b.run(p, k.bypass), kResultOk);
    for (std::size_t c = 0; c < b.out.size(); ++c) {
      SCOPED_TRACE(c);
      EXPECT_FALSE(b.holdsMarker(c));
      switch (k.expect[c]) {
        case 'E':
          for (int32 i = 0; i < k.frames; ++i) EXPECT_EQ(b.out[c][i], 0.5f * b.in[0][i]);
          break;
        case 'C':
          EXPECT_EQ(b.out[c], b.out[0]);
          break;
        case 'I':
          EXPECT_TRUE(b.carriesInput(c));
          break;
        default:
          EXPECT_TRUE(b.silent(c));
      }
    }
    p->setActive(false);
  }
}

TEST(Processor, BlockLongerThanAnnouncedIsProcessedInPieces) {
  auto p = makeInitialised<FixtureProcessor>();
  ProcessSetup s{kRealtime, kSample32, 3, 48000.0};
  ASSERT_EQ(p->setupProcessing(s), kResultOk);
  ASSERT_EQ(p->setActive(true), kResultOk);
  s.maxSamplesPerBlock = 2;  // a host changing the setup while active: the engine still has 3
  p->setupProcessing(s);
  MarkedBlock b(steps());  // 8 frames
  b.inChanges.add(qx::fixture::kParamGain, {0.25});
  ASSERT_EQ(p->process(b.data), kResultOk);
  EXPECT_EQ(p->engineRecord().blocks, 3);  // 3 + 3 + 2
  for (int32 i = 0; i < kFrames; ++i) {
    EXPECT_EQ(b.out[0][i], b.in[0][i] * 0.5f) << i;
    EXPECT_EQ(b.out[1][i], b.in[1][i] * 0.5f) << i;
  }
  p->setActive(false);
}

TEST(Processor, SetupProcessingKeepsUsableSetups) {
  auto p = makeInitialised<FixtureProcessor>();
  ProcessSetup s{kRealtime, kSample32, 512, 48000.0};
  for (double rate : {1000.0, 22050.0, 44100.0, 1234.5678, 384000.0})
    for (int32 block : {1, 64, 8192}) {
      s.sampleRate = rate;
      s.maxSamplesPerBlock = block;
      EXPECT_EQ(p->setupProcessing(s), kResultOk) << rate << " " << block;
    }
  s.symbolicSampleSize = kSample64;
  EXPECT_EQ(p->setupProcessing(s), kResultFalse);
  s.symbolicSampleSize = kSample32;
  for (double rate :
       {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    s.sampleRate = rate;
    s.maxSamplesPerBlock = 512;
    EXPECT_NE(p->setupProcessing(s), kResultOk) << rate;
  }
  s.sampleRate = 48000.0;
  s.maxSamplesPerBlock = 0;
  EXPECT_NE(p->setupProcessing(s), kResultOk);
}

//--- state

TEST(State, FixtureWritesBypassWordThenValues) {
  auto p = makeInitialised<FixtureProcessor>();
  MarkedBlock b(steps());
  b.inChanges.add(qx::kBypassId, {1.0});
  b.inChanges.add(qx::fixture::kParamGain, {0.1});  // 0.1 is not a float: narrowed on writing
  p->process(b.data);
  MemoryStream s;
  ASSERT_EQ(p->getState(&s), kResultOk);
  EXPECT_EQ(bytesOf(s), cat({le32(1), leFloat(0.1f)}));

  auto q = makeInitialised<FixtureProcessor>();
  s.seek(0, IBStream::kIBSeekSet, nullptr);
  ASSERT_EQ(q->setState(&s), kResultOk);
  EXPECT_TRUE(q->isBypassed());
  EXPECT_EQ(q->value(0), double(0.1f));  // widened again
  EXPECT_EQ(p->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(p->setState(nullptr), kResultFalse);
}

TEST(State, WideShapeWritesSwitchWordsAndStreamOrder) {
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  MemoryStream s;
  ASSERT_EQ(p->getState(&s), kResultOk);
  EXPECT_EQ(bytesOf(s), cat({le32(0), le32(0), leFloat(0.75f), leFloat(0.25f), leFloat(3.0f), leFloat(-1.0f)}));
}

TEST(State, BypassIsTrueForAnyNonZeroWord) {
  for (uint32 word : {1u, 2u, 0xFFFFFFFFu, 0x80000000u}) {
    auto p = makeInitialised<FixtureProcessor>();
    auto bytes = cat({le32(word), leFloat(0.5f)});
    ByteStream s(bytes);
    ASSERT_EQ(p->setState(&s), kResultOk);
    EXPECT_TRUE(p->isBypassed()) << word;
  }
}

// A state stream cut after the bypass word, and other broken streams, per form.
TEST(State, CutStreamFieldByFieldKeepsWhatWasRead) {
  auto full = cat({le32(1), le32(1), leFloat(0.5f), leFloat(0.125f), leFloat(2.0f), leFloat(4.0f)});
  struct Case {
    size_t length;
    bool bypass, sw;
    double v0, v1, v2, v3;  // slot values afterwards
  };
  // Initial: slots {0.25, 0.75, 3, -1}; stream order writes slot 1 first.
  const Case cases[] = {
      {0, false, false, 0.25, 0.75, 3.0, -1.0}, {3, false, false, 0.25, 0.75, 3.0, -1.0},
      {4, true, false, 0.25, 0.75, 3.0, -1.0},  // cut after the bypass word
      {8, true, true, 0.25, 0.75, 3.0, -1.0},   // after the switch word
      {10, true, true, 0.25, 0.75, 3.0, -1.0},  {12, true, true, 0.25, 0.5, 3.0, -1.0},
      {20, true, true, 0.125, 0.5, 2.0, -1.0},
  };
  for (const Case& c : cases) {
    auto p = makeInitialised<WideFieldProcessor>();
    std::vector<char> bytes(full.begin(), full.begin() + long(c.length));
    ByteStream s(bytes);
    EXPECT_EQ(p->setState(&s), kResultFalse) << c.length;
    EXPECT_EQ(p->isBypassed(), c.bypass) << c.length;
    EXPECT_EQ(p->isSwitchOn(0), c.sw) << c.length;
    EXPECT_EQ(p->value(0), c.v0) << c.length;
    EXPECT_EQ(p->value(1), c.v1) << c.length;
    EXPECT_EQ(p->value(2), c.v2) << c.length;
    EXPECT_EQ(p->value(3), c.v3) << c.length;
  }
  auto p = makeInitialised<WideFieldProcessor>();
  ByteStream s(full);
  EXPECT_EQ(p->setState(&s), kResultOk);
  EXPECT_EQ(p->value(3), 4.0);

  // The fixture (field by field) cut after its bypass word.
  auto f = makeInitialised<FixtureProcessor>();
  auto cut = le32(1);
  ByteStream cs(cut);
  EXPECT_EQ(f->setState(&cs), kResultFalse);
  EXPECT_TRUE(f->isBypassed());
  EXPECT_EQ(f->value(0), 0.5);
}

TEST(State, CutStreamAllOrNothingChangesNothing) {
  auto full = cat({le32(1), le32(1), leFloat(0.5f), leFloat(0.125f), leFloat(2.0f), leFloat(4.0f)});
  for (size_t length : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(23)}) {
    IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
    std::vector<char> bytes(full.begin(), full.begin() + long(length));
    ByteStream s(bytes);
    EXPECT_EQ(p->setState(&s), kResultFalse) << length;
    EXPECT_FALSE(p->isBypassed());
    EXPECT_FALSE(p->isSwitchOn(0));
    EXPECT_EQ(p->value(0), 0.25);
    EXPECT_EQ(p->value(1), 0.75);
    EXPECT_EQ(p->value(2), 3.0);
    EXPECT_EQ(p->value(3), -1.0);
  }
  IPtr<WideProcessor> p = makeInitialised<WideProcessor>();
  ByteStream s(full);
  EXPECT_EQ(p->setState(&s), kResultOk);
  EXPECT_TRUE(p->isBypassed());
  EXPECT_TRUE(p->isSwitchOn(0));
  EXPECT_EQ(p->value(0), 0.125);
  EXPECT_EQ(p->value(1), 0.5);
  EXPECT_EQ(p->value(2), 2.0);
  EXPECT_EQ(p->value(3), 4.0);
}

TEST(State, GarbageValuesAreRefusedLikeFailedReads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float paramValue, slotValue;
    bool ok;
  };
  const Case cases[] = {
      {0.0f, 100.0f, true},  // slots without parameter may hold any finite number
      {1.0f, -100.0f, true},  {nan, 0.0f, false}, {1.5f, 0.0f, false},  // a parameter holds 0..1
      {-0.001f, 0.0f, false}, {0.5f, inf, false}, {0.5f, nan, false},
  };
  for (const Case& c : cases) {
    auto bytes = cat({le32(1), le32(0), leFloat(c.paramValue), leFloat(0.5f), leFloat(c.slotValue), leFloat(0.0f)});
    IPtr<WideProcessor> all = makeInitialised<WideProcessor>();
    ByteStream s1(bytes);
    EXPECT_EQ(all->setState(&s1), c.ok ? kResultOk : kResultFalse);
    EXPECT_EQ(all->isBypassed(), c.ok);

    auto field = makeInitialised<WideFieldProcessor>();
    ByteStream s2(bytes);
    EXPECT_EQ(field->setState(&s2), c.ok ? kResultOk : kResultFalse);
    EXPECT_TRUE(field->isBypassed());  // read before the bad value
    EXPECT_TRUE(std::isfinite(field->value(1)) && field->value(1) >= 0 && field->value(1) <= 1);
    EXPECT_TRUE(std::isfinite(field->value(2)));
  }
}

// Random bytes of every length up to a full stream and beyond: never a crash, and the
// values afterwards are always ones the processor could hold.
TEST(State, RandomStreamsLeaveUsableValues) {
  qx::test::Lcg rng{12345};
  auto next = [&rng] { return rng.next() >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> bytes(next() % 30);
    for (char& c : bytes) c = char(next() & 0xFF);
    // Every fourth stream carries plausible floats, so that some are accepted.
    if (round % 4 == 0)
      for (size_t at = 8; at + 4 <= bytes.size(); at += 4) {
        auto f = leFloat(float(next() % 1000) / 999.0f);
        std::copy(f.begin(), f.end(), bytes.begin() + long(at));
      }
    IPtr<WideProcessor> all = makeInitialised<WideProcessor>();
    auto field = makeInitialised<WideFieldProcessor>();
    ByteStream s1(bytes), s2(bytes);
    const tresult r1 = all->setState(&s1);
    const tresult r2 = field->setState(&s2);
    EXPECT_EQ(r1, r2);
    if (bytes.size() < 24) {
      EXPECT_EQ(r1, kResultFalse);  // shorter than a full stream
    }
    for (std::size_t slot = 0; slot < 4; ++slot) {
      for (double v : {all->value(slot), field->value(slot)}) {
        ASSERT_TRUE(std::isfinite(v));
        if (slot < 2) {
          ASSERT_TRUE(v >= 0.0 && v <= 1.0);
        }
      }
    }
    if (r1 != kResultOk) {
      EXPECT_EQ(all->value(0), 0.25);  // all or nothing: nothing
    }
  }
}

TEST(State, ControllerFollowsProcessorState) {
  auto p = makeInitialised<FixtureProcessor>();
  MarkedBlock b(steps());
  b.inChanges.add(qx::kBypassId, {1.0});
  b.inChanges.add(qx::fixture::kParamGain, {0.75});
  p->process(b.data);
  MemoryStream s;
  ASSERT_EQ(p->getState(&s), kResultOk);
  s.seek(0, IBStream::kIBSeekSet, nullptr);

  IPtr<FUnknown> unknown(Steinberg::Vst::QXFixture::PlugController::createInstance(nullptr), false);
  FUnknownPtr<IEditController> c(unknown);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->initialize(nullptr), kResultOk);
  ASSERT_EQ(c->setComponentState(&s), kResultOk);
  EXPECT_EQ(c->getParamNormalized(qx::kBypassId), 1.0);
  EXPECT_EQ(c->getParamNormalized(qx::fixture::kParamGain), 0.75);
  EXPECT_EQ(c->setComponentState(nullptr), kResultFalse);
  auto bad = cat({le32(0), leFloat(std::numeric_limits<float>::quiet_NaN())});
  ByteStream badStream(bad);
  EXPECT_EQ(c->setComponentState(&badStream), kResultFalse);
  EXPECT_EQ(c->getParamNormalized(qx::kBypassId), 0.0);  // read before the bad value
  EXPECT_EQ(c->getParamNormalized(qx::fixture::kParamGain), 0.75);
  // Indices out of range are refused, not thrown at the host.
  ParameterInfo info;
  EXPECT_EQ(c->getParameterInfo(c->getParameterCount(), info), kInvalidArgument);
  EXPECT_EQ(c->getParameterInfo(-1, info), kInvalidArgument);
  EXPECT_EQ(c->getParameterInfo(0, info), kResultOk);
  FUnknownPtr<IUnitInfo> units(unknown);
  ASSERT_TRUE(units);
  UnitInfo unit;
  EXPECT_EQ(units->getUnitInfo(units->getUnitCount(), unit), kInvalidArgument);
  EXPECT_EQ(units->getUnitInfo(-1, unit), kInvalidArgument);
  MemoryStream dummy;
  EXPECT_EQ(c->getState(&dummy), kNotImplemented);
  c->terminate();
}

}  // namespace
