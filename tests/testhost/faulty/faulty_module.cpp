// A small conforming effect (gain with bypass on one to eight channels, an output meter and
// a read-only output level) that misbehaves on request, so the test host's checks can be
// shown to catch each fault. QX_FAULT in the environment, read when an instance
// initialises, names the fault; without it the module conforms. Some names are conforming
// variants instead: "sample64", "delayed", "longtail" and "offset" (see where they are
// read). The module takes an input sample that is not finite, or of magnitude 2^16 or more,
// as 0 (unless "nanpass", "nanhold" or "boundless").
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/source/fstreamer.h"
#include "dsp/denormals.h"
#include "framework/core/controller_guards.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/main/pluginfactory.h"
#include "public.sdk/source/vst/vstaudioeffect.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const FUID kProcessorId(0x51584661, 0x756C7479, 0x50726F63, 0x00000001);
const FUID kControllerId(0x51584661, 0x756C7479, 0x43747274, 0x00000002);
enum : ParamID { kBypass = 0, kGain = 1, kSecondBypass = 2, kLevel = 3 };
constexpr ParamID kMeterTag = 401;  // an output that is no registered parameter

std::string fault() {
  const char* f = std::getenv("QX_FAULT");
  return f ? f : "";
}

void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

class Processor : public AudioEffect {
 public:
  Processor() { setControllerClass(kControllerId); }
  static FUnknown* createInstance(void*) { return static_cast<IAudioProcessor*>(new Processor); }

  tresult PLUGIN_API initialize(FUnknown* context) override {
    const tresult r = AudioEffect::initialize(context);
    if (r != kResultOk) return r;
    addAudioInput(STR16("In"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
    mFault = fault();
    return kResultOk;
  }

  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* in, int32 nIn, SpeakerArrangement* out,
                                        int32 nOut) override {
    if (nIn != 1 || nOut != 1 || !in || !out || in[0] != out[0]) return kResultFalse;
    const int32 ch = SpeakerArr::getChannelCount(in[0]);
    if (ch < 1 || ch > 8) return kResultFalse;
    return AudioEffect::setBusArrangements(in, nIn, out, nOut);
  }

  tresult PLUGIN_API setActive(TBool state) override {
    // "keepstate" keeps its echo through the host's reset.
    if (mFault != "keepstate") mEcho.fill(0.f);
    mHeld = 0;
    mEchoPos = 0;
    for (auto& d : mDelay) d.fill(0.f);
    mDelayPos = 0;
    mSmoothGain = 0;
    return AudioEffect::setActive(state);
  }

  // "longtail" (and "keepstate") report the echo they have (see process), long enough for
  // it to fall below 1e-7 after full-scale input at any gain; "shorttail" reports 1.5 s,
  // enough for it to fall below -77.6 dBFS only.
  uint32 PLUGIN_API getTailSamples() override {
    if (mFault == "longtail" || mFault == "keepstate") return 119070;
    return mFault == "shorttail" ? 66150 : 0;
  }

  // "latency" reports a delay it does not have; "delayed" (no fault) has the delay it reports,
  // bypassed or not.
  uint32 PLUGIN_API getLatencySamples() override { return mFault == "latency" || mFault == "delayed" ? 10 : 0; }

  // "sample64" is no fault: the variant that processes 64-bit samples as well.
  tresult PLUGIN_API canProcessSampleSize(int32 size) override {
    if (size == kSample64 && mFault == "sample64") return kResultTrue;
    return size == kSample32 ? kResultTrue : kResultFalse;
  }

  tresult PLUGIN_API process(ProcessData& data) override {
    // The block in the engines' floating-point mode, as every plug-in of the project runs
    // it; "hostround" computes in whatever rounding mode the host's thread has.
    std::optional<qx::DenormalGuard> mode;
    if (mFault != "hostround") mode.emplace();
    if (auto* changes = data.inputParameterChanges)
      for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        auto* q = changes->getParameterData(i);
        int32 offset;
        ParamValue v;
        if (!q || q->getPointCount() <= 0 || q->getPoint(q->getPointCount() - 1, offset, v) != kResultOk) continue;
        // A host's value that is not finite is ignored, any other held to 0..1 (unless
        // "unchecked": stored as it came).
        if (mFault != "unchecked") {
          if (!std::isfinite(v)) continue;
          v = std::min(std::max(v, 0.0), 1.0);
        }
        if (q->getParameterId() == kBypass)
          mBypass = v > 0.5;
        else if (q->getParameterId() == kGain)
          mGain = v;
        else if (q->getParameterId() == kLevel && mFault != "meterflags")
          mLevelWritten = true;
      }
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs)
      return kResultOk;
    if (data.symbolicSampleSize == kSample64 && mFault == "sample64") {
      const int32 channels = std::min(data.inputs[0].numChannels, data.outputs[0].numChannels);
      const double g = mBypass ? 1.0 : mGain * 2.0;
      for (int32 c = 0; c < channels; ++c)
        for (int32 i = 0; i < data.numSamples; ++i)
          data.outputs[0].channelBuffers64[c][i] = data.inputs[0].channelBuffers64[c][i] * g;
      return kResultOk;
    }
    if (data.symbolicSampleSize != kSample32) return kResultOk;
    const int32 n = data.numSamples;
    const int32 channels = std::min(data.inputs[0].numChannels, data.outputs[0].numChannels);
    float** in = data.inputs[0].channelBuffers32;
    float** out = data.outputs[0].channelBuffers32;
    float g = mBypass ? 1.f : static_cast<float>(mGain * 2.0);
    if (mFault == "blocksplit") {
      // The gain glides to its value in steps of one block.
      mSmoothGain += 0.5f * (g - mSmoothGain);
      g = mSmoothGain;
    }
    // At most the eight channels the arrangements allow.
    const int32 written = std::min(mFault == "stale" ? std::min(channels, 2) : channels, 8);
    float peak = 0;
    for (int32 i = 0; i < n; ++i) {
      // Every input sample of a frame is read before any output sample of it is written:
      // a host may give an output the buffer of another channel's input.
      std::array<float, 8> frame{};
      for (int32 c = 0; c < written; ++c) frame[static_cast<size_t>(c)] = in[c][i];
      for (int32 c = 0; c < written; ++c) {
        float x = frame[static_cast<size_t>(c)];
        // A sample that is not finite is taken as 0; "nanpass" lets it through, "nanhold"
        // repeats the channel's last finite sample instead. So is a finite one of 2^16 or
        // more, which "boundless" lets through (with a gain above 1, FLT_MAX becomes
        // infinite).
        if (std::isfinite(x) && (std::fabs(x) < 65536.0f || mFault == "boundless"))
          mLast[static_cast<size_t>(c) % mLast.size()] = x;
        else if (mFault == "nanhold")
          x = mLast[static_cast<size_t>(c) % mLast.size()];
        else if (mFault != "nanpass" && !(mFault == "boundless" && std::isfinite(x)))
          x = 0.f;
        // "loudhold": a level detector that holds a peak and lets it fall by 0.0001 a
        // sample, halving the gain while it lies above 8. Ordinary input never reaches 8;
        // from 2048 up the float no longer takes the decrement, and the gain stays halved.
        if (mFault == "loudhold") {
          mHeld = std::max(mHeld, std::fabs(x));
          if (mHeld > 0.0001f) mHeld = static_cast<float>(mHeld - 0.0001);
          if (mHeld > 8.0f) x *= 0.5f;
        }
        // "offset" adds a constant: silence in gives something out, from a fresh instance too.
        // "readback" applies the gain below.
        out[c][i] = mFault == "readback" ? x : x * g + (mFault == "offset" ? 1e-3f : 0.f);
        peak = std::max(peak, std::fabs(out[c][i]));
      }
    }
    if (mFault == "readback")
      // The gain in a second pass over the outputs: what one channel wrote is read back as
      // that channel's, which it is not where the host gives two channels one buffer.
      for (int32 c = 0; c < written; ++c)
        for (int32 i = 0; i < n; ++i) out[c][i] *= g;
    data.outputs[0].silenceFlags = 0;
    if (mLevelWritten) {
      // The level is the plug-in's output: a host that writes it spoils the block.
      out[0][0] = std::nanf("");
      mLevelWritten = false;
    }
    if (auto* changes = data.outputParameterChanges) {
      // The output peak as a meter; "outrange" sends a peak above full scale as it is.
      const double meter = mFault == "outrange" ? peak : std::min(peak, 1.f);
      int32 index = 0;
      if (auto* q = changes->addParameterData(kMeterTag, index)) q->addPoint(0, meter, index);
      if (auto* q = changes->addParameterData(kLevel, index)) q->addPoint(0, std::min(peak, 1.f), index);
    }
    if (mFault == "delayed") {
      for (int32 i = 0; i < n; ++i) {
        for (int32 c = 0; c < channels && c < 2; ++c) {
          const float y = mDelay[static_cast<size_t>(c)][static_cast<size_t>(mDelayPos)];
          mDelay[static_cast<size_t>(c)][static_cast<size_t>(mDelayPos)] = out[c][i];
          out[c][i] = y;
        }
        mDelayPos = (mDelayPos + 1) % 10;
      }
    }

    if (mFault == "nan")
      out[0][0] = std::nanf("");
    else if (mFault == "alloc") {
      void* p = std::malloc(64);
      escape(p);
      std::free(p);
    } else if (mFault == "lock") {
      static std::mutex m;
      m.lock();
      m.unlock();
    } else if (mFault == "overwrite" && data.inputs[0].channelBuffers32[0] != out[0])
      in[0][0] = 0.125f;
    else if (mFault == "crash" && n == 17)
      *static_cast<volatile int*>(nullptr) = 0;
    else if (mFault == "silence")
      data.outputs[0].silenceFlags = 3;
    else if (mFault == "tail" || mFault == "longtail" || mFault == "shorttail" || mFault == "keepstate")
      // An echo 100 ms late (at 44.1 kHz); "tail" reports no tail.
      for (int32 i = 0; i < n; ++i) {
        const float y = out[0][i] + 0.5f * mEcho[mEchoPos];
        mEcho[mEchoPos] = y;
        mEchoPos = (mEchoPos + 1) % static_cast<int32>(mEcho.size());
        out[0][i] = y;
      }
    return kResultOk;
  }

  tresult PLUGIN_API setState(IBStream* state) override {
    if (!state) return kInvalidArgument;
    IBStreamer s(state, kLittleEndian);
    int32 bypass = 0;
    double gain = 0;
    if (!s.readInt32(bypass) || !s.readDouble(gain) || !(gain >= 0.0 && gain <= 1.0) || (bypass != 0 && bypass != 1))
      return kResultFalse;
    mBypass = bypass != 0;
    mGain = gain;
    return kResultOk;
  }

  tresult PLUGIN_API getState(IBStream* state) override {
    if (!state) return kInvalidArgument;
    IBStreamer s(state, kLittleEndian);
    s.writeInt32(mBypass ? 1 : 0);
    s.writeDouble(mFault == "state" ? mGain + (++mSaves) * 1e-3 : mGain);
    return kResultOk;
  }

 private:
  std::string mFault;
  bool mBypass = false;
  double mGain = 0.5;
  int mSaves = 0;
  std::array<float, 4410> mEcho{};
  std::array<float, 8> mLast{};
  std::array<std::array<float, 10>, 2> mDelay{};
  int32 mDelayPos = 0;
  int32 mEchoPos = 0;
  float mSmoothGain = 0;
  float mHeld = 0;
  bool mLevelWritten = false;
};

// On the guarded controller base, whose SDK texts and conversions take values held
// within 0..1.
class Controller : public qx::GuardedEditControllerEx1 {
 public:
  static FUnknown* createInstance(void*) { return static_cast<IEditController*>(new Controller); }

  // "texts": the SDK's own text of any value, which runs past the host's 128 units for
  // values such as 1e300.
  tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 text) override {
    if (mFault == "texts") return EditControllerEx1::getParamStringByValue(id, value, text);
    return GuardedEditControllerEx1::getParamStringByValue(id, value, text);
  }

  tresult PLUGIN_API initialize(FUnknown* context) override {
    const tresult r = GuardedEditControllerEx1::initialize(context);
    if (r != kResultOk) return r;
    mFault = fault();
    parameters.addParameter(STR16("Bypass"), nullptr, 1, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                            kBypass);
    parameters.addParameter(STR16("Gain"), nullptr, 0, 0.5, ParameterInfo::kCanAutomate, kGain);
    if (mFault == "bypass2")
      parameters.addParameter(STR16("Bypass 2"), nullptr, 1, 0.0,
                              ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, kSecondBypass);
    // The output level, a parameter the state does not carry: flagged as the output it is,
    // or ("meterflags") registered without flags, so that a host may write it.
    parameters.addParameter(STR16("Level"), nullptr, 0, 0.0, mFault == "meterflags" ? 0 : ParameterInfo::kIsReadOnly,
                            kLevel);
    return kResultOk;
  }

  // The SDK's container answers an index past the end with an exception; a host gets a
  // plain refusal here.
  tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
    if (index < 0 || index >= getParameterCount()) return kInvalidArgument;
    return EditControllerEx1::getParameterInfo(index, info);
  }

  tresult PLUGIN_API setComponentState(IBStream* state) override {
    if (!state) return kInvalidArgument;
    IBStreamer s(state, kLittleEndian);
    int32 bypass = 0;
    double gain = 0;
    if (!s.readInt32(bypass) || !s.readDouble(gain) || !(gain >= 0.0 && gain <= 1.0) || (bypass != 0 && bypass != 1))
      return kResultFalse;
    if (mFault == "controller") return kResultOk;  // claims to have read the state but keeps its values
    setParamNormalized(kBypass, bypass ? 1.0 : 0.0);
    setParamNormalized(kGain, gain);
    return kResultOk;
  }

  tresult PLUGIN_API setState(IBStream* state) override { return state ? kResultOk : kInvalidArgument; }
  tresult PLUGIN_API getState(IBStream* state) override { return state ? kResultOk : kInvalidArgument; }

 private:
  std::string mFault;
};

}  // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
  if (gPluginFactory) {
    gPluginFactory->addRef();
    return gPluginFactory;
  }
  static const PFactoryInfo factoryInfo("qx test host", "", "", PFactoryInfo::kUnicode);
  static const PClassInfo2 processor(kProcessorId, PClassInfo::kManyInstances, kVstAudioEffectClass, "QXFaulty", 1,
                                     "Fx", nullptr, "1.0.0", kVstVersionString);
  static const PClassInfo2 controller(kControllerId, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                      "QXFaultyController", 0, "", nullptr, "1.0.0", kVstVersionString);
  auto* f = new CPluginFactory(factoryInfo);
  gPluginFactory = f;
  f->registerClass(&processor, &Processor::createInstance);
  f->registerClass(&controller, &Controller::createInstance);
  return f;
}
