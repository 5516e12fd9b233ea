// Parameters: the controller's list as slots the host's threads and the audio thread share,
// their names and texts, and the values between host, processor and controller.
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
  params.reset(new ParamSlot[static_cast<size_t>(std::max(paramCount, 1))]);
  idToIndex.clear();
  for (int32 i = 0; i < paramCount; ++i) {
    ParameterInfo info{};
    if (controller->getParameterInfo(i, info) != kResultOk) info.id = kNoParamId;
    ParamSlot& p = params[static_cast<size_t>(i)];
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
    idToIndex.emplace_back(info.id, i);
  }
  std::sort(idToIndex.begin(), idToIndex.end());
  nameParameters();
  inChanges.setCapacity(paramCount, 1);
  outChanges.setCapacity(paramCount + kUnlistedIds, kOutputPointsPerParam);
  pendingEvents.setCapacity(kMaxEvents);
  blockEvents.setCapacity(kMaxEvents);
  outEvents.setCapacity(kMaxEvents);
}

// Hosts key settings by the names of effGetParamName, so each must differ from the others
// as hosts compare names (param_names.h); they are made once for the whole list.
void Effect::nameParameters() {
  std::vector<std::string> names(static_cast<size_t>(paramCount));
  for (int32 i = 0; i < paramCount; ++i) names[static_cast<size_t>(i)] = params[static_cast<size_t>(i)].name;
  const std::vector<std::string> hostNames = uniqueNames(names);
  for (int32 i = 0; i < paramCount; ++i) params[static_cast<size_t>(i)].hostName = hostNames[static_cast<size_t>(i)];
}

int32_t Effect::indexOf(ParamID id) const {
  auto it = std::lower_bound(idToIndex.begin(), idToIndex.end(), std::make_pair(id, INT32_MIN));
  return it != idToIndex.end() && it->first == id ? it->second : -1;
}

void Effect::readValuesFromController(bool dropPending) {
  if (!controller) return;
  for (int32 i = 0; i < paramCount; ++i) {
    ParamSlot& p = params[static_cast<size_t>(i)];
    p.value.store(controller->getParamNormalized(p.id));
    // A value the host set before this state arrived must not override it.
    p.toController.store(false);
    if (dropPending) {
      p.toProcessor.store(false);
      p.echo.store(false);
    }
  }
}

void Effect::flushToController() {
  if (!controller || !anyToController.exchange(false, std::memory_order_acq_rel)) return;
  for (int32 i = 0; i < paramCount; ++i) {
    ParamSlot& p = params[static_cast<size_t>(i)];
    if (p.toController.exchange(false, std::memory_order_acq_rel))
      controller->setParamNormalized(p.id, p.value.load(std::memory_order_acquire));
  }
  for (auto& slot : unlisted)
    if (slot.dirty.exchange(false, std::memory_order_acq_rel))
      controller->setParamNormalized(slot.id.load(std::memory_order_acquire),
                                     slot.value.load(std::memory_order_acquire));
}

void Effect::setValue(int32_t index, double value, bool fromController) {
  ParamSlot& p = params[static_cast<size_t>(index)];
  p.value.store(value, std::memory_order_release);
  if (!(p.flags & ParameterInfo::kIsReadOnly)) {
    p.toProcessor.store(true, std::memory_order_release);
    anyToProcessor.store(true, std::memory_order_release);
  }
  if (!fromController) {
    p.toController.store(true, std::memory_order_release);
    anyToController.store(true, std::memory_order_release);
  }
}

void Effect::setParameter(int32_t index, float value) {
  if (index < 0 || index >= paramCount || !std::isfinite(value)) return;
  ParamSlot& p = params[static_cast<size_t>(index)];
  // Hosts read values as floats and write them back (a host that keeps settings by name
  // does so on every apply). The value held may then be about to move: a drum kit written
  // just before moves its groups in the next block, and the host's write of a group must
  // win as any other. Such a write is an echo: it goes to the processor, as the exact value
  // held, with the first change written before the next block; an apply that changes
  // nothing sends nothing (the value held may be the controller's rounding of the
  // processor's, which plays otherwise).
  if (value == static_cast<float>(p.value.load(std::memory_order_acquire))) {
    if (p.flags & ParameterInfo::kIsReadOnly) return;
    p.echo.store(true, std::memory_order_release);
    anyEcho.store(true, std::memory_order_release);
    return;
  }
  setValue(index, std::clamp(static_cast<double>(value), 0.0, 1.0), false);
}

float Effect::getParameter(int32_t index) const {
  if (index < 0 || index >= paramCount) return 0.f;
  return static_cast<float>(params[static_cast<size_t>(index)].value.load(std::memory_order_acquire));
}

// An output value for an ID the controller does not list (a display tag such as a note
// meter) is still the controller's to show: it is kept in a small table of its own, which
// only the audio thread extends.
void Effect::reportUnlisted(ParamID id, ParamValue v) {
  for (auto& slot : unlisted) {
    const ParamID held = slot.id.load(std::memory_order_acquire);
    if (held != id && held != kNoParamId) continue;
    if (held == kNoParamId) slot.id.store(id, std::memory_order_release);
    slot.value.store(v, std::memory_order_release);
    slot.dirty.store(true, std::memory_order_release);
    anyToController.store(true, std::memory_order_release);
    return;
  }
}

// effGetParamLabel, effGetParamName and effGetParamDisplay, into the host's 8 bytes.
intptr_t Effect::paramText(int32_t opcode, int32_t index, char* text) {
  if (index < 0 || index >= paramCount || !text) return 0;
  const ParamSlot& p = params[static_cast<size_t>(index)];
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
  setValue(index, std::clamp(v, 0.0, 1.0), false);
  flushToController();
  return 1;
}

// The whole name, where the names of effGetParamName must fit the ABI's 8 bytes; nothing
// else is described (flags 0: the host keeps its own stepping).
intptr_t Effect::parameterProperties(int32_t index, VstParameterProperties* props) const {
  if (!props) return 0;
  const ParamSlot& p = params[static_cast<size_t>(index)];
  std::memset(props, 0, sizeof(VstParameterProperties));
  copyText(props->label, p.name, sizeof(props->label));
  copyText(props->shortLabel, p.shortName.empty() ? p.name : p.shortName, sizeof(props->shortLabel));
  return 1;
}

// The VST3 program-change parameter, if any, as VST2 programs; without one, one program
// whose name the host may set.
intptr_t Effect::programs(int32_t opcode, int32_t index, intptr_t value, char* text) {
  const auto current = [this]() -> intptr_t {
    return programIndex >= 0 ? static_cast<intptr_t>(std::lround(getParameter(programIndex) * programSteps)) : 0;
  };
  switch (opcode) {
    case effSetProgram:
      if (programIndex >= 0 && value >= 0 && value <= programSteps)
        setValue(programIndex, static_cast<double>(value) / programSteps, false);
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
// The controller's edits (IComponentHandler).
tresult PLUGIN_API Effect::beginEdit(ParamID id) {
  int32_t index = indexOf(id);
  if (index < 0) return kInvalidArgument;
  host(audioMasterBeginEdit, index);
  return kResultOk;
}

tresult PLUGIN_API Effect::performEdit(ParamID id, ParamValue valueNormalized) {
  int32_t index = indexOf(id);
  if (index < 0 || !std::isfinite(valueNormalized)) return kInvalidArgument;
  double v = std::clamp(valueNormalized, 0.0, 1.0);
  setValue(index, v, true);
  host(audioMasterAutomate, index, 0, nullptr, static_cast<float>(v));
  return kResultOk;
}

tresult PLUGIN_API Effect::endEdit(ParamID id) {
  int32_t index = indexOf(id);
  if (index < 0) return kInvalidArgument;
  host(audioMasterEndEdit, index);
  return kResultOk;
}

tresult PLUGIN_API Effect::restartComponent(int32 flags) {
  const std::lock_guard<std::recursive_mutex> serial(setupLock);
  tresult result = kResultOk;
  if (flags & kLatencyChanged) {
    int32_t latency =
        static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
    if (latency != effect.initialDelay) {
      effect.initialDelay = latency;
      host(audioMasterIOChanged);
    }
  }
  if ((flags & kParamTitlesChanged) && controller) {
    for (int32 i = 0; i < paramCount; ++i) {
      ParameterInfo info{};
      if (controller->getParameterInfo(i, info) == kResultOk && info.id == params[static_cast<size_t>(i)].id) {
        params[static_cast<size_t>(i)].name = qx::utf8_from_utf16(info.title, 128);
        params[static_cast<size_t>(i)].shortName = qx::utf8_from_utf16(info.shortTitle, 128);
        params[static_cast<size_t>(i)].units = qx::utf8_from_utf16(info.units, 128);
      }
    }
    nameParameters();
  }
  if (flags & kParamValuesChanged) readValuesFromController(false);
  if (flags & (kParamTitlesChanged | kParamValuesChanged)) host(audioMasterUpdateDisplay);
  // A VST2 host has no way to take a new bus layout or reload the component.
  if (flags & (kIoChanged | kReloadComponent)) result = kResultFalse;
  return result;
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
