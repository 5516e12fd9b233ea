/*
 * A probe plugin: one processor class serves as both the effect and the instrument, alongside a
 * controller with four listed parameters and a factory that makes each by class id. Both sides
 * write what the host gave them into the one Log that log() returns: setup, activation, block
 * lengths, parameter changes, notes, transport values and component states. The processor's
 * getState writes a layout that both setState and the controller's setComponentState read: a magic
 * word, then three little-endian doubles for gain, bypass and the long-named parameter. Tests set
 * Log's hooks, start gain and latency, and reserve its vectors, before the host runs.
 */
#include "tests/vst2/probe_plugin.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace probe {

// The class ids only need to differ from each other, since createInstance tells classes apart by
// comparing against them.
const TUID effectCid = INLINE_UID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const TUID instrumentCid = INLINE_UID(0x55555555, 0x66666666, 0x77777777, 0x88888888);
const TUID controllerCid = INLINE_UID(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);
const TUID lonelyCid = INLINE_UID(0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF, 0x12345678);

// One Log for the whole process, built on first use. Every processor and controller instance
// writes to it, so with several instances the latest write wins.
Log& log() {
  static Log l;
  return l;
}

namespace {

// Leads each saved state, so a stream that getState did not write is rejected on load.
constexpr uint32 kStateMagic = 0x51585052;  // "QXPR"

// instrument selects the buses, note handling and tail. withController false leaves no controller
// class set, as the class without a controller needs.
class Processor : public Component, public IAudioProcessor {
 public:
  explicit Processor(bool instrument, bool withController = true) : instrument(instrument) {
    if (withController) setControllerClass(FUID::fromTUID(controllerCid));
  }
  tresult PLUGIN_API initialize(FUnknown* context) override {
    tresult r = Component::initialize(context);
    if (r != kResultOk) return r;
    // The start gain comes from Log::startGain, so a test can choose it before the host creates
    // the plugin.
    log().gain = gain = log().startGain;
    // The effect gets one stereo input and output. The instrument gets no audio input, a main
    // stereo output, an aux output that is not active by default (flags 0) and a 16-channel note
    // input.
    if (!instrument)
      audioInputs.push_back(owned(new AudioBus(STR16("In"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    audioOutputs.push_back(owned(new AudioBus(STR16("Main"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    if (instrument) {
      audioOutputs.push_back(owned(new AudioBus(STR16("Aux"), kAux, 0, SpeakerArr::kStereo)));
      eventInputs.push_back(owned(new EventBus(STR16("Notes"), kMain, BusInfo::kDefaultActive, 16)));
    }
    return kResultOk;
  }
  // Accepts any arrangement, and getBusArrangement reports stereo for every bus, so a host's
  // negotiation cannot fail here.
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override {
    return kResultTrue;
  }
  tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement& arr) override {
    arr = SpeakerArr::kStereo;
    return kResultTrue;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override {
    return size == kSample32 ? kResultTrue : kResultFalse;
  }
  // Read from Log on each call, so a test can change the latency while the plugin lives.
  uint32 PLUGIN_API getLatencySamples() override { return log().latency; }
  tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
    log().maxBlock = setup.maxSamplesPerBlock;
    log().sampleRate = setup.sampleRate;
    return kResultOk;
  }
  tresult PLUGIN_API setActive(TBool state) override {
    log().active = state;
    return Component::setActive(state);
  }
  tresult PLUGIN_API setProcessing(TBool state) override {
    log().processing = state;
    return kResultOk;
  }
  // The instrument asks for an endless tail; the effect has none.
  uint32 PLUGIN_API getTailSamples() override { return instrument ? kInfiniteTail : kNoTail; }

  tresult PLUGIN_API process(ProcessData& data) override {
    Log& l = log();
    if (l.inProcess) l.inProcess();
    // Records only while spare capacity exists, so process never grows a vector on the audio
    // thread. What a test did not reserve room for is not recorded.
    if (l.blockLengths.size() < l.blockLengths.capacity()) l.blockLengths.push_back(data.numSamples);
    if (data.processContext) {
      l.tempo = data.processContext->tempo;
      l.contextState = data.processContext->state;
      l.projectTime = data.processContext->projectTimeSamples;
    }
    // changes keeps only the last call that had any. A call without changes leaves it as it was.
    if (auto* changes = data.inputParameterChanges; changes && changes->getParameterCount() > 0) {
      ++l.callsWithChanges;
      l.changes.clear();
      for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        for (int32 p = 0; queue && p < queue->getPointCount(); ++p) {
          int32 offset = 0;
          ParamValue v = 0;
          queue->getPoint(p, offset, v);
          // Every point is logged, but each value ends as the last point of its queue. Gain points
          // of 0.2 at offset 0 and 0.8 at offset 32 leave gain at 0.8 for the whole block.
          if (l.changes.size() < l.changes.capacity()) l.changes.push_back({queue->getParameterId(), offset, v});
          if (queue->getParameterId() == kGain)
            l.gain = gain = v;
          else if (queue->getParameterId() == kBypass)
            bypass = v;
          else if (queue->getParameterId() == kLongName)
            other = v;
        }
      }
    }
    if (data.inputEvents) {
      for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
        Event e{};
        data.inputEvents->getEvent(i, e);
        // With notes full, the level still follows note-on and note-off, so the sound stays right
        // while the log drops the event.
        if (l.notes.size() >= l.notes.capacity()) {
          level = e.type == Event::kNoteOnEvent ? e.noteOn.velocity : e.type == Event::kNoteOffEvent ? 0.f : level;
          continue;
        }
        if (e.type == Event::kNoteOnEvent)
          level = e.noteOn.velocity;
        else if (e.type == Event::kNoteOffEvent)
          level = 0.f;
        if (e.type == Event::kNoteOnEvent)
          l.notes.push_back({true, e.noteOn.pitch, e.noteOn.velocity, e.sampleOffset, e.noteOn.channel});
        else if (e.type == Event::kNoteOffEvent)
          l.notes.push_back({false, e.noteOff.pitch, e.noteOff.velocity, e.sampleOffset, e.noteOff.channel});
      }
    }
    // Writes every output before reading any input: correct only if the host keeps
    // them apart, as VST3 allows a processor to assume.
    const float g = static_cast<float>(gain * 2.0);
    // Clearing every output first leaves the aux bus, and any channel without a matching input,
    // silent.
    for (int32 b = 0; b < data.numOutputs; ++b)
      for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
        std::memset(data.outputs[b].channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(data.numSamples));
    // The instrument sounds a constant of its last note-on velocity until the note-off.
    if (instrument && data.numOutputs > 0)
      for (int32 c = 0; c < data.outputs[0].numChannels; ++c)
        for (int32 i = 0; i < data.numSamples; ++i) data.outputs[0].channelBuffers32[c][i] = level * 0.5f;
    // On the effect, each main output channel with a matching input channel is the input times
    // twice the gain. Gain 0.5 gives g = 1 and passes the signal unchanged; gain 1.0 doubles it.
    if (data.numInputs > 0 && data.numOutputs > 0)
      for (int32 c = 0; c < data.outputs[0].numChannels && c < data.inputs[0].numChannels; ++c)
        for (int32 i = 0; i < data.numSamples; ++i)
          data.outputs[0].channelBuffers32[c][i] = data.inputs[0].channelBuffers32[c][i] * g;
    // Sends a meter value, and two points for kDisplayTag, which is not a listed parameter. The
    // controller records kDisplayTag in Log::displayTag, so a test can see what reaches it.
    if (data.outputParameterChanges) {
      int32 index = 0;
      if (IParamValueQueue* q = data.outputParameterChanges->addParameterData(kMeter, index))
        q->addPoint(0, 0.75, index);
      if (IParamValueQueue* q = data.outputParameterChanges->addParameterData(kDisplayTag, index)) {
        q->addPoint(0, 0.1, index);
        q->addPoint(5, 0.625, index);
      }
    }
    return kResultOk;
  }

  tresult PLUGIN_API setState(IBStream* state) override {
    IBStreamer s(state, kLittleEndian);
    uint32 magic = 0;
    double v[3]{};
    // Everything is read and checked before anything is stored, so a short or foreign stream
    // leaves the old state whole.
    if (!s.readInt32u(magic) || magic != kStateMagic || !s.readDouble(v[0]) || !s.readDouble(v[1]) ||
        !s.readDouble(v[2]))
      return kResultFalse;
    // The negated test also rejects NaN, for which both comparisons are false.
    for (double x : v)
      if (!(x >= 0 && x <= 1)) return kResultFalse;
    log().gain = gain = v[0];
    bypass = v[1];
    other = v[2];
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    IBStreamer s(state, kLittleEndian);
    // Writes the same layout that setState and setComponentState read.
    return s.writeInt32u(kStateMagic) && s.writeDouble(gain) && s.writeDouble(bypass) && s.writeDouble(other)
               ? kResultOk
               : kResultFalse;
  }

  OBJ_METHODS(Processor, Component)
  DEFINE_INTERFACES
  DEF_INTERFACE(IAudioProcessor)
  END_DEFINE_INTERFACES(Component)
  REFCOUNT_METHODS(Component)

 private:
  bool instrument;
  // The instrument's output level: the velocity of the last note-on, or 0 after a note-off. It
  // carries over from block to block.
  float level = 0.f;
  // The state: a host loads and saves it on its UI thread while its audio thread plays.
  std::atomic<double> gain{0.5}, bypass{0}, other{0};
};

// Its parameter values mirror the processor's state through setComponentState. Each change it
// takes is reported to the hooks in Log.
class Controller : public EditController {
 public:
  tresult PLUGIN_API initialize(FUnknown* context) override {
    tresult r = EditController::initialize(context);
    if (r != kResultOk) return r;
    // Gain is continuous (0 steps) with default 0.5, bypass is a one-step toggle flagged as the
    // bypass, and the meter is read-only.
    parameters.addParameter(STR16("Gain"), STR16("dB"), 0, 0.5, ParameterInfo::kCanAutomate, kGain);
    parameters.addParameter(STR16("Bypass"), nullptr, 1, 0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                            kBypass);
    parameters.addParameter(STR16("Meter"), nullptr, 0, 0, ParameterInfo::kIsReadOnly, kMeter);
    // 30 ASCII characters, then two-byte characters in UTF-8.
    parameters.addParameter(u"012345678901234567890123456789\u00F6\u00F6", u"\u00B5s", 0, 0,
                            ParameterInfo::kCanAutomate, kLongName);
    // Kept so that setTitle reaches the controller made last.
    log().controller = this;
    return kResultOk;
  }
  tresult PLUGIN_API setComponentState(IBStream* state) override {
    // Counted before parsing, so a rejected state is counted too, by whether a handler was set at
    // the time.
    ++(componentHandler != nullptr ? log().statesWithHandler : log().statesWithoutHandler);
    IBStreamer s(state, kLittleEndian);
    uint32 magic = 0;
    double v[3]{};
    if (!s.readInt32u(magic) || magic != kStateMagic || !s.readDouble(v[0]) || !s.readDouble(v[1]) ||
        !s.readDouble(v[2]))
      return kResultFalse;
    // These go through this class's setParamNormalized, so onSetParam fires once for each of the
    // three values.
    setParamNormalized(kGain, v[0]);
    setParamNormalized(kBypass, v[1]);
    setParamNormalized(kLongName, v[2]);
    // Runs after all three values are set, so the hook sees the new state.
    if (log().onComponentState) log().onComponentState(componentHandler);
    return kResultOk;
  }
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
    // kDisplayTag is not in the list, so it is caught here, only recorded and never passed to the
    // base class.
    if (id == kDisplayTag) {
      log().displayTag = value;
      return kResultOk;
    }
    const tresult result = EditController::setParamNormalized(id, value);
    if (log().onSetParam) log().onSetParam(id);
    return result;
  }
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
    log().handler = handler;
    return EditController::setComponentHandler(handler);
  }
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue v, String128 string) override {
    // Gain is shown in dB as v * 20 - 10: 0.5 gives "0.0 dB" and 1 gives "10.0 dB".
    if (id != kGain) return EditController::getParamStringByValue(id, v, string);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dB", v * 20.0 - 10.0);
    UString(string, 128).fromAscii(text);
    return kResultOk;
  }
  tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& v) override {
    // Only gain parses. It is the inverse of the display: atof reads 4 from "4.0 dB", giving (4 +
    // 10) / 20 = 0.7.
    if (id != kGain) return kResultFalse;
    char text[64]{};
    UString(string, 64).toAscii(text, 64);
    v = (std::atof(text) + 10.0) / 20.0;
    return kResultOk;
  }
};

}  // namespace

// Does nothing when no controller has been made or id is not listed. The title is written into the
// parameter's own info, so later queries return it.
void setTitle(ParamID id, const char16_t* title) {
  auto* controller = dynamic_cast<EditController*>(log().controller);
  if (Parameter* p = controller ? controller->getParameterObject(id) : nullptr)
    UString(p->getInfo().title, 128).assign(title);
}

namespace {

class Factory : public IPluginFactory2 {
 public:
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    *info = PFactoryInfo("Probe Vendor", "https://example.org", "mailto:probe@example.org", PFactoryInfo::kUnicode);
    return kResultOk;
  }
  // Matches the four cases in getClassInfo2. Any other index gives kInvalidArgument.
  int32 PLUGIN_API countClasses() override { return 4; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    // Built from getClassInfo2, so both lists always agree.
    PClassInfo2 i2;
    if (!info || getClassInfo2(index, &i2) != kResultOk) return kInvalidArgument;
    *info = PClassInfo(i2.cid, i2.cardinality, i2.category, i2.name);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (!info) return kInvalidArgument;
    switch (index) {
      case 0:
        *info = PClassInfo2(effectCid, PClassInfo::kManyInstances, kVstAudioEffectClass, "ProbeFx", 1, "Fx|Dynamics",
                            nullptr, "1.2.3.4", "VST 3.6.9");
        return kResultOk;
      case 1:
        *info = PClassInfo2(instrumentCid, PClassInfo::kManyInstances, kVstAudioEffectClass, "ProbeDrums", 1,
                            "Instrument|Drum", "Drum Maker", "2.0.0.0", "VST 3.6.9");
        return kResultOk;
      case 2:
        *info = PClassInfo2(controllerCid, PClassInfo::kManyInstances, kVstComponentControllerClass, "ProbeController",
                            0, "", nullptr, "1.2.3.4", "VST 3.6.9");
        return kResultOk;
      case 3:
        *info = PClassInfo2(lonelyCid, PClassInfo::kManyInstances, kVstAudioEffectClass, "ProbeLonely", 1, "Fx",
                            nullptr, "1.0.0.0", "VST 3.6.9");
        return kResultOk;
    }
    return kInvalidArgument;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The cast picks one base, so the pointer converts to FUnknown without ambiguity.
    FUnknown* made = nullptr;
    if (FUnknownPrivate::iidEqual(cid, effectCid))
      made = static_cast<IAudioProcessor*>(new Processor(false));
    else if (FUnknownPrivate::iidEqual(cid, instrumentCid))
      made = static_cast<IAudioProcessor*>(new Processor(true));
    else if (FUnknownPrivate::iidEqual(cid, lonelyCid))
      made = static_cast<IAudioProcessor*>(new Processor(false, false));
    else if (FUnknownPrivate::iidEqual(cid, controllerCid))
      made = static_cast<IEditController*>(new Controller);
    if (!made) return kNoInterface;
    // On success queryInterface adds the caller's reference, and release drops the one taken at
    // creation. The caller then owns the object; on failure it is freed.
    tresult r = made->queryInterface(iid, obj);
    made->release();
    return r;
  }
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
    *obj = nullptr;
    return kNoInterface;
  }
  // The factory is a static object that is never freed, so it keeps no count.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

}  // namespace

// Built on first call and shared by every caller.
IPluginFactory* factory() {
  static Factory f;
  return &f;
}

}  // namespace probe
