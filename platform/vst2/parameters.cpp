// Parameters as the controller lists them: their names and texts, programs, and the
// controller's edits and restarts (the slots that hold the values: param_slots.h).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/sdk/utf16_to_utf8.h"
#include "platform/vst2/effect.h"
#include "platform/vst2/param_names.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

void Effect::readParameterInfos() {
  paramCount = controller ? std::max(controller->getParameterCount(), 0) : 0;
  params.reset(paramCount);
  for (int32 i = 0; i < paramCount; ++i) {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) != kResultOk) info.id = kNoParamId;
    ParamSlots::Slot& p = params[i];
    p.id = info.id;
    p.flags = info.flags;
    p.name = qx::utf8_from_utf16(info.title, 128);
    p.shortName = qx::utf8_from_utf16(info.shortTitle, 128);
    p.units = qx::utf8_from_utf16(info.units, 128);
    p.value.store(controller->getParamNormalized(info.id));
    if ((info.flags & ParameterInfo::kIsBypass) && bypassIndex < 0) bypassIndex = i;
    if ((info.flags & ParameterInfo::kIsProgramChange) && programIndex < 0 && info.stepCount > 0) {
      programIndex = i;
      programSteps = info.stepCount;
    }
  }
  params.index();
  nameParameters();
  runner.reserve(paramCount);
}

// Hosts key settings by the names of effGetParamName or by the short labels, so each must
// differ from the others of its set as hosts compare names (param_names.h); they are made
// once for the whole list.
void Effect::nameParameters() {
  std::vector<std::string> names(static_cast<size_t>(paramCount)), shortNames(names.size());
  for (int32 i = 0; i < paramCount; ++i) {
    names[static_cast<size_t>(i)] = params[static_cast<size_t>(i)].name;
    shortNames[static_cast<size_t>(i)] = params[static_cast<size_t>(i)].shortName;
  }
  const std::vector<std::string> hostNames = uniqueNames(names);
  const std::vector<std::string> labels = shortLabels(shortNames, hostNames);
  for (int32 i = 0; i < paramCount; ++i) {
    params[static_cast<size_t>(i)].hostName = hostNames[static_cast<size_t>(i)];
    params[static_cast<size_t>(i)].hostShortLabel = labels[static_cast<size_t>(i)];
  }
}

// The host's values and those the processor reported, to the controller.
void Effect::flushToController() {
  if (controller) params.flushTo(*controller);
}

// effGetParamLabel, effGetParamName and effGetParamDisplay, into the host's 8 bytes.
intptr_t Effect::paramText(int32_t opcode, int32_t index, char* text) {
  if (index < 0 || index >= paramCount || !text) return 0;
  const ParamSlots::Slot& p = params[index];
  if (opcode == effGetParamLabel) {
    copyText(text, p.units, kParamTextBytes);
  } else if (opcode == effGetParamName) {
    copyText(text, p.hostName, kParamTextBytes);
  } else {
    flushToController();
    String128 display{};
    if (controller->getParamStringByValue(p.id, p.value.load(), display) != kResultOk) display[0] = 0;
    copyText(text, qx::utf8_from_utf16(display, 128), kParamTextBytes);
  }
  return 0;
}

// effString2Parameter: the controller reads the text.
intptr_t Effect::stringToParameter(int32_t index, const char* text) {
  if (index < 0 || index >= paramCount) return 0;
  if (!text) return 1;  // the controller converts text
  String128 value{};
  utf16FromUtf8(text, value);
  ParamValue v = 0;
  if (controller->getParamValueByString(params[static_cast<size_t>(index)].id, value, v) != kResultOk ||
      !std::isfinite(v))
    return 0;
  params.set(index, std::clamp(v, 0.0, 1.0), false);
  flushToController();
  return 1;
}

// The whole name, where the names of effGetParamName must fit the ABI's 8 bytes; nothing
// else is described (flags 0: the host keeps its own stepping).
intptr_t Effect::parameterProperties(int32_t index, VstParameterProperties* props) const {
  if (!props) return 0;
  const ParamSlots::Slot& p = params[index];
  std::memset(props, 0, sizeof(VstParameterProperties));
  copyText(props->label, p.name, sizeof(props->label));
  copyText(props->shortLabel, p.hostShortLabel, sizeof(props->shortLabel));
  return 1;
}

// The VST3 program-change parameter, if any, as VST2 programs; without one, one program
// whose name the host may set.
intptr_t Effect::programs(int32_t opcode, int32_t index, intptr_t value, char* text) {
  const auto current = [this]() -> intptr_t {
    return programIndex >= 0 ? static_cast<intptr_t>(std::lround(params.read(programIndex) * programSteps)) : 0;
  };
  switch (opcode) {
    case effSetProgram:
      if (programIndex >= 0 && value >= 0 && value <= programSteps)
        params.set(programIndex, static_cast<double>(value) / programSteps, false);
      return 0;
    case effGetProgram:
      return current();
    case effSetProgramName:
      if (text && programIndex < 0) programName.assign(text, strnlen(text, kVstMaxProgNameLen - 1));
      return 0;
    case effGetProgramName:
      copyText(text, programText(current()), kVstMaxProgNameLen);
      return 0;
    case effGetProgramNameIndexed:
      if (!text || index < 0 || index >= effect.numPrograms) return 0;
      copyText(text, programText(index), kVstMaxProgNameLen);
      return 1;
    default:
      return 0;
  }
}

std::string Effect::programText(intptr_t program) {
  if (programIndex < 0 || !controller) return programName;
  String128 text{};
  if (controller->getParamStringByValue(params[static_cast<size_t>(programIndex)].id,
                                        static_cast<double>(program) / programSteps, text) != kResultOk)
    return std::to_string(program + 1);
  return qx::utf8_from_utf16(text, 128);
}

//------------------------------------------------------------------------
// The controller's edits (IComponentHandler), owed to the host: from inside a dispatcher
// call (an edit in the editor, a state) they reach it once the call released its locks.
tresult PLUGIN_API Effect::beginEdit(ParamID id) {
  const int32_t index = params.indexOf(id);
  if (index < 0) return kInvalidArgument;
  hostLine.owe(audioMasterBeginEdit, index);
  return kResultOk;
}

tresult PLUGIN_API Effect::performEdit(ParamID id, ParamValue valueNormalized) {
  const int32_t index = params.indexOf(id);
  if (index < 0 || !std::isfinite(valueNormalized)) return kInvalidArgument;
  const double v = std::clamp(valueNormalized, 0.0, 1.0);
  params.set(index, v, true);
  hostLine.owe(audioMasterAutomate, index, 0, static_cast<float>(v));
  return kResultOk;
}

tresult PLUGIN_API Effect::endEdit(ParamID id) {
  const int32_t index = params.indexOf(id);
  if (index < 0) return kInvalidArgument;
  hostLine.owe(audioMasterEndEdit, index);
  return kResultOk;
}

// Any thread, the audio thread too (a processor's message reaching the controller): what is
// asked is noted, and served now where the locks it needs can be had at once.
tresult PLUGIN_API Effect::restartComponent(int32 flags) {
  pendingRestart.fetch_or(flags & (kLatencyChanged | kParamTitlesChanged | kParamValuesChanged));
  {
    const HostLine::Scope owed(hostLine, HostLine::Scope::kJoin);
    serveRestarts();
  }
  // A VST2 host has no way to take a new bus layout or reload the component.
  return flags & (kIoChanged | kReloadComponent) ? kResultFalse : kResultOk;
}

void Effect::serveRestarts() {
  if ((pendingRestart.load() & kLatencyChanged) && setupLock.try_lock()) {
    if (pendingRestart.fetch_and(~kLatencyChanged) & kLatencyChanged) updateLatency();
    setupLock.unlock();
  }
  constexpr int32 kOfController = kParamTitlesChanged | kParamValuesChanged;
  if ((pendingRestart.load() & kOfController) && controllerLock.try_lock()) {
    const int32 flags = pendingRestart.fetch_and(~kOfController) & kOfController;
    if ((flags & kParamTitlesChanged) && controller) readTitles();
    if ((flags & kParamValuesChanged) && controller) params.readFrom(*controller, false);
    if (flags) hostLine.owe(audioMasterUpdateDisplay);
    controllerLock.unlock();
  }
}

void Effect::readTitles() {
  for (int32 i = 0; i < paramCount; ++i) {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) == kResultOk && info.id == params[i].id) {
      params[i].name = qx::utf8_from_utf16(info.title, 128);
      params[i].shortName = qx::utf8_from_utf16(info.shortTitle, 128);
      params[i].units = qx::utf8_from_utf16(info.units, 128);
    }
  }
  nameParameters();
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
