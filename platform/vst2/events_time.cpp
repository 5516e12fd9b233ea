// Events and time: the host's MIDI notes as the processor's note events, held for the next
// block, and the host's transport as each block's process context.
#include <algorithm>

#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

intptr_t Effect::processEvents(const VstEvents* events) {
  if (!events || !pins.hasEventInput || events->numEvents <= 0) return 0;
  // Notes for a suspended effect are dropped: the next resume starts without notes.
  const RunGate::Call call(gate);
  if (call) runner.addEvents(events);
  return 1;
}

void BlockRunner::addEvents(const VstEvents* events) {
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* ev = events->events[i];
    if (!ev || ev->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(ev);
    const uint8_t status = static_cast<uint8_t>(midi->midiData[0]) & 0xF0;
    const int16 channel = static_cast<uint8_t>(midi->midiData[0]) & 0x0F;
    const int16 pitch = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
    const uint8_t velocity = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
    Event out{};
    out.busIndex = 0;
    out.sampleOffset = std::max(midi->deltaFrames, 0);
    if (status == 0x90 && velocity > 0) {
      out.type = Event::kNoteOnEvent;
      out.noteOn.channel = channel;
      out.noteOn.pitch = pitch;
      out.noteOn.tuning = static_cast<float>(midi->detune);
      out.noteOn.velocity = velocity / 127.f;
      out.noteOn.length = 0;
      out.noteOn.noteId = -1;
    } else if (status == 0x80 || status == 0x90) {
      out.type = Event::kNoteOffEvent;
      out.noteOff.channel = channel;
      out.noteOff.pitch = pitch;
      out.noteOff.tuning = static_cast<float>(midi->detune);
      out.noteOff.velocity = status == 0x80 ? velocity / 127.f : 0.f;
      out.noteOff.noteId = -1;
    } else
      continue;
    pendingEvents.addEvent(out);  // full list: the rest of this block's notes are dropped
  }
}

// Note events arrive in delivery order; the processor wants them by time.
void BlockRunner::sortPendingEvents() {
  for (int32 i = 1; i < pendingEvents.size(); ++i) {
    Event ev = pendingEvents.at(i);
    int32 j = i;
    for (; j > 0 && pendingEvents.at(j - 1).sampleOffset > ev.sampleOffset; --j)
      pendingEvents.at(j) = pendingEvents.at(j - 1);
    pendingEvents.at(j) = ev;
  }
}

// The events that fall into the piece [offset, offset + frames) of the block, those beyond
// the block's end into its last piece.
void BlockRunner::eventsOfPiece(int32 offset, int32 frames) {
  blockEvents.clear();
  for (int32 e = 0; e < pendingEvents.size(); ++e) {
    Event ev = pendingEvents.at(e);
    const bool last = offset + frames >= blockFrames;
    if (ev.sampleOffset >= offset && (ev.sampleOffset < offset + frames || last)) {
      ev.sampleOffset = std::min(ev.sampleOffset - offset, frames - 1);
      blockEvents.addEvent(ev);
    }
  }
}

// Asked before an audio call takes the effect to InCall: a host may block in its own
// callback on something its suspending thread holds, and a suspend waits only for the
// processor's work.
HostTime Effect::askHostTime() {
  HostTime time;
  const auto* t = reinterpret_cast<const VstTimeInfo*>(hostLine.ask(
      audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid));
  if (t) {
    time.known = true;
    time.info = *t;
  }
  return time;
}

void BlockRunner::fillContext(int32 offset, const HostTime& time) {
  context = ProcessContext{};
  context.sampleRate = runRate;
  context.projectTimeSamples = samplePosition + offset;
  context.continousTimeSamples = samplePosition + offset;
  context.state = ProcessContext::kContTimeValid;
  if (!time.known) return;
  const VstTimeInfo* t = &time.info;
  const double samplesPerBeat = t->tempo > 0 && runRate > 0 ? runRate * 60.0 / t->tempo : 0.0;
  context.projectTimeSamples = static_cast<TSamples>(t->samplePos) + offset;
  if (t->flags & kVstTransportPlaying) context.state |= ProcessContext::kPlaying;
  if (t->flags & kVstTransportRecording) context.state |= ProcessContext::kRecording;
  if (t->flags & kVstTransportCycleActive) context.state |= ProcessContext::kCycleActive;
  if (t->flags & kVstNanosValid) {
    context.systemTime = static_cast<int64>(t->nanoSeconds);
    context.state |= ProcessContext::kSystemTimeValid;
  }
  if (t->flags & kVstTempoValid) {
    context.tempo = t->tempo;
    context.state |= ProcessContext::kTempoValid;
  }
  if (t->flags & kVstPpqPosValid) {
    context.projectTimeMusic = t->ppqPos + (samplesPerBeat > 0 ? offset / samplesPerBeat : 0.0);
    context.state |= ProcessContext::kProjectTimeMusicValid;
  }
  if (t->flags & kVstBarsValid) {
    context.barPositionMusic = t->barStartPos;
    context.state |= ProcessContext::kBarPositionValid;
  }
  if (t->flags & kVstCyclePosValid) {
    context.cycleStartMusic = t->cycleStartPos;
    context.cycleEndMusic = t->cycleEndPos;
    context.state |= ProcessContext::kCycleValid;
  }
  if (t->flags & kVstTimeSigValid) {
    context.timeSigNumerator = t->timeSigNumerator;
    context.timeSigDenominator = t->timeSigDenominator;
    context.state |= ProcessContext::kTimeSigValid;
  }
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
