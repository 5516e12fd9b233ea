/*
 * Drives one plug-in instance through a host's processing sequence for tests. start scans the
 * component's buses and activates them, then sizes the input and output buffers. It wires those
 * buffers, the parameter and event lists and a 120 bpm 4/4 transport context into the ProcessData
 * that every process call reuses. process advances that transport by each block's frame count, and
 * fillInputs and scanOutputs write test signals into the inputs and count NaNs, infinities,
 * subnormals and the peak of the outputs. start must come before process, fillInputs or
 * scanOutputs, because those use the buffers and ProcessData that start builds.
 */
#include "tools/testhost/session.h"

#include <cmath>

#include "tools/testhost/alloc_counter.h"

namespace qx::testhost {

// Reads the buses of all four kinds into vectors whose index is the component's bus index, so
// later activateBus calls can pass the same index.
BusLayout scanBuses(IComponent* c) {
  BusLayout l;
  auto scan = [c](MediaType m, BusDirection d, std::vector<BusInfo>& out) {
    const int32 n = c->getBusCount(m, d);
    for (int32 i = 0; i < n; ++i) {
      BusInfo info{};
      // A bus whose info cannot be read still gets a zeroed entry, keeping the indices aligned;
      // its zero flags leave it inactive in start and its channel count is zero.
      if (c->getBusInfo(m, d, i, info) == kResultOk)
        out.push_back(info);
      else
        out.push_back(BusInfo{});
    }
  };
  scan(kAudio, kInput, l.audioIn);
  scan(kAudio, kOutput, l.audioOut);
  scan(kEvent, kInput, l.eventIn);
  scan(kEvent, kOutput, l.eventOut);
  return l;
}

Session::Session(Instance& i) : inst(i) {}
Session::~Session() { stop(); }

tresult Session::start(double rate, int32 block, int32 size) {
  // Stopping first lets start be called again on a running session: the component is deactivated
  // before its buses and setup change.
  stop();
  sampleRate = rate;
  maxBlock = block;
  sampleSize = size;
  layout = scanBuses(inst.component());
  auto* comp = inst.component();
  std::vector<int32> inCh, outCh;
  // Audio buses follow their kDefaultActive flag, but every bus's channel count goes into inCh and
  // outCh, inactive ones included, so both vectors have one entry per bus.
  for (size_t i = 0; i < layout.audioIn.size(); ++i) {
    comp->activateBus(kAudio, kInput, static_cast<int32>(i), (layout.audioIn[i].flags & BusInfo::kDefaultActive) != 0);
    inCh.push_back(layout.audioIn[i].channelCount);
  }
  for (size_t i = 0; i < layout.audioOut.size(); ++i) {
    comp->activateBus(kAudio, kOutput, static_cast<int32>(i),
                      (layout.audioOut[i].flags & BusInfo::kDefaultActive) != 0);
    outCh.push_back(layout.audioOut[i].channelCount);
  }
  // Every event input is activated; no activateBus call is made for event outputs.
  for (size_t i = 0; i < layout.eventIn.size(); ++i) comp->activateBus(kEvent, kInput, static_cast<int32>(i), true);
  in.configure(inCh, block);
  out.configure(outCh, block);
  // In-place aliasing is applied between configure and prepare, so inPlace has to be set before
  // start to take effect.
  if (inPlace) out.aliasTo(in);
  in.prepare(static_cast<SymbolicSampleSizes>(size));
  out.prepare(static_cast<SymbolicSampleSizes>(size));

  ProcessSetup setup{kRealtime, size, block, rate};
  tresult r = inst.processor()->setupProcessing(setup);
  // A failed setupProcessing or setActive returns before mRunning is set, so a later stop makes no
  // setProcessing(false) or setActive(false) call.
  if (r != kResultOk) return r;
  r = comp->setActive(true);
  if (r != kResultOk) return r;
  // mRunning is set once setActive has succeeded, so stop deactivates the component even when
  // setProcessing below refuses.
  mRunning = true;
  // Hosts ignore kNotImplemented here; only an outright refusal is an error.
  r = inst.processor()->setProcessing(true);
  // kResultFalse is accepted along with kNotImplemented; any other failure is returned with the
  // session still marked running.
  if (r != kResultOk && r != kNotImplemented && r != kResultFalse) return r;

  context = ProcessContext{};
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                  ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
  context.sampleRate = rate;
  context.tempo = 120;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  data = ProcessData{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = size;
  data.numInputs = in.busCount();
  data.numOutputs = out.busCount();
  data.inputs = in.buses();
  data.outputs = out.buses();
  data.inputParameterChanges = &inParams;
  data.outputParameterChanges = &outParams;
  // The event list pointers are null for a direction that has no event bus.
  data.inputEvents = layout.eventIn.empty() ? nullptr : &inEvents;
  data.outputEvents = layout.eventOut.empty() ? nullptr : &outEvents;
  data.processContext = &context;
  return kResultOk;
}

void Session::stop() {
  if (!mRunning) return;
  inst.processor()->setProcessing(false);
  inst.component()->setActive(false);
  mRunning = false;
}

tresult Session::process(int32 frames, bool watch) {
  data.numSamples = frames;
  // Output silence flags are cleared before each call so that a flag the plug-in set in the
  // previous block is not read as this block's.
  for (int32 b = 0; b < out.busCount(); ++b) out.buses()[b].silenceFlags = 0;
  // Example: 66150 samples at 44100 Hz are 1.5 s, hence 3.0 quarters and a bar position of
  // floor(3/4)*4 = 0; at 176400 samples, 8 quarters, the bar starts at 8.
  context.projectTimeMusic = context.projectTimeSamples / sampleRate * 2.0;  // quarters at 120 bpm
  context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
  tresult r;
  // The watch object lives only for the duration of the process call, so only the plug-in's code
  // runs under it.
  if (watch) {
    RtWatch w;
    r = inst.processor()->process(data);
  } else
    r = inst.processor()->process(data);
  // Time advances after the call, so each block sees the position of its first sample.
  context.projectTimeSamples += frames;
  context.continousTimeSamples += frames;
  return r;
}

void Session::clearLists() {
  inParams.clear();
  outParams.clear();
  inEvents.clear();
  outEvents.clear();
}

// Every input channel gets frames samples. Silence gives zeros, and Noise gives uniform noise in
// [-amp, amp). Impulse sets amp at sample impulseAt only, or no sample if impulseAt lies outside
// 0..frames-1. Samples are written as double or float to match the sample size given to start.
void Session::fillInputs(Signal s, int32 frames, Rng& rng, float amp, int32 impulseAt) {
  for (int32 b = 0; b < in.busCount(); ++b) {
    in.buses()[b].silenceFlags = 0;
    for (int32 c = 0; c < in.channels(b); ++c)
      for (int32 i = 0; i < frames; ++i) {
        float v = 0;
        if (s == Signal::Noise)
          v = rng.noise(amp);
        else if (s == Signal::Impulse)
          v = i == impulseAt ? amp : 0.f;
        if (sampleSize == kSample64)
          in.channel64(b, c)[i] = v;
        else
          in.channel32(b, c)[i] = v;
      }
    // Silence also sets one flag bit per channel, so 2 channels give 0b11; a bus of 64 or more
    // channels gets no flags, because shifting a 64-bit 1 by 64 is undefined.
    if (s == Signal::Silence && in.channels(b) < 64) in.buses()[b].silenceFlags = (uint64(1) << in.channels(b)) - 1;
  }
}

// Covers the first frames samples of every output channel; only finite values can become the peak,
// so a NaN or infinity never does.
OutputScan Session::scanOutputs(int32 frames) {
  OutputScan r;
  for (int32 b = 0; b < out.busCount(); ++b)
    for (int32 c = 0; c < out.channels(b); ++c)
      for (int32 i = 0; i < frames; ++i) {
        const double v = sampleSize == kSample64 ? out.channel64(b, c)[i] : out.channel32(b, c)[i];
        const int cls = std::fpclassify(v);
        // In 32-bit mode the subnormal test is made on the float itself: a subnormal float widened
        // to double is a normal double and would be missed.
        if (sampleSize == kSample32) {
          const int c32 = std::fpclassify(out.channel32(b, c)[i]);
          if (c32 == FP_SUBNORMAL) ++r.subnormals;
        } else if (cls == FP_SUBNORMAL)
          ++r.subnormals;
        if (cls == FP_NAN)
          ++r.nans;
        else if (cls == FP_INFINITE)
          ++r.infs;
        else if (std::fabs(v) > r.peak)
          r.peak = std::fabs(v);
      }
  return r;
}

}  // namespace qx::testhost
