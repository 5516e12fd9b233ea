// The dispatch table, and what the effect says of itself.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/vst2/effect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

//------------------------------------------------------------------------
// Every opcode the effect serves, with the locks it is served under (effect.h says what
// each lock keeps): kFree opcodes come from any thread, the audio thread too, and take no
// lock; kController ones serve the controller and its editor; kSetup ones change or read
// the processor's setup; kBoth take the controller's lock, then the setup lock. Opcodes
// not listed answer 0. effClose is served before this table: it frees the effect.
const Effect::Route& Effect::routeOf(int32_t opcode) {
  using A = const Args&;
  struct Entry {
    int32_t opcode;
    Locks locks;
    Handler handler;
  };
  static constexpr Entry entries[] = {
      // Programs: the VST3 program-change parameter's value is a slot's; its names are texts
      // of the controller.
      {effSetProgram, kFree, [](Effect& fx, A a) { return fx.programs(effSetProgram, a.index, a.value, a.text()); }},
      {effGetProgram, kFree, [](Effect& fx, A a) { return fx.programs(effGetProgram, a.index, a.value, a.text()); }},
      {effSetProgramName, kController,
       [](Effect& fx, A a) { return fx.programs(effSetProgramName, a.index, a.value, a.text()); }},
      {effGetProgramName, kController,
       [](Effect& fx, A a) { return fx.programs(effGetProgramName, a.index, a.value, a.text()); }},
      {effGetProgramNameIndexed, kController,
       [](Effect& fx, A a) { return fx.programs(effGetProgramNameIndexed, a.index, a.value, a.text()); }},
      // Parameters: names and texts are the controller's; values are the slots'.
      {effGetParamLabel, kController,
       [](Effect& fx, A a) { return fx.paramText(effGetParamLabel, a.index, a.text()); }},
      {effGetParamDisplay, kController,
       [](Effect& fx, A a) { return fx.paramText(effGetParamDisplay, a.index, a.text()); }},
      {effGetParamName, kController, [](Effect& fx, A a) { return fx.paramText(effGetParamName, a.index, a.text()); }},
      {effString2Parameter, kController,
       [](Effect& fx, A a) { return fx.stringToParameter(a.index, static_cast<const char*>(a.ptr)); }},
      {effGetParameterProperties, kController,
       [](Effect& fx, A a) {
         return a.index >= 0 && a.index < fx.paramCount
                    ? fx.parameterProperties(a.index, static_cast<VstParameterProperties*>(a.ptr))
                    : 0;
       }},
      {effCanBeAutomated, kFree,
       [](Effect& fx, A a) -> intptr_t {
         // Program changes travel as VST2 programs, not as automation.
         return a.index >= 0 && a.index < fx.paramCount && a.index != fx.programIndex &&
                        (fx.params[a.index].flags & ParameterInfo::kCanAutomate)
                    ? 1
                    : 0;
       }},
      {effSetBypass, kFree,
       [](Effect& fx, A a) -> intptr_t {
         if (fx.bypassIndex < 0) return 0;
         fx.params.set(fx.bypassIndex, a.value ? 1.0 : 0.0, false);
         return 1;
       }},
      // The setup, taken over at the next resume: while resumed, the audio thread may be
      // using what a new setup would replace.
      {effSetSampleRate, kSetup,
       [](Effect& fx, A a) -> intptr_t {
         if (!std::isfinite(a.opt) || a.opt <= 0.f) return 0;
         fx.sampleRate = a.opt;
         return 1;
       }},
      {effSetBlockSize, kSetup,
       [](Effect& fx, A a) -> intptr_t {
         if (a.value <= 0 || a.value > std::numeric_limits<int32_t>::max()) return 0;
         fx.blockSize = static_cast<int32_t>(a.value);
         return 1;
       }},
      {effMainsChanged, kSetup, [](Effect& fx, A a) -> intptr_t { return fx.mainsChanged(a.value != 0), 0; }},
      {effGetTailSize, kSetup, [](Effect& fx, A a) { return fx.describe(effGetTailSize, a.index, a.value, a.ptr); }},
      // The audio thread's notes.
      {effProcessEvents, kFree, [](Effect& fx, A a) { return fx.processEvents(static_cast<const VstEvents*>(a.ptr)); }},
      // The state: the controller's values in, the processor's state out, and back.
      {effGetChunk, kBoth, [](Effect& fx, A a) { return fx.getChunk(static_cast<void**>(a.ptr)); }},
      {effSetChunk, kBoth, [](Effect& fx, A a) { return fx.setChunk(a.ptr, a.value); }},
      // The editor and the idle calls, which also hand the values the host and the
      // processor set to the controller.
      {effEditGetRect, kController, [](Effect& fx, A a) { return fx.editorHost.getRect(a.ptr); }},
      {effEditOpen, kController, [](Effect& fx, A a) { return fx.editorHost.open(a.ptr); }},
      {effEditClose, kController, [](Effect& fx, A) { return fx.editorHost.close(); }},
      {effEditIdle, kController,
       [](Effect& fx, A) {
         fx.flushToController();
         return fx.editorHost.idle();
       }},
      {effIdle, kController, [](Effect& fx, A) -> intptr_t { return fx.flushToController(), 0; }},
      // What the effect says of itself: fixed for its life.
      {effGetInputProperties, kFree, &Effect::describeOp<effGetInputProperties>},
      {effGetOutputProperties, kFree, &Effect::describeOp<effGetOutputProperties>},
      {effGetPlugCategory, kFree, &Effect::describeOp<effGetPlugCategory>},
      {effGetEffectName, kFree, &Effect::describeOp<effGetEffectName>},
      {effGetVendorString, kFree, &Effect::describeOp<effGetVendorString>},
      {effGetProductString, kFree, &Effect::describeOp<effGetProductString>},
      {effGetVendorVersion, kFree, &Effect::describeOp<effGetVendorVersion>},
      {effCanDo, kFree, &Effect::describeOp<effCanDo>},
      {effGetVstVersion, kFree, &Effect::describeOp<effGetVstVersion>},
      {effSetProcessPrecision, kFree, &Effect::describeOp<effSetProcessPrecision>},
      {effGetNumMidiInputChannels, kFree, &Effect::describeOp<effGetNumMidiInputChannels>},
  };
  static constexpr auto table = [] {
    std::array<Route, kOpcodes> t{};
    for (const Entry& e : entries) t[static_cast<size_t>(e.opcode)] = {e.locks, e.handler};
    return t;
  }();
  static constexpr Route none{kFree, [](Effect&, A) -> intptr_t { return 0; }};
  const Route* route = opcode >= 0 && opcode < kOpcodes ? &table[static_cast<size_t>(opcode)] : nullptr;
  return route && route->handler ? *route : none;
}

intptr_t Effect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effClose) {
    delete this;  // also frees the AEffect: nothing may follow
    return 1;
  }
  const Route& route = routeOf(opcode);
  // Declared first, ends last: what the call owes the host goes out once the locks are
  // released, before the call returns.
  HostLine::Scope owed(hostLine, HostLine::Scope::kOwn);
  const Locked locked(*this, route.locks);
  return route.handler(*this, Args{index, value, ptr, opt});
}

//------------------------------------------------------------------------
// What the effect says of itself: answers that hold for its whole life.
intptr_t Effect::describe(int32_t opcode, int32_t index, intptr_t value, void* ptr) {
  switch (opcode) {
    case effGetInputProperties:
    case effGetOutputProperties:
      return pinProperties(opcode == effGetInputProperties, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
      return pins.isSynth ? kPlugCategSynth : kPlugCategEffect;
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
      return pins.hasEventInput ? 16 : 0;
    default:
      return 0;
  }
}

intptr_t Effect::pinProperties(bool input, int32_t index, VstPinProperties* props) const {
  const auto& buses = input ? pins.in : pins.out;
  if (!props || index < 0 || (input && pins.isSynth)) return 0;
  for (const Pins::Bus& bus : buses) {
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
  if (what == "receiveVstEvents" || what == "receiveVstMidiEvent") return pins.hasEventInput ? 1 : -1;
  if (what == "receiveVstTimeInfo") return 1;
  if (what == "plugAsChannelInsert" || what == "plugAsSend") return pins.isSynth ? -1 : 1;
  if (what == "bypass") return bypassIndex >= 0 ? 1 : -1;
  if (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "offline" || what == "midiProgramNames")
    return -1;
  return 0;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
