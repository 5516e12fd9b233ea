// The dispatch table, and what the effect says of itself.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

namespace {

// The calls that build, free or flush the processor, or call the controller or read what
// restartComponent rewrites, take turns on the effect's setup lock. Hosts make the others
// from any thread, their audio thread too.
bool servedUnderSetupLock(int32_t opcode) {
  switch (opcode) {
    case effMainsChanged:
    case effSetSampleRate:
    case effSetBlockSize:
    case effGetChunk:
    case effSetChunk:
    case effGetTailSize:
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effString2Parameter:
    case effGetParameterProperties:
    case effGetProgramName:
    case effSetProgramName:
    case effGetProgramNameIndexed:
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effIdle:
      return true;
    default:
      return false;
  }
}

}  // namespace

//------------------------------------------------------------------------
// What the effect says of itself: answers that hold for its whole life.
intptr_t Effect::describe(int32_t opcode, int32_t index, intptr_t value, void* ptr) {
  switch (opcode) {
    case effGetInputProperties:
    case effGetOutputProperties:
      return pinProperties(opcode == effGetInputProperties, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
      return isSynth ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
    case effGetProductString:
      copyText(static_cast<char*>(ptr), effectName,
               opcode == effGetEffectName ? kVstMaxEffectNameLen : kVstMaxProductStrLen);
      return ptr ? 1 : 0;
    case effGetVendorString:
      copyText(static_cast<char*>(ptr), vendorName, kVstMaxVendorStrLen);
      return ptr ? 1 : 0;
    case effGetVendorVersion:
      return effect.version;
    case effCanDo:
      return canDo(static_cast<const char*>(ptr));
    case effGetTailSize: {
      // VST2: 0 means "not known", 1 means "no tail".
      const uint32 tail = processor->getTailSamples();
      if (tail == kNoTail) return 1;
      if (tail == kInfiniteTail) return 0;
      return static_cast<intptr_t>(tail);
    }
    case effGetVstVersion:
      return 2400;
    case effSetProcessPrecision:
      return value == kVstProcessPrecision32 ? 1 : 0;
    case effGetNumMidiInputChannels:
      return hasEventInput ? 16 : 0;
    default:
      return 0;
  }
}

intptr_t Effect::pinProperties(bool input, int32_t index, VstPinProperties* props) const {
  const auto& buses = input ? inBuses : outBuses;
  if (!props || index < 0 || (input && isSynth)) return 0;
  for (const BusShape& bus : buses) {
    if (index < bus.firstChannel || index >= bus.firstChannel + bus.channels) continue;
    std::memset(props, 0, sizeof(VstPinProperties));
    const int32_t ch = index - bus.firstChannel;
    std::string label =
        (bus.name.empty() ? std::string(input ? "In" : "Out") : bus.name) + " " + std::to_string(ch + 1);
    copyText(props->label, label, sizeof(props->label));
    copyText(props->shortLabel, label, sizeof(props->shortLabel));
    props->flags = kVstPinIsActive;
    if (bus.channels == 2 && ch == 0) props->flags |= kVstPinIsStereo;
    return 1;
  }
  return 0;
}

intptr_t Effect::canDo(const char* text) const {
  if (!text) return 0;
  const std::string what(text, strnlen(text, 256));
  if (what == "receiveVstEvents" || what == "receiveVstMidiEvent") return hasEventInput ? 1 : -1;
  if (what == "receiveVstTimeInfo") return 1;
  if (what == "plugAsChannelInsert" || what == "plugAsSend") return isSynth ? -1 : 1;
  if (what == "bypass") return bypassIndex >= 0 ? 1 : -1;
  if (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "offline" || what == "midiProgramNames")
    return -1;
  return 0;
}

//------------------------------------------------------------------------
intptr_t Effect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effClose) {
    delete this;  // also frees the AEffect: nothing may follow
    return 1;
  }
  std::unique_lock<std::recursive_mutex> serial(setupLock, std::defer_lock);
  if (servedUnderSetupLock(opcode)) serial.lock();
  const bool validParam = index >= 0 && index < paramCount;
  switch (opcode) {
    case effGetParamLabel:
    case effGetParamName:
    case effGetParamDisplay:
      return paramText(opcode, index, static_cast<char*>(ptr));
    case effString2Parameter:
      return stringToParameter(index, static_cast<const char*>(ptr));
    case effGetParameterProperties:
      return validParam ? parameterProperties(index, static_cast<VstParameterProperties*>(ptr)) : 0;
    case effCanBeAutomated:
      // Program changes travel as VST2 programs, not as automation.
      return validParam && index != programIndex &&
                     (params[static_cast<size_t>(index)].flags & ParameterInfo::kCanAutomate)
                 ? 1
                 : 0;
    case effSetBypass:
      if (bypassIndex < 0) return 0;
      setValue(bypassIndex, value ? 1.0 : 0.0, false);
      return 1;
    case effSetProgram:
    case effGetProgram:
    case effSetProgramName:
    case effGetProgramName:
    case effGetProgramNameIndexed:
      return programs(opcode, index, value, static_cast<char*>(ptr));
    // Taken over at the next resume: while resumed, the audio thread may be using what a
    // new setup would replace.
    case effSetSampleRate:
      if (!std::isfinite(opt) || opt <= 0.f) return 0;
      sampleRate = opt;
      return 1;
    case effSetBlockSize:
      if (value <= 0 || value > std::numeric_limits<int32_t>::max()) return 0;
      blockSize = static_cast<int32_t>(value);
      return 1;
    case effMainsChanged:
      mainsChanged(value != 0);
      return 0;
    case effProcessEvents:
      return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetChunk:
      return getChunk(static_cast<void**>(ptr));
    case effSetChunk:
      return setChunk(ptr, value);
    // The editor, served on the host's UI thread, whose idle calls also hand the values
    // the host and the processor set to the controller.
    case effEditGetRect:
      return editorHost.getRect(ptr);
    case effEditOpen:
      return editorHost.open(ptr);
    case effEditClose:
      return editorHost.close();
    case effEditIdle:
      flushToController();
      return editorHost.idle();
    case effIdle:
      flushToController();
      return 0;
    default:
      return describe(opcode, index, value, ptr);
  }
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
