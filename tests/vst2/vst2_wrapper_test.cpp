// The VST2 wrapper driven as a VST2 host drives it: through the AEffect only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/vst2wrapper.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_probe.h"
#include "tests/vst2/probe_plugin.h"
#include "tools/testhost/hostile_vst2.h"
#include "tools/testhost/vst2mode.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// ---- this executable is also a module: its VST2 entry wraps the probe effect ----
bool InitModule() { return true; }
bool DeinitModule() { return true; }
// This executable's own VST2 entry (VSTPluginMain, declared below) wraps the probe effect under
// the unique ID 'PRFX'. RefusesWhatCannotServe checks that ID by going through the entry, as a
// host would.
AEffect* createEffectInstance(audioMasterCallback audioMaster) {
  return Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, vstFourCC('P', 'R', 'F', 'X'), audioMaster);
}
extern "C" AEffect* VSTPluginMain(audioMasterCallback);

namespace {

// One callback the host received. Only the opcode, index and float argument are kept, since those
// are what the tests compare.
struct HostCall {
  int32_t opcode;
  int32_t index;
  float opt;
};
// host() appends only while size is below capacity, so a push never reallocates, even in a
// callback that arrives during processReplacing. SetUp reserves 1024 entries; any calls beyond
// that are dropped silently.
std::vector<HostCall> gHostCalls;
// The answer to audioMasterVersion. A value of 0 makes create refuse the host, and tests that
// change it set it back to 2400.
intptr_t gVersionAnswer = 2400;
// Returned for audioMasterGetTime. Null means the host gives no time information, and the
// processor then counts samples since resume instead.
VstTimeInfo* gTime = nullptr;

intptr_t host(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == audioMasterVersion) return gVersionAnswer;
  if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(gTime);
  // Time queries are never recorded, so tests that count callbacks see only what the effect owes
  // the host.
  if (opcode != audioMasterGetTime && gHostCalls.size() < gHostCalls.capacity())
    gHostCalls.push_back({opcode, index, opt});
  return 0;
}

intptr_t call(AEffect* e, int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

// The buffer is filled with 0x7F before the call and terminated at byte 255. A call that writes
// nothing therefore returns 255 0x7F characters, which the tests compare against to prove that the
// effect left the buffer alone.
std::string text(AEffect* e, int32_t op, int32_t index = 0) {
  char buf[256];
  std::memset(buf, 0x7F, sizeof(buf));
  call(e, op, index, 0, buf);
  buf[255] = 0;
  return buf;
}

// Channel storage together with the float** array that VST2 expects. After the channel pointers
// the array holds one extra null entry; tests may overwrite single entries to stand for null
// channels.
struct Buffers {
  std::vector<std::vector<float>> data;
  std::vector<float*> ptrs;
  Buffers(int channels, int frames, float value = 0.f)
      : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), value)) {
    for (auto& d : data) ptrs.push_back(d.data());
    ptrs.push_back(nullptr);
  }
  float** get() { return ptrs.data(); }
};

// Every test starts from a freshly created effect with rate and block size set but not resumed.
// The probe records everything into one global log shared by all instances, so each field the
// tests read is reset before the effect is made.
class ProbeEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    // Restored because creation tests may leave the version answer at 0, which would make create
    // refuse.
    gVersionAnswer = 2400;
    gHostCalls.clear();
    gHostCalls.reserve(1024);
    probe::log().clear();
    // Gain 0.5 gives unity output, displayTag -1 marks a tag that has not arrived yet, and latency
    // 7 becomes the effect's initialDelay.
    probe::log().gain = 0.5;
    probe::log().displayTag = -1;
    probe::log().latency = 7;
    // The hooks hold lambdas that capture a test's locals by reference, so none may outlive its
    // test.
    probe::log().inProcess = nullptr;
    probe::log().onComponentState = nullptr;
    probe::log().onSetParam = nullptr;
    gTime = nullptr;
    // The notes and block lengths logs are reserved for the same reason as the change log: they
    // can grow during processing without allocating inside processReplacing.
    probe::log().changes.reserve(64);
    probe::log().notes.reserve(256);
    probe::log().blockLengths.reserve(256);
    // The log is reset before create because creating the effect already hands the processor's
    // first state to the controller, and the log counts that state.
    e = Vst::Vst2Wrapper::create(probe::factory(), cid(), vstFourCC('P', 'R', 'F', 'X'), host);
    ASSERT_NE(e, nullptr);
    call(e, effOpen);
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
    call(e, effSetBlockSize, 0, 64);
  }
  // The hooks are cleared before effClose so a lambda whose captures have gone out of scope cannot
  // run while the effect shuts down. e may be null when a test has given the effect up.
  void TearDown() override {
    probe::log().inProcess = nullptr;
    probe::log().onComponentState = nullptr;
    probe::log().onSetParam = nullptr;
    if (e) call(e, effClose);
  }
  // Virtual so that ProbeInstrument can reuse the same setup with another class ID.
  virtual const TUID& cid() const { return probe::effectCid; }
  // Searches by the short VST2 name, which is cut to 7 bytes, so a long title can only be found by
  // its cut form. Returns -1 if no parameter matches.
  int32_t indexOf(const char* name) {
    for (int32_t i = 0; i < e->numParams; ++i)
      if (text(e, effGetParamName, i) == name) return i;
    return -1;
  }
  AEffect* e = nullptr;
};

class ProbeInstrument : public ProbeEffect {
 protected:
  const TUID& cid() const override { return probe::instrumentCid; }
};

}  // namespace

// ---- ABI layout ----
TEST(AEffectLayout, OffsetsAreThoseOfTheBinaryInterface) {
  // Each entry pairs offsetof or sizeof as compiled with the figure the 64-bit binary interface
  // fixes, so a mismatch names the exact field.
  struct Field {
    size_t offset;
    size_t expected;
    const char* name;
  };
  // The figures follow from 8-byte pointers and 4-byte ints. magic is an int at 0 padded to 8, so
  // dispatcher sits at 8. The ints numPrograms to numOutputs fill 40 to 55, flags at 56 is padded
  // to 64, and future runs from 136 to the size of 192, which is 56 bytes.
  const Field fields[] = {
      {offsetof(AEffect, magic), 0, "magic"},
      {offsetof(AEffect, dispatcher), 8, "dispatcher"},
      {offsetof(AEffect, process), 16, "process"},
      {offsetof(AEffect, setParameter), 24, "setParameter"},
      {offsetof(AEffect, getParameter), 32, "getParameter"},
      {offsetof(AEffect, numPrograms), 40, "numPrograms"},
      {offsetof(AEffect, numParams), 44, "numParams"},
      {offsetof(AEffect, numInputs), 48, "numInputs"},
      {offsetof(AEffect, numOutputs), 52, "numOutputs"},
      {offsetof(AEffect, flags), 56, "flags"},
      {offsetof(AEffect, resvd1), 64, "resvd1"},
      {offsetof(AEffect, resvd2), 72, "resvd2"},
      {offsetof(AEffect, initialDelay), 80, "initialDelay"},
      {offsetof(AEffect, realQualities), 84, "realQualities"},
      {offsetof(AEffect, offQualities), 88, "offQualities"},
      {offsetof(AEffect, ioRatio), 92, "ioRatio"},
      {offsetof(AEffect, object), 96, "object"},
      {offsetof(AEffect, user), 104, "user"},
      {offsetof(AEffect, uniqueID), 112, "uniqueID"},
      {offsetof(AEffect, version), 116, "version"},
      {offsetof(AEffect, processReplacing), 120, "processReplacing"},
      {offsetof(AEffect, processDoubleReplacing), 128, "processDoubleReplacing"},
      {offsetof(AEffect, future), 136, "future"},
      {sizeof(AEffect), 192, "sizeof AEffect"},
      {offsetof(VstMidiEvent, deltaFrames), 8, "VstMidiEvent.deltaFrames"},
      {offsetof(VstMidiEvent, midiData), 24, "VstMidiEvent.midiData"},
      {offsetof(VstMidiEvent, detune), 28, "VstMidiEvent.detune"},
      {offsetof(VstEvents, events), 16, "VstEvents.events"},
      {offsetof(VstTimeInfo, tempo), 32, "VstTimeInfo.tempo"},
      {offsetof(VstTimeInfo, timeSigNumerator), 64, "VstTimeInfo.timeSigNumerator"},
      {offsetof(VstTimeInfo, flags), 84, "VstTimeInfo.flags"},
  };
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
  // The magic is checked as a number, so a changed constant fails here and not later in some host.
  EXPECT_EQ(kEffectMagic, 0x56737450);
  // vstFourCC puts the first character in the highest byte: 'Q' gives 0x51 at the top and 'M'
  // gives 0x4D at the bottom.
  EXPECT_EQ(vstFourCC('Q', 'X', 'A', 'M'), 0x5158414D);
}

// ---- creation ----
TEST(Vst2WrapperCreate, RefusesWhatCannotServe) {
  // A host that answers 0 to audioMasterVersion is refused, both through create and through the
  // module entry, which takes the same path.
  gVersionAnswer = 0;
  EXPECT_EQ(Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, host), nullptr)
      << "a host whose audioMasterVersion answers 0 is refused";
  EXPECT_EQ(VSTPluginMain(host), nullptr);
  gVersionAnswer = 2400;
  // A null callback, a null factory and a class ID the factory does not know each make create
  // return null.
  EXPECT_EQ(Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, nullptr), nullptr);
  EXPECT_EQ(Vst::Vst2Wrapper::create(nullptr, probe::effectCid, 1, host), nullptr);
  const TUID unknown = INLINE_UID(1, 2, 3, 4);
  EXPECT_EQ(Vst::Vst2Wrapper::create(probe::factory(), unknown, 1, host), nullptr);
  // Once the version answer is restored the entry serves. This effect is not the fixture's, so the
  // test closes it itself.
  AEffect* e = VSTPluginMain(host);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->uniqueID, vstFourCC('P', 'R', 'F', 'X'));
  call(e, effClose);
}

// ---- the effect as a host sees it ----
TEST_F(ProbeEffect, DescribesItself) {
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->object != nullptr, true);
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numParams, 4);
  EXPECT_EQ(e->numPrograms, 1);
  // Only these flags are masked in, so other flags the wrapper sets do not matter to the check.
  EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks), effFlagsCanReplacing | effFlagsProgramChunks);
  EXPECT_EQ(e->flags & (effFlagsIsSynth | effFlagsHasEditor), 0);
  EXPECT_EQ(e->initialDelay, 7);
  EXPECT_EQ(e->version, 1234);
  EXPECT_EQ(text(e, effGetEffectName), "ProbeFx");
  EXPECT_EQ(text(e, effGetProductString), "ProbeFx");
  EXPECT_EQ(text(e, effGetVendorString), "Probe Vendor");
  EXPECT_EQ(call(e, effGetVendorVersion), 1234);
  EXPECT_EQ(call(e, effGetPlugCategory), kPlugCategEffect);
  EXPECT_EQ(call(e, effGetVstVersion), 2400);
  // In VST2 a tail size of 1 means no tail, while 0 means unknown; the instrument test relies on
  // the difference.
  EXPECT_EQ(call(e, effGetTailSize), 1) << "no tail";
  struct {
    const char* what;
    intptr_t answer;
  } const canDo[] = {{"receiveVstEvents", -1},  {"receiveVstMidiEvent", -1}, {"plugAsChannelInsert", 1}, {"bypass", 1},
                     {"receiveVstTimeInfo", 1}, {"sendVstEvents", -1},       {"somethingElse", 0}};
  for (const auto& c : canDo) EXPECT_EQ(call(e, effCanDo, 0, 0, const_cast<char*>(c.what)), c.answer) << c.what;
  // Editor opcodes answer 0 until the editor exists.
  void* rect = nullptr;
  // With no editor the editor opcodes answer 0, and effEditOpen must cope with a null window
  // pointer.
  EXPECT_EQ(call(e, effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(call(e, effEditOpen, 0, 0, nullptr), 0);
  EXPECT_EQ(call(e, effEditClose), 0);
}

TEST_F(ProbeEffect, ParameterNamesLabelsAndTexts) {
  const int32_t gain = indexOf("Gain");
  ASSERT_GE(gain, 0);
  // The display values fit a range of -10 to +10 dB spread linearly over 0 to 1: 0.5 gives 0 dB,
  // 0.75 gives 0.75×20−10 = 5 dB, and "-10" parses back to 0.
  EXPECT_EQ(text(e, effGetParamLabel, gain), "dB");
  EXPECT_FLOAT_EQ(e->getParameter(e, gain), 0.5f);
  EXPECT_EQ(text(e, effGetParamDisplay, gain), "0.0 dB");
  e->setParameter(e, gain, 0.75f);
  EXPECT_EQ(text(e, effGetParamDisplay, gain), "5.0 dB");
  EXPECT_EQ(call(e, effString2Parameter, gain, 0, const_cast<char*>("-10")), 1);
  EXPECT_FLOAT_EQ(e->getParameter(e, gain), 0.f);
  EXPECT_EQ(call(e, effCanBeAutomated, gain), 1);
  // The meter is written by the processor, so it is offered to the host as not automatable.
  EXPECT_EQ(call(e, effCanBeAutomated, indexOf("Meter")), 0);
  // Bad indices and null pointers.
  for (int32_t bad : {-1, e->numParams, 1 << 30}) {
    EXPECT_EQ(e->getParameter(e, bad), 0.f);
    e->setParameter(e, bad, 0.5f);
    EXPECT_EQ(text(e, effGetParamName, bad), std::string(255, '\x7F'));
    EXPECT_EQ(call(e, effCanBeAutomated, bad), 0);
  }
  // Every opcode that takes a pointer is called with null; the test passes as long as none of them
  // crashes.
  for (int32_t op :
       {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName, effGetEffectName, effGetVendorString,
        effGetProductString, effCanDo, effGetChunk, effSetChunk, effProcessEvents, effGetInputProperties,
        effGetOutputProperties, effSetProgramName, effString2Parameter, effGetProgramNameIndexed})
    call(e, op, 0, 0, nullptr);
  // Out-of-range and non-finite values are clamped or ignored.
  e->setParameter(e, gain, 7.f);
  EXPECT_EQ(e->getParameter(e, gain), 1.f);
  e->setParameter(e, gain, NAN);
  EXPECT_EQ(e->getParameter(e, gain), 1.f);
  // Texts are UTF-8, cut to the ABI's 7 bytes and a terminator, never inside a character;
  // the whole name comes with the parameter's properties.
  const int32_t longName = 3;
  EXPECT_EQ(text(e, effGetParamName, longName), "0123456");
  // The label is a two-byte UTF-8 character followed by 's', 3 bytes in all, so it fits whole.
  EXPECT_EQ(text(e, effGetParamLabel, longName), "\xC2\xB5s");
  VstParameterProperties props;
  // Filling the struct with 0x7F makes the STREQ checks below prove that each string was
  // terminated by the effect.
  std::memset(&props, 0x7F, sizeof props);
  EXPECT_EQ(call(e, effGetParameterProperties, longName, 0, &props), 1);
  // The full title of 30 digits and two two-byte characters comes through uncut in label, while
  // shortLabel holds the 7-byte form.
  EXPECT_STREQ(props.label, "012345678901234567890123456789\xC3\xB6\xC3\xB6");
  EXPECT_STREQ(props.shortLabel, "0123456");
  // Flags 0 means the effect claims no range, step or category information for this parameter.
  EXPECT_EQ(props.flags, 0);
  EXPECT_EQ(call(e, effGetParameterProperties, gain, 0, &props), 1);
  EXPECT_STREQ(props.label, "Gain");
  // An index past the end or a null struct answers 0 and writes nothing.
  EXPECT_EQ(call(e, effGetParameterProperties, e->numParams, 0, &props), 0);
  EXPECT_EQ(call(e, effGetParameterProperties, gain, 0, nullptr), 0);
  // Every text a host asks for fits the ABI's buffer sizes.
  std::vector<std::string> failed;
  // The tool runs each text check it knows and reports each result to the callback; only the names
  // of failed checks are collected.
  qx::testhost::vst2TextSizes(e, [&failed](bool ok, const std::string& what) {
    if (!ok) failed.push_back(what);
    return ok;
  });
  // gtest streams the message only when the check fails, so front() is never read from an empty
  // list.
  EXPECT_TRUE(failed.empty()) << failed.front();
}

// Names differ as hosts compare them, worked out again when the controller's titles change.
TEST_F(ProbeEffect, NamesAreMadeAgainWhenTitlesChange) {
  const int32_t longName = 3;
  // The new title differs from the first parameter's "Gain" only in case.
  probe::setTitle(probe::kLongName, u"gain");
  // Short names are worked out once, so the effect keeps the old name until the controller reports
  // that titles changed.
  EXPECT_EQ(text(e, effGetParamName, longName), "0123456") << "until the controller reports the change";
  gHostCalls.clear();
  EXPECT_EQ(probe::log().handler->restartComponent(kParamTitlesChanged), kResultOk);
  EXPECT_EQ(text(e, effGetParamName, 0), "Gain");
  // The cut name becomes "gain2" even though "gain" and "Gain" differ byte for byte, so the
  // comparison that keeps names apart ignores case.
  EXPECT_EQ(text(e, effGetParamName, longName), "gain2");
  VstParameterProperties props{};
  EXPECT_EQ(call(e, effGetParameterProperties, longName, 0, &props), 1);
  // Only the short name gets the suffix; the full label stays as the controller titled it.
  EXPECT_STREQ(props.label, "gain");
  EXPECT_STREQ(props.shortLabel, "gain2");
  // A titles change costs the host exactly one audioMasterUpdateDisplay.
  ASSERT_EQ(gHostCalls.size(), 1u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterUpdateDisplay);
}

TEST_F(ProbeEffect, EveryOpcodeIsSafeWithNullPointersAndBadNumbers) {
  // Both a null effect pointer and the real one are passed with every opcode from -2 to 127 except
  // effClose, which would destroy the effect. Indices, values and the float are extreme or NaN,
  // and every pointer is null.
  for (AEffect* who : {static_cast<AEffect*>(nullptr), e})
    for (int32_t op = -2; op < 128; ++op) {
      if (op == effClose) continue;
      for (int32_t index : {-1, 0, 1 << 30})
        for (intptr_t value : {intptr_t(-1), intptr_t(0), intptr_t(1) << 40}) {
          e->dispatcher(who, op, index, value, nullptr, NAN);
          e->dispatcher(who, op, index, value, nullptr, -1.f);
        }
    }
  // Still working afterwards.
  call(e, effSetBlockSize, 0, 64);
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 64, 1.f), out(2, 64);
  e->processReplacing(e, in.get(), out.get(), 64);
  // Input 1 at gain 0.5 comes out as 1.
  EXPECT_EQ(out.data[0][5], 1.f);
  // Calls through a null effect read 0 and otherwise do nothing.
  EXPECT_EQ(e->getParameter(nullptr, 0), 0.f);
  e->setParameter(nullptr, 0, 0.5f);
  e->processReplacing(nullptr, in.get(), out.get(), 64);
}

TEST_F(ProbeEffect, HostChangesReachTheProcessorOnceAtOffsetZero) {
  const int32_t gain = indexOf("Gain");
  call(e, effMainsChanged, 0, 1);
  // Resume both activates the processor and starts processing, with the rate and block size set in
  // SetUp.
  EXPECT_TRUE(probe::log().active && probe::log().processing);
  EXPECT_EQ(probe::log().maxBlock, 64);
  EXPECT_EQ(probe::log().sampleRate, 48000.0);
  Buffers in(2, 64, 1.f), out(2, 64);
  e->setParameter(e, gain, 0.2f);
  // Two writes before one block collapse into one change carrying the later value.
  e->setParameter(e, gain, 0.25f);  // only the last value counts
  e->processReplacing(e, in.get(), out.get(), 64);
  // The log keeps only the changes of the latest call with changes, which is why index 0 is always
  // the newest one.
  ASSERT_EQ(probe::log().callsWithChanges, 1);
  ASSERT_EQ(probe::log().changes.size(), 1u);
  EXPECT_EQ(probe::log().changes[0].id, probe::kGain);
  EXPECT_EQ(probe::log().changes[0].offset, 0);
  EXPECT_EQ(probe::log().changes[0].value, 0.25);
  // The probe's numbers here fit output = 2 × gain × input: 0.25 gives 0.5 from an input of 1, in
  // the same way that 0.125 gives 0.25 and 0.3 gives 0.6 in later tests.
  EXPECT_EQ(out.data[1][63], 0.5f);
  e->processReplacing(e, in.get(), out.get(), 64);
  EXPECT_EQ(probe::log().callsWithChanges, 1) << "no repeat in the next block";
  // Writing back exactly what was read still counts as a change and reaches the processor,
  // carrying the value already held.
  e->setParameter(e, gain, e->getParameter(e, gain));
  e->processReplacing(e, in.get(), out.get(), 64);
  ASSERT_EQ(probe::log().callsWithChanges, 2) << "a value written back as the host read it still arrives";
  EXPECT_EQ(probe::log().changes[0].value, 0.25) << "as the value held, which changes nothing";
  EXPECT_EQ(out.data[1][63], 0.5f);
  // The meter value the processor reports is what the host reads, and reaches the controller.
  const int32_t meter = indexOf("Meter");
  // A value the processor reports, such as the meter's 0.75, is what the host reads, and
  // effEditIdle passes it on to the controller.
  EXPECT_EQ(e->getParameter(e, meter), 0.75f);
  call(e, effEditIdle);
  EXPECT_EQ(probe::log().controller->getParamNormalized(probe::kMeter), 0.75);
  EXPECT_EQ(probe::log().controller->getParamNormalized(probe::kGain), 0.25);
  EXPECT_EQ(probe::log().displayTag, 0.625) << "an unlisted display tag still reaches the controller, last point";
  // Bypass through effSetBypass.
  EXPECT_EQ(call(e, effSetBypass, 0, 1), 1);
  e->processReplacing(e, in.get(), out.get(), 64);
  ASSERT_EQ(probe::log().changes.size(), 1u);
  EXPECT_EQ(probe::log().changes[0].id, probe::kBypass);
  EXPECT_EQ(probe::log().changes[0].value, 1.0);
  // Suspend undoes both steps of the resume.
  call(e, effMainsChanged, 0, 0);
  EXPECT_FALSE(probe::log().active || probe::log().processing);
}

// A value written back as the host read it (a float) is not lost when another value changes
// before the next block (the value held may be about to move with it): it reaches the
// processor with that change, as the exact value held, however the float rounds it. Alone
// it changes nothing.
TEST_F(ProbeEffect, AValueWrittenBackGoesToTheProcessorAsTheValueHeld) {
  const int32_t gain = indexOf("Gain"), bypass = indexOf("Bypass");
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 64, 1.f), out(2, 64);
  // "-3.3" parses to a normalized gain that no float can hold, so a float written back would
  // differ from it; the ASSERT below makes sure of that.
  ASSERT_EQ(call(e, effString2Parameter, gain, 0, const_cast<char*>("-3.3")), 1);
  e->processReplacing(e, in.get(), out.get(), 64);
  const double held = probe::log().gain;
  ASSERT_NE(held, static_cast<double>(static_cast<float>(held))) << "a value no float holds";
  // Each case writes the gain back as read, either alone or before or after a bypass toggle. Every
  // case must cost exactly one call with changes.
  struct Case {
    const char* name;
    bool withChange, gainFirst;
  } const cases[] = {{"alone", false, true},
                     {"written back before a change", true, true},
                     {"written back after a change", true, false}};
  for (const Case& c : cases) {
    const int calls = probe::log().callsWithChanges;
    if (c.gainFirst) e->setParameter(e, gain, e->getParameter(e, gain));
    // The bypass is flipped from whatever it is now, so each case is a real change.
    if (c.withChange) e->setParameter(e, bypass, e->getParameter(e, bypass) > 0.5f ? 0.f : 1.f);
    if (!c.gainFirst) e->setParameter(e, gain, e->getParameter(e, gain));
    e->processReplacing(e, in.get(), out.get(), 64);
    ASSERT_EQ(probe::log().callsWithChanges, calls + 1) << c.name;
    ASSERT_EQ(probe::log().changes.size(), c.withChange ? 2u : 1u) << c.name;
    // The gain is listed first even when it was written after the bypass, so the list does not
    // follow the order of the writes.
    EXPECT_EQ(probe::log().changes[0].id, probe::kGain) << c.name;
    EXPECT_EQ(probe::log().changes[0].value, held) << c.name << ": the exact value held, not the float written";
    EXPECT_EQ(probe::log().gain, held) << c.name;
  }
}

// The controller's declared default is not what its processor starts with: the effect
// holds the processor's value, which the controller took with the state it is made with.
TEST_F(ProbeEffect, AFreshEffectHoldsTheValuesItsProcessorPlays) {
  // The fixture's effect is closed so that a new one can be made with the probe starting at gain
  // 0.3. e is reassigned, so TearDown closes the new effect.
  call(e, effClose);
  probe::log().startGain = 0.3;
  e = Vst::Vst2Wrapper::create(probe::factory(), cid(), vstFourCC('P', 'R', 'F', 'X'), host);
  // startGain is put back right away so that only this instance starts at 0.3.
  probe::log().startGain = 0.5;
  ASSERT_NE(e, nullptr);
  const int32_t gain = indexOf("Gain");
  EXPECT_EQ(e->getParameter(e, gain), 0.3f) << "not the declared default 0.5";
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 64, 1.f), out(2, 64);
  e->setParameter(e, gain, e->getParameter(e, gain));
  e->processReplacing(e, in.get(), out.get(), 64);
  ASSERT_EQ(probe::log().changes.size(), 1u);
  // 0.3 as a double, not the float 0.3 widened, so the processor receives the value it holds and
  // not the host's rounding.
  EXPECT_EQ(probe::log().changes[0].value, 0.3);
  EXPECT_EQ(probe::log().gain, 0.3);
}

TEST_F(ProbeEffect, TheLastValueSetFromAnotherThreadArrives) {
  const int32_t gain = indexOf("Gain");
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 64, 1.f), out(2, 64);
  std::atomic<bool> done{false};
  // 20000 writes that cycle from 0 to 0.999, then 0.125. Blocks run on this thread the whole time,
  // and one more block after the join must deliver the final write.
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) e->setParameter(e, gain, static_cast<float>(i % 1000) / 1000.f);
    e->setParameter(e, gain, 0.125f);
    done = true;
  });
  while (!done) e->processReplacing(e, in.get(), out.get(), 64);
  writer.join();
  e->processReplacing(e, in.get(), out.get(), 64);
  EXPECT_EQ(probe::log().gain.load(), 0.125);
  // 2 × 0.125 × 1 = 0.25.
  EXPECT_EQ(out.data[0][0], 0.25f);
}

TEST_F(ProbeEffect, ControllerEditsBecomeAutomation) {
  const int32_t gain = indexOf("Gain");
  ASSERT_NE(probe::log().handler, nullptr);
  call(e, effMainsChanged, 0, 1);
  gHostCalls.clear();
  // The controller's begin, perform and end edit become audioMasterBeginEdit, audioMasterAutomate
  // and audioMasterEndEdit, in that order, with the VST2 index and the value as the float
  // argument.
  probe::log().handler->beginEdit(probe::kGain);
  probe::log().handler->performEdit(probe::kGain, 0.125);
  probe::log().handler->endEdit(probe::kGain);
  // An ID the controller does not have is refused with kInvalidArgument and reaches the host as
  // nothing, which keeps the count at 3.
  EXPECT_EQ(probe::log().handler->performEdit(12345, 0.5), kInvalidArgument);
  ASSERT_EQ(gHostCalls.size(), 3u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterBeginEdit);
  EXPECT_EQ(gHostCalls[1].opcode, audioMasterAutomate);
  EXPECT_EQ(gHostCalls[1].index, gain);
  EXPECT_EQ(gHostCalls[1].opt, 0.125f);
  EXPECT_EQ(gHostCalls[2].opcode, audioMasterEndEdit);
  // The edit is visible to the host at once and reaches the processor with the next block.
  EXPECT_EQ(e->getParameter(e, gain), 0.125f);
  Buffers in(2, 64, 1.f), out(2, 64);
  e->processReplacing(e, in.get(), out.get(), 64);
  ASSERT_EQ(probe::log().changes.size(), 1u);
  EXPECT_EQ(probe::log().changes[0].value, 0.125);
}

TEST_F(ProbeEffect, HostBufferQuirks) {
  call(e, effMainsChanged, 0, 1);
  // 197 frames against an announced block of 64 are split into pieces of 64, 64, 64 and 5, which
  // every case checks.
  const int frames = 64 * 3 + 5;  // longer than the announced block
  struct Case {
    const char* name;
    bool inPlace, nullInputs, nullOutputs, nullChannel;
  } const cases[] = {
      {"separate", false, false, false, false},
      {"in place", true, false, false, false},
      {"no inputs", false, true, false, false},
      {"no outputs", false, false, true, false},
      {"one null input channel", false, false, false, true},
  };
  for (const Case& c : cases) {
    // Outputs start at 9 so that any frame the effect leaves unwritten shows. Inputs ramp 0, 1, 2
    // … so that a misplaced piece shows as well.
    Buffers in(2, frames), out(2, frames, 9.f);
    for (int i = 0; i < frames; ++i)
      in.data[0][static_cast<size_t>(i)] = in.data[1][static_cast<size_t>(i)] = static_cast<float>(i);
    // A null entry in the channel array must read as silence on that channel only.
    if (c.nullChannel) in.ptrs[1] = nullptr;
    probe::log().blockLengths.clear();
    float** ins = c.nullInputs ? nullptr : in.get();
    float** outs = c.nullOutputs ? nullptr : c.inPlace ? in.get() : out.get();
    e->processReplacing(e, ins, outs, frames);
    EXPECT_EQ(probe::log().blockLengths, (std::vector<int32_t>{64, 64, 64, 5})) << c.name;
    // With no outputs there is nothing to compare, but the processor must still have run all four
    // pieces.
    if (c.nullOutputs) continue;
    auto& result = c.inPlace ? in.data : out.data;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < frames; ++i) {
        const bool silent = c.nullInputs || (c.nullChannel && ch == 1);
        ASSERT_EQ(result[static_cast<size_t>(ch)][static_cast<size_t>(i)], silent ? 0.f : static_cast<float>(i))
            << c.name << " channel " << ch << " frame " << i;
      }
  }
  // Zero frames and the deprecated accumulating call.
  Buffers in(2, 64, 1.f), out(2, 64, 1.f);
  probe::log().blockLengths.clear();
  // Zero or negative frame counts must not reach the processor at all.
  e->processReplacing(e, in.get(), out.get(), 0);
  e->processReplacing(e, in.get(), out.get(), -3);
  EXPECT_TRUE(probe::log().blockLengths.empty());
  // The old accumulating call adds to what the host's buffer holds: 1 already there plus 1 at
  // unity gain gives 2.
  e->process(e, in.get(), out.get(), 64);
  EXPECT_EQ(out.data[0][10], 2.f) << "accumulates onto the host's output";
  call(e, effMainsChanged, 0, 0);
  // Suspended: silence, processor not called.
  probe::log().blockLengths.clear();
  // When suspended, the output is overwritten with silence and the processor is not called.
  e->processReplacing(e, in.get(), out.get(), 64);
  EXPECT_EQ(out.data[0][10], 0.f);
  EXPECT_TRUE(probe::log().blockLengths.empty());
}

TEST_F(ProbeEffect, ProcessReplacingAllocatesNothing) {
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 200, 0.5f), out(2, 200);
  // This first block runs outside the counted section, so anything set up on the first call is not
  // counted.
  e->processReplacing(e, in.get(), out.get(), 64);
  // AllocationCount counts allocations from here; count() is read at the end and must be 0.
  const qx::test::AllocationCount count;
  for (int i = 0; i < 20; ++i) {
    // Writes to parameters 0 to 2 before each block. The blocks alternate between 200 frames,
    // split as the announced block allows, and 64, with a 17-frame in-place call after each.
    e->setParameter(e, i % 3, 0.1f * static_cast<float>(i % 10));
    e->processReplacing(e, in.get(), out.get(), i % 2 ? 64 : 200);
    e->processReplacing(e, in.get(), in.get(), 17);
  }
  EXPECT_EQ(count.count(), 0);
}

TEST_F(ProbeEffect, ChunkIsTheProcessorState) {
  const int32_t gain = indexOf("Gain");
  call(e, effMainsChanged, 0, 1);
  e->setParameter(e, gain, 0.3f);
  Buffers in(2, 64, 1.f), out(2, 64);
  e->processReplacing(e, in.get(), out.get(), 64);
  void* data = nullptr;
  const intptr_t size = call(e, effGetChunk, 0, 0, &data);
  // The probe's state is 28 bytes.
  ASSERT_EQ(size, 28);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  e->setParameter(e, gain, 0.9f);
  e->processReplacing(e, in.get(), out.get(), 64);
  // Setting the chunk answers 1 and puts the processor back at 0.3. The controller takes the same
  // state, so both sides agree exactly.
  EXPECT_EQ(call(e, effSetChunk, 0, size, chunk.data()), 1);
  EXPECT_FLOAT_EQ(e->getParameter(e, gain), 0.3f) << "the controller took the state";
  EXPECT_EQ(probe::log().controller->getParamNormalized(probe::kGain), probe::log().gain.load());
  e->processReplacing(e, in.get(), out.get(), 64);
  // 2 × 0.3 × 1 = 0.6, so the processor plays the restored state.
  EXPECT_FLOAT_EQ(out.data[0][0], 0.6f);
  data = nullptr;
  // Index 1 asks for the program chunk, as opposed to the bank, and the bytes are the same.
  ASSERT_EQ(call(e, effGetChunk, 1, 0, &data), size);
  EXPECT_EQ(std::memcmp(data, chunk.data(), chunk.size()), 0);
  // A host value set before a chunk arrives does not override the chunk.
  e->setParameter(e, gain, 0.9f);
  EXPECT_EQ(call(e, effSetChunk, 0, size, chunk.data()), 1);
  e->processReplacing(e, in.get(), out.get(), 64);
  EXPECT_FLOAT_EQ(out.data[0][0], 0.6f);
  // Refused chunks change nothing.
  std::vector<uint8_t> garbage(28, 0xEE);
  EXPECT_EQ(call(e, effSetChunk, 0, 28, garbage.data()), 0);
  EXPECT_EQ(call(e, effSetChunk, 0, 5, chunk.data()), 0);
  EXPECT_EQ(call(e, effSetChunk, 0, 0, chunk.data()), 0);
  EXPECT_EQ(call(e, effSetChunk, 0, 28, nullptr), 0);
  EXPECT_EQ(call(e, effSetChunk, 0, 27, chunk.data()), 0) << "cut by one byte";
  EXPECT_FLOAT_EQ(e->getParameter(e, gain), 0.3f);
}

// The controller takes the processor's state while the effect is made, before it has the
// wrapper as its handler: a controller that asks its host to read its values again after a
// state would otherwise call the VST2 host back before the host has the effect. A chunk
// later reaches a controller that has its handler.
TEST_F(ProbeEffect, TheFirstStateReachesTheControllerBeforeItsHandler) {
  // Exactly one state reached the controller while it had no handler, during create; none has
  // arrived with a handler yet.
  EXPECT_EQ(probe::log().statesWithoutHandler, 1);
  EXPECT_EQ(probe::log().statesWithHandler, 0);
  EXPECT_NE(probe::log().handler, nullptr);
  void* data = nullptr;
  const intptr_t size = call(e, effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  EXPECT_EQ(call(e, effSetChunk, 0, size, chunk.data()), 1);
  // A chunk set later reaches the controller once it has its handler.
  EXPECT_EQ(probe::log().statesWithHandler, 1);
}

// A rate or block size set while resumed never reaches the processor under the audio
// thread: it is kept and handed over at the next resume.
TEST_F(ProbeEffect, RateAndBlockChangesWhileRunning) {
  call(e, effMainsChanged, 0, 1);
  const struct {
    float rate;
    intptr_t block;
    intptr_t answerRate, answerBlock;
  } cases[] = {{1000.f, 1, 1, 1}, {384000.f, 8192, 1, 1}, {-5.f, 0, 0, 0}, {NAN, -1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(call(e, effSetSampleRate, 0, 0, nullptr, c.rate), c.answerRate);
    EXPECT_EQ(call(e, effSetBlockSize, 0, c.block), c.answerBlock);
    EXPECT_TRUE(probe::log().active && probe::log().processing) << "still running";
  }
  // While running, the processor keeps the 48 kHz rate and 64-frame block it was resumed with.
  EXPECT_EQ(probe::log().sampleRate, 48000.0);
  EXPECT_EQ(probe::log().maxBlock, 64);
  Buffers in(2, 8192, 1.f), out(2, 8192);
  // 8192 frames still pass through, cut into pieces no longer than the 64 the processor was set up
  // for.
  e->processReplacing(e, in.get(), out.get(), 8192);
  EXPECT_EQ(out.data[1][8191], 1.f);
  EXPECT_EQ(*std::max_element(probe::log().blockLengths.begin(), probe::log().blockLengths.end()), 64);
  // Suspend and resume hand over the last valid values kept, 384000 and 8192; the invalid values
  // after them overrode nothing.
  call(e, effMainsChanged, 0, 0);
  call(e, effMainsChanged, 0, 1);
  EXPECT_EQ(probe::log().sampleRate, 384000.0);
  EXPECT_EQ(probe::log().maxBlock, 8192);
  probe::log().clear();
  e->processReplacing(e, in.get(), out.get(), 8192);
  // The whole 8192 frames now fit one piece.
  EXPECT_EQ(probe::log().blockLengths, std::vector<int32_t>{8192});
}

// A suspend from the host's UI thread while its audio thread is inside processReplacing:
// the processor stops only once the block it runs has ended.
TEST_F(ProbeEffect, ASuspendWaitsForTheBlockUnderWay) {
  call(e, effMainsChanged, 0, 1);
  std::atomic<bool> inside{false}, release{false}, suspended{false};
  // The hook holds the audio thread inside the processor until release is set, so the suspend
  // arrives while a block is running.
  probe::log().inProcess = [&] {
    inside = true;
    while (!release) std::this_thread::yield();
  };
  Buffers in(2, 64, 1.f), out(2, 64);
  std::thread audio([&] { e->processReplacing(e, in.get(), out.get(), 64); });
  while (!inside) std::this_thread::yield();
  std::thread ui([&] {
    call(e, effMainsChanged, 0, 0);
    suspended = true;
  });
  // The suspend gets 50 ms. If it returned in that time, it did not wait for the block.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(suspended) << "the suspend returned while the block ran";
  EXPECT_TRUE(probe::log().processing) << "the processor was stopped under the block";
  release = true;
  audio.join();
  ui.join();
  EXPECT_TRUE(suspended);
  EXPECT_FALSE(probe::log().processing || probe::log().active);
  // The block ended normally even though a suspend was pending during it.
  EXPECT_EQ(out.data[0][63], 1.f) << "the block ran whole";
}

namespace {
// A host whose audio thread, asked for its time, waits for its UI thread to finish a
// suspend (as a host does that takes one lock for both): at most 2 s.
std::atomic<bool> gAskedForTime{false}, gSuspended{false}, gWaitedInVain{false};
// The audio thread waits in its time query for the suspend, for up to 2 s. If the suspend waited
// for this callback in turn, the wait would only end by timing out, and gWaitedInVain records
// that.
intptr_t hostWaitingForSuspend(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode != audioMasterGetTime) return 0;
  gAskedForTime = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!gSuspended && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  gWaitedInVain = !gSuspended;
  return 0;
}
}  // namespace

// A suspend waits for nothing when no block runs the processor: not for an audio thread
// that is in the host's own callback, nor for a call that ended in an exception.
TEST_F(ProbeEffect, ASuspendDoesNotWaitWhenNoBlockRuns) {
  // A second effect with its own host, next to the fixture's. It shares the probe log, which is
  // cleared before its block.
  AEffect* x = Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, hostWaitingForSuspend);
  ASSERT_NE(x, nullptr);
  call(x, effSetBlockSize, 0, 64);
  call(x, effMainsChanged, 0, 1);
  gAskedForTime = gSuspended = gWaitedInVain = false;
  // Outputs start at 0.5 so the silence a suspended effect writes is visible.
  Buffers in(2, 64, 1.f), out(2, 64, 0.5f);
  probe::log().clear();
  std::thread audio([&] { x->processReplacing(x, in.get(), out.get(), 64); });
  while (!gAskedForTime) std::this_thread::yield();
  // Suspend runs on this thread while the audio thread is still in the host's time callback and
  // not yet in the processor.
  call(x, effMainsChanged, 0, 0);
  gSuspended = true;
  audio.join();
  EXPECT_FALSE(gWaitedInVain) << "the suspend waited for the host's own callback";
  // The block that resumes after the suspend must neither run the processor nor leave the host's
  // 0.5 in place.
  EXPECT_TRUE(probe::log().blockLengths.empty()) << "the suspended effect ran a block";
  EXPECT_EQ(out.data[0][0], 0.f) << "a suspended effect gives silence";
  call(x, effClose);

  call(e, effMainsChanged, 0, 1);
  // The processor throws, and the exception comes out of processReplacing to the caller.
  probe::log().inProcess = [] { throw std::runtime_error("the processor failed"); };
  EXPECT_THROW(e->processReplacing(e, in.get(), out.get(), 64), std::runtime_error);
  probe::log().inProcess = nullptr;
  std::atomic<bool> suspended{false};
  std::thread ui([&] {
    call(e, effMainsChanged, 0, 0);
    suspended = true;
  });
  // Up to about 2 s, in 1 ms steps, for the suspend to finish on its own thread.
  for (int k = 0; k < 2000 && !suspended; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!suspended) {
    // The effect stays counted as inside a call: it can be neither suspended nor closed.
    ui.detach();
    // e is dropped so that TearDown does not call effClose on an effect still counted as being
    // inside a call, a call that would block the same way.
    e = nullptr;
    FAIL() << "the suspend waits for a call that ended in an exception";
  }
  ui.join();
  EXPECT_FALSE(probe::log().processing);
  // After resuming, the effect must play again at unity.
  call(e, effMainsChanged, 0, 1);
  e->processReplacing(e, in.get(), out.get(), 64);
  EXPECT_EQ(out.data[1][10], 1.f) << "it plays again once resumed";
}

// ---- callbacks owed to the host ----
namespace {
// A host that records each callback, whether it came while a dispatcher call of the test
// was under way, and whether the effect's locks were free then: another thread's
// effGetParamDisplay (the controller's lock) and effGetTailSize (the setup lock) must get
// through within 2 s.
struct Owed {
  // One callback the effect owed the host, with the two checks made when it arrived.
  int32_t opcode;
  int32_t index;
  float opt;
  // Whether the callback arrived while the test's dispatcher call was still running.
  bool inCall;
  // Whether another thread's effGetParamDisplay and effGetTailSize both got through within 2 s.
  bool locksFree;
};
std::vector<Owed> gOwed;
// The threads may still be blocked on a lock when the callback returns, so they are kept and
// joined after the test's call.
std::vector<std::thread> gOthers;  // joined once the test's call returned
std::atomic<bool> gInCall{false};
intptr_t hostCheckingLocks(AEffect* e, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterGetTime) return 0;
  // While create is still running, the effect pointer is null or its magic is not set yet, so the
  // locks are not probed and locksFree stays false.
  if (!e || e->magic != kEffectMagic) {  // the effect is still being made
    gOwed.push_back({opcode, index, opt, gInCall.load(), false});
    return 0;
  }
  // The flag is shared so that a thread still blocked past the 2 s keeps it alive after this
  // callback returns.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread other([e, done] {
    char buf[256];
    call(e, effGetParamDisplay, 0, 0, buf);
    call(e, effGetTailSize);
    done->store(true);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done->load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  gOwed.push_back({opcode, index, opt, gInCall.load(), done->load()});
  gOthers.push_back(std::move(other));
  return 0;
}
}  // namespace

// What arises inside a dispatcher call reaches the host in the order it arose, before the
// call returns, once the locks are released; a repeated request to read everything again
// comes once.
TEST_F(ProbeEffect, OwedCallbacksComeInOrderBeforeTheCallReturnsWithTheLocksFree) {
  // An effect of its own, so every callback passes through hostCheckingLocks. handler is the
  // handler of the controller made last, which belongs to x.
  AEffect* x = Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, hostCheckingLocks);
  ASSERT_NE(x, nullptr);
  const int32_t gain = 0, longName = 3;
  IComponentHandler* handler = probe::log().handler;
  void* data = nullptr;
  // x's own state, taken once and set again in the first case so that the controller receives a
  // state.
  const intptr_t size = call(x, effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  struct Case {
    const char* name;
    std::function<void()> dispatch;
    struct Want {
      int32_t opcode;
      int32_t index;
      float opt;
    };
    std::vector<Want> want;
  };
  const std::vector<Case> cases = {
      // A state that makes the controller edit and ask for a new reading of its values.
      {"effSetChunk",
       [&] {
         // On the state, the controller edits the gain and asks for its values to be read again.
         // The four callbacks must follow in that order, with UpdateDisplay last.
         probe::log().onComponentState = [](IComponentHandler* handler) {
           handler->beginEdit(probe::kGain);
           handler->performEdit(probe::kGain, 0.125);
           handler->endEdit(probe::kGain);
           handler->restartComponent(kParamValuesChanged);
         };
         call(x, effSetChunk, 0, size, chunk.data());
       },
       {{audioMasterBeginEdit, gain, 0.f},
        {audioMasterAutomate, gain, 0.125f},
        {audioMasterEndEdit, gain, 0.f},
        {audioMasterUpdateDisplay, 0, 0.f}}},
      // A value handed to the controller moves another and changes the latency.
      {"effIdle",
       [&] {
         // When the gain reaches the controller, it moves the long-named parameter and raises the
         // latency to 21. These come out as one Automate, then IOChanged, then UpdateDisplay.
         probe::log().onSetParam = [handler](ParamID id) {
           if (id != probe::kGain) return;
           probe::log().latency = 21;
           handler->performEdit(probe::kLongName, 0.5);
           handler->restartComponent(kLatencyChanged | kParamValuesChanged);
         };
         x->setParameter(x, gain, 0.375f);
         // setParameter alone owes nothing; the value reaches the controller in effIdle, which is
         // the call the callbacks must happen in.
         call(x, effIdle);
       },
       {{audioMasterAutomate, longName, 0.5f}, {audioMasterIOChanged, 0, 0.f}, {audioMasterUpdateDisplay, 0, 0.f}}},
  };
  for (const Case& c : cases) {
    gOwed.clear();
    gInCall = true;
    c.dispatch();
    gInCall = false;
    // Each probe thread is joined before the next case, so its result is settled before the
    // checks.
    for (auto& t : gOthers) t.join();
    gOthers.clear();
    probe::log().onComponentState = nullptr;
    probe::log().onSetParam = nullptr;
    ASSERT_EQ(gOwed.size(), c.want.size()) << c.name;
    for (size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(gOwed[k].opcode, c.want[k].opcode) << c.name << " #" << k;
      EXPECT_EQ(gOwed[k].index, c.want[k].index) << c.name << " #" << k;
      EXPECT_EQ(gOwed[k].opt, c.want[k].opt) << c.name << " #" << k;
      EXPECT_TRUE(gOwed[k].inCall) << c.name << " #" << k << ": after the call returned";
      EXPECT_TRUE(gOwed[k].locksFree) << c.name << " #" << k << ": made while the effect held a lock";
    }
  }
  // The latency change reached initialDelay during effIdle.
  EXPECT_EQ(x->initialDelay, 21);
  call(x, effClose);
}

// A controller that edits and asks for a new reading of its values when it takes the
// first state, while the effect is made: the host, which has no effect yet, hears nothing.
TEST_F(ProbeEffect, NothingReachesTheHostWhileTheEffectIsMade) {
  gOwed.clear();
  // The hook acts whenever it is given a handler. However the state reaches the controller during
  // create, no callback may reach the host before create returns.
  probe::log().onComponentState = [](IComponentHandler* handler) {
    if (!handler) return;
    handler->performEdit(probe::kGain, 0.125);
    handler->restartComponent(kParamValuesChanged | kLatencyChanged);
  };
  AEffect* x = Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, hostCheckingLocks);
  probe::log().onComponentState = nullptr;
  ASSERT_NE(x, nullptr);
  for (auto& t : gOthers) t.join();
  gOthers.clear();
  // The opcode is streamed only on failure, when gOwed is not empty.
  EXPECT_TRUE(gOwed.empty()) << "callback " << gOwed.front().opcode;
  call(x, effClose);
}

namespace {
// Both the audio thread and the UI thread record callbacks here, so the list is guarded.
std::mutex gSafeMutex;
std::vector<int32_t> gSafeCalls;
intptr_t hostFromAnyThread(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  const std::lock_guard<std::mutex> lock(gSafeMutex);
  gSafeCalls.push_back(opcode);
  return 0;
}
}  // namespace

// A processor's message reaching the controller on the audio thread, which asks for a
// restart while the UI thread suspends (and so waits for that audio call): the restart
// waits for nothing, and what it asked for is served by the suspend before it returns.
TEST_F(ProbeEffect, ARestartFromTheAudioThreadDuringASuspendDoesNotDeadlock) {
  AEffect* x = Vst::Vst2Wrapper::create(probe::factory(), probe::effectCid, 1, hostFromAnyThread);
  ASSERT_NE(x, nullptr);
  IComponentHandler* handler = probe::log().handler;
  call(x, effSetBlockSize, 0, 64);
  call(x, effMainsChanged, 0, 1);
  std::atomic<bool> inside{false}, suspending{false}, restarted{false}, suspended{false};
  // Only the first processor call waits. It lets the UI thread start the suspend, then sleeps 50
  // ms so that the suspend is already waiting for this block, then raises the latency from the
  // audio thread.
  probe::log().inProcess = [&] {
    if (inside.exchange(true)) return;
    while (!suspending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the suspend waits for this call
    probe::log().latency = 33;
    handler->restartComponent(kLatencyChanged);
    restarted = true;
  };
  Buffers in(2, 64, 1.f), out(2, 64);
  std::thread audio([&] { x->processReplacing(x, in.get(), out.get(), 64); });
  while (!inside) std::this_thread::yield();
  std::thread ui([&] {
    suspending = true;
    call(x, effMainsChanged, 0, 0);
    suspended = true;
  });
  // Up to about 2 s for both the restart and the suspend to finish.
  for (int k = 0; k < 2000 && !(restarted && suspended); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!(restarted && suspended)) {
    // The audio thread waits for the suspend's lock, the suspend for the audio call.
    audio.detach();
    ui.detach();
    FAIL() << "a restart from the audio thread deadlocks against a suspend";
  }
  audio.join();
  ui.join();
  probe::log().inProcess = nullptr;
  // The latency asked for on the audio thread reached initialDelay by the time the suspend
  // returned, and the host heard exactly one IOChanged.
  EXPECT_EQ(x->initialDelay, 33) << "the suspend served the restart";
  {
    const std::lock_guard<std::mutex> lock(gSafeMutex);
    EXPECT_EQ(std::count(gSafeCalls.begin(), gSafeCalls.end(), audioMasterIOChanged), 1);
  }
  call(x, effClose);
}

TEST_F(ProbeEffect, LatencyAndTransportReachTheirReaders) {
  call(e, effMainsChanged, 0, 1);
  gHostCalls.clear();
  // A latency restart sets initialDelay and costs one audioMasterIOChanged. A values restart costs
  // one audioMasterUpdateDisplay.
  probe::log().latency = 12;
  EXPECT_EQ(probe::log().handler->restartComponent(kLatencyChanged), kResultOk);
  EXPECT_EQ(e->initialDelay, 12);
  ASSERT_EQ(gHostCalls.size(), 1u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterIOChanged);
  gHostCalls.clear();
  EXPECT_EQ(probe::log().handler->restartComponent(kParamValuesChanged), kResultOk);
  ASSERT_EQ(gHostCalls.size(), 1u);
  EXPECT_EQ(gHostCalls[0].opcode, audioMasterUpdateDisplay);

  Buffers in(2, 64), out(2, 64);
  e->processReplacing(e, in.get(), out.get(), 64);
  e->processReplacing(e, in.get(), out.get(), 64);
  // With no time from the host, project time counts samples since resume: the second block starts
  // at 64. The playing flag stays off.
  EXPECT_EQ(probe::log().projectTime, 64) << "without host time, samples since resume";
  EXPECT_EQ(probe::log().contextState & ProcessContext::kPlaying, 0u);
  VstTimeInfo time{};
  time.samplePos = 4800;
  time.sampleRate = 48000;
  time.tempo = 120;
  time.ppqPos = 2.0;
  time.timeSigNumerator = 3;
  time.timeSigDenominator = 4;
  // Each VST2 flag carries over: playing to kPlaying, tempo to kTempoValid, the ppq position to
  // kProjectTimeMusicValid, the time signature to kTimeSigValid. The sample position of 4800
  // becomes the project time.
  time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid;
  gTime = &time;
  e->processReplacing(e, in.get(), out.get(), 64);
  gTime = nullptr;
  EXPECT_EQ(probe::log().tempo, 120.0);
  EXPECT_EQ(probe::log().projectTime, 4800);
  const uint32_t want = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                        ProcessContext::kProjectTimeMusicValid | ProcessContext::kTimeSigValid;
  EXPECT_EQ(probe::log().contextState & want, want);
}

TEST(Vst2WrapperCreate, AnEffectWithoutControllerStillServes) {
  gVersionAnswer = 2400;
  // A class without a controller has no parameters, so reads give 0 and names stay untouched. It
  // still plays at unity and saves and restores its 28-byte state.
  AEffect* e = Vst::Vst2Wrapper::create(probe::factory(), probe::lonelyCid, 1, host);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->numParams, 0);
  EXPECT_EQ(e->getParameter(e, 0), 0.f);
  EXPECT_EQ(text(e, effGetParamName, 0), std::string(255, '\x7F'));
  call(e, effSetBlockSize, 0, 32);
  call(e, effMainsChanged, 0, 1);
  Buffers in(2, 32, 1.f), out(2, 32);
  e->processReplacing(e, in.get(), out.get(), 32);
  EXPECT_EQ(out.data[1][31], 1.f);
  void* data = nullptr;
  const intptr_t size = call(e, effGetChunk, 0, 0, &data);
  ASSERT_EQ(size, 28);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  EXPECT_EQ(call(e, effSetChunk, 0, size, chunk.data()), 1);
  call(e, effClose);
}

// ---- the instrument ----
namespace {
// A MIDI event of three bytes, `delta` frames into the block.
VstMidiEvent midi(uint8_t status, uint8_t pitch, uint8_t velocity, int32_t delta) {
  VstMidiEvent m{};
  m.type = kVstMidiType;
  // byteSize is set to the size of the struct, as the binary interface expects for a MIDI event.
  m.byteSize = sizeof(VstMidiEvent);
  m.deltaFrames = delta;
  m.midiData[0] = static_cast<char>(status);
  m.midiData[1] = static_cast<char>(pitch);
  m.midiData[2] = static_cast<char>(velocity);
  return m;
}
}  // namespace

TEST_F(ProbeInstrument, IsASynthThatTakesMidi) {
  EXPECT_EQ(e->numInputs, 0);
  // Two stereo buses come out as four channels. Output pin 2 is the first channel of the second
  // bus and carries its name.
  EXPECT_EQ(e->numOutputs, 4) << "two stereo output buses";
  EXPECT_NE(e->flags & effFlagsIsSynth, 0);
  EXPECT_EQ(call(e, effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(call(e, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 1);
  EXPECT_EQ(call(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
  EXPECT_EQ(call(e, effGetTailSize), 0) << "endless tail: not known";
  EXPECT_EQ(text(e, effGetVendorString), "Drum Maker") << "the class vendor wins over the factory's";
  VstPinProperties pin{};
  EXPECT_EQ(call(e, effGetOutputProperties, 2, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Aux 1");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_EQ(call(e, effGetOutputProperties, 4, 0, &pin), 0);
  EXPECT_EQ(call(e, effGetInputProperties, 0, 0, &pin), 0);

  call(e, effMainsChanged, 0, 1);
  // The low nibble of the status byte is the MIDI channel. A note-on with velocity 0 (0x91, pitch
  // 40) counts as a note-off. The controller change is not a note. Offset 500 lies past the
  // 128-frame block.
  VstMidiEvent list[] = {midi(0x92, 38, 127, 10), midi(0x90, 36, 64, 3), midi(0x80, 36, 0, 100),
                         midi(0x91, 40, 0, 70),   midi(0xB0, 7, 100, 0), midi(0x90, 42, 1, 500)};
  VstEvent sysex{};
  sysex.type = kVstSysExType;
  // Laid out like VstEvents, a count and a reserved word with the pointers at offset 16 as the
  // layout test checks, but with room for more pointers than VstEvents declares.
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[8];
  } events{};
  for (auto& m : list) events.events[events.numEvents++] = reinterpret_cast<VstEvent*>(&m);
  // A sysex event and a null pointer in the list must be skipped without stopping the rest.
  events.events[events.numEvents++] = &sysex;
  events.events[events.numEvents++] = nullptr;
  EXPECT_EQ(call(e, effProcessEvents, 0, 0, &events), 1);
  Buffers out(4, 128);
  e->processReplacing(e, nullptr, out.get(), 128);
  // Ordered by time, each in the piece it falls into; an offset beyond the block goes to its end.
  const std::vector<probe::NoteEvent>& n = probe::log().notes;
  ASSERT_EQ(n.size(), 5u);
  struct Expect {
    bool on;
    int pitch;
    float velocity;
    int32_t offset;
    int channel;
  } const expected[] = {{true, 36, 64 / 127.f, 3, 0},
                        {true, 38, 1.f, 10, 2},
                        {false, 40, 0.f, 6, 1},
                        {false, 36, 0.f, 36, 0},
                        {true, 42, 1 / 127.f, 63, 0}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(n[i].on, expected[i].on) << i;
    EXPECT_EQ(n[i].pitch, expected[i].pitch) << i;
    EXPECT_FLOAT_EQ(n[i].velocity, expected[i].velocity) << i;
    EXPECT_EQ(n[i].offset, expected[i].offset) << i;
    EXPECT_EQ(n[i].channel, expected[i].channel) << i;
  }
  EXPECT_EQ(probe::log().blockLengths, (std::vector<int32_t>{64, 64}));
  probe::log().clear();
  // A block after the one that delivered the notes gets none of them again.
  e->processReplacing(e, nullptr, out.get(), 64);
  EXPECT_TRUE(probe::log().notes.empty()) << "events are delivered once";
}

// The velocity a note reaches the processor with is the one of rounding to nearest, whatever
// the rounding of the host's thread, and the host's mode is its own again after each call.
TEST_F(ProbeInstrument, VelocitiesDoNotFollowTheHostsRounding) {
  call(e, effMainsChanged, 0, 1);
  Buffers out(4, 64);
  const unsigned int saved = _mm_getcsr();
  for (unsigned int rounding : {qx::test::kRoundDown, qx::test::kRoundTowardZero, qx::test::kRoundUp}) {
    probe::log().clear();
    // The host's mode is the saved MXCSR with its rounding and flush bits replaced. All six
    // exception masks (0x1F80) are set, rounding is down, toward zero or up, and flush-to-zero is
    // on.
    const unsigned int host = (saved & ~qx::test::kModeBits) | 0x1F80u | rounding | qx::test::kFtzBit;
    for (int velocity = 1; velocity <= 127; ++velocity) {
      VstMidiEvent m = midi(0x90, 36, static_cast<uint8_t>(velocity), 0);
      VstEvents events{};
      events.numEvents = 1;
      events.events[0] = reinterpret_cast<VstEvent*>(&m);
      // The host's mode is put in place on this thread for the iteration; both checks below
      // require the effect to leave it as it was.
      const qx::test::HostMode hostMode(host);
      call(e, effProcessEvents, 0, 0, &events);
      EXPECT_EQ(_mm_getcsr() & qx::test::kModeBits, host & qx::test::kModeBits) << "the host's mode comes back";
      e->processReplacing(e, nullptr, out.get(), 64);
      EXPECT_EQ(_mm_getcsr() & qx::test::kModeBits, host & qx::test::kModeBits) << "the host's mode comes back";
    }
    const std::vector<probe::NoteEvent>& notes = probe::log().notes;
    ASSERT_EQ(notes.size(), 127u);
    // Each velocity must equal v/127 exactly as rounding to nearest gives it, whichever rounding
    // the host used.
    for (int velocity = 1; velocity <= 127; ++velocity)
      EXPECT_EQ(notes[static_cast<size_t>(velocity - 1)].velocity, static_cast<float>(velocity) / 127.f)
          << "velocity " << velocity << ", MXCSR rounding bits 0x" << std::hex << rounding;
  }
}

// ---- a third-party VST3 bundle from Debian, wrapped and driven as a VST2 effect ----
namespace {
IPluginFactory* zamFactory(TUID cid) {
  // The library and its factory are opened once per process, in statics, and never closed.
  // ModuleEntry is optional, but a present one that fails means no factory.
  static void* lib = dlopen(QX_THIRD_PARTY_VST3, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  static IPluginFactory* factory = []() -> IPluginFactory* {
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "ModuleEntry"));
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib, "GetPluginFactory"));
    if (!get || (entry && !entry(lib))) return nullptr;
    return get();
  }();
  if (!factory) return nullptr;
  // The first class in the audio effect category is taken, and its class ID is copied out to the
  // caller.
  for (int32 i = 0; i < factory->countClasses(); ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
      std::memcpy(cid, info.cid, sizeof(TUID));
      return factory;
    }
  }
  return nullptr;
}

// A 440 Hz sine at amplitude 0.5 on every input, with phase carried across blocks. The output is
// returned block by block, each channel's frames together.
std::vector<float> renderSine(AEffect* e, int blocks, int frames) {
  Buffers in(e->numInputs, frames), out(e->numOutputs, frames);
  std::vector<float> all;
  for (int b = 0; b < blocks; ++b) {
    for (auto& ch : in.data)
      for (int i = 0; i < frames; ++i)
        ch[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * (b * frames + i) / 48000.0));
    e->processReplacing(e, in.get(), out.get(), frames);
    for (auto& ch : out.data) all.insert(all.end(), ch.begin(), ch.end());
  }
  return all;
}
}  // namespace

TEST(ThirdPartyBundle, ZamCompServesAsVst2Effect) {
  gVersionAnswer = 2400;
  TUID cid{};
  IPluginFactory* factory = zamFactory(cid);
  ASSERT_NE(factory, nullptr) << QX_THIRD_PARTY_VST3;
  AEffect* e = Vst::Vst2Wrapper::create(factory, cid, vstFourCC('Z', 'C', 'M', 'P'), host);
  ASSERT_NE(e, nullptr);
  call(e, effOpen);
  EXPECT_EQ(text(e, effGetEffectName), "ZamComp");
  EXPECT_FALSE(text(e, effGetVendorString).empty());
  EXPECT_EQ(call(e, effGetPlugCategory), kPlugCategEffect);
  EXPECT_GT(e->numParams, 0);
  EXPECT_GT(e->numOutputs, 0);
  for (int32_t i = 0; i < e->numParams; ++i) {
    EXPECT_FALSE(text(e, effGetParamName, i).empty()) << i;
    const float v = e->getParameter(e, i);
    EXPECT_TRUE(v >= 0.f && v <= 1.f) << i;
  }
  // Its program-change parameter is offered as VST2 programs.
  ASSERT_GT(e->numPrograms, 1);
  char program[kVstMaxProgNameLen]{};
  EXPECT_EQ(call(e, effGetProgramNameIndexed, 0, 0, program), 1);
  EXPECT_STREQ(program, "Zero");
  EXPECT_EQ(call(e, effGetProgramNameIndexed, e->numPrograms, 0, program), 0);
  call(e, effSetProgram, 0, 1);
  EXPECT_EQ(call(e, effGetProgram), 1);
  call(e, effSetProgram, 0, 0);
  call(e, effSetSampleRate, 0, 0, nullptr, 48000.f);
  call(e, effSetBlockSize, 0, 256);
  call(e, effMainsChanged, 0, 1);
  std::vector<float> audio = renderSine(e, 20, 256);
  double peak = 0;
  for (float v : audio) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, static_cast<double>(std::fabs(v)));
  }
  // The finite check and a peak above 0.01 show the effect makes sound and not NaN or silence.
  EXPECT_GT(peak, 0.01);
  call(e, effMainsChanged, 0, 0);

  // Chunk round trip between two instances: same bytes, same audio.
  AEffect* a = Vst::Vst2Wrapper::create(factory, cid, 1, host);
  AEffect* b = Vst::Vst2Wrapper::create(factory, cid, 1, host);
  ASSERT_TRUE(a && b);
  // Every automatable value is moved by 0.37 and wrapped into 0 to 1, so that a's state differs
  // from the defaults.
  for (int32_t i = 0; i < a->numParams; ++i)
    if (call(a, effCanBeAutomated, i)) a->setParameter(a, i, std::fmod(a->getParameter(a, i) + 0.37f, 1.f));
  void* data = nullptr;
  const intptr_t size = call(a, effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  EXPECT_EQ(call(b, effSetChunk, 0, size, chunk.data()), 1);
  data = nullptr;
  // b must give back the very bytes it took.
  ASSERT_EQ(call(b, effGetChunk, 0, 0, &data), size);
  EXPECT_EQ(std::memcmp(data, chunk.data(), chunk.size()), 0);
  for (AEffect* x : {a, b}) {
    call(x, effSetSampleRate, 0, 0, nullptr, 48000.f);
    call(x, effSetBlockSize, 0, 256);
    call(x, effMainsChanged, 0, 1);
  }
  // Equal states must render bit-identical audio from the same input.
  EXPECT_EQ(renderSine(a, 10, 256), renderSine(b, 10, 256));
  // The third-party controller reports restored values through the processor's output
  // changes, so they show once audio has run.
  for (int32_t i = 0; i < a->numParams; ++i)
    if (call(a, effCanBeAutomated, i)) {
      EXPECT_EQ(text(a, effGetParamDisplay, i), text(b, effGetParamDisplay, i)) << i;
    }
  // The chunk holds what the host set, not the defaults.
  AEffect* fresh = Vst::Vst2Wrapper::create(factory, cid, 1, host);
  ASSERT_NE(fresh, nullptr);
  data = nullptr;
  const intptr_t freshSize = call(fresh, effGetChunk, 0, 0, &data);
  // The test passes unless a fresh instance's chunk equals a's in both size and bytes.
  EXPECT_FALSE(freshSize == size && std::memcmp(data, chunk.data(), chunk.size()) == 0);
  call(fresh, effClose);
  call(a, effClose);
  call(b, effClose);
  call(e, effClose);
}

// A module the project does not build is held to the interfaces' contract: it passes
// input no audio reaches through as it likes (a warning, not a failure).
TEST(TestHostVst2Mode, PassesOnTheWrappedThirdPartyModule) {
  // The mode accepts arguments with or without the program name first, as the runs with 4 and with
  // 3 arguments show. --contract-only checks only the interface contract.
  std::string exe = "qx_testhost", mode = "vst2", path = QX_ZAM_VST2_MODULE, contract = "--contract-only";
  char* argv[] = {exe.data(), mode.data(), path.data(), contract.data()};
  EXPECT_EQ(runVst2Mode(4, argv), 0);
  char* shifted[] = {mode.data(), path.data(), contract.data()};
  EXPECT_EQ(runVst2Mode(3, shifted), 0);
}

TEST(TestHostVst2Mode, PassesOnAnInstrumentModule) {
  std::string mode = "vst2", path = QX_PROBE_VST2_MODULE;
  char* argv[] = {mode.data(), path.data()};
  EXPECT_EQ(runVst2Mode(2, argv), 0);
}

TEST(TestHostVst2Mode, FailsOnAModuleThatIsNotThere) {
  // A path that does not exist, and a missing path, must both give a nonzero result.
  std::string mode = "vst2", path = "/nonexistent/module.so", none;
  char* argv[] = {mode.data(), path.data()};
  EXPECT_NE(runVst2Mode(2, argv), 0);
  char* empty[] = {mode.data()};
  EXPECT_NE(runVst2Mode(1, empty), 0);
}

#ifdef QX_FIXTURE_MODULE
// Runs only in builds that define a fixture module.
TEST(TestHostVst2Mode, PassesOnTheFixtureModule) {
  std::string mode = "vst2", path = QX_FIXTURE_MODULE;
  char* argv[] = {mode.data(), path.data()};
  EXPECT_EQ(runVst2Mode(2, argv), 0);
}
#endif
