// The parameter slots: values between the host, the processor and the controller.
#include "platform/vst2/param_slots.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Steinberg {
namespace Vst {
namespace vst2 {

void ParamSlots::reset(int32_t count) {
  n = std::max(count, 0);
  slots.reset(new Slot[static_cast<size_t>(std::max(n, 1))]);
  idToIndex.clear();
}

void ParamSlots::index() {
  idToIndex.clear();
  for (int32_t i = 0; i < n; ++i) idToIndex.emplace_back(slots[static_cast<size_t>(i)].id, i);
  std::sort(idToIndex.begin(), idToIndex.end());
}

int32_t ParamSlots::indexOf(ParamID id) const {
  auto it = std::lower_bound(idToIndex.begin(), idToIndex.end(), std::make_pair(id, INT32_MIN));
  return it != idToIndex.end() && it->first == id ? it->second : -1;
}

void ParamSlots::hostWrite(int32_t index, float value) {
  if (index < 0 || index >= n || !std::isfinite(value)) return;
  Slot& p = slots[static_cast<size_t>(index)];
  // Hosts read values as floats and write them back (a host that keeps settings by name
  // does so on every apply), and the processor holds doubles: such a write carries the
  // exact value held, so that writing back what was read changes no sample. It still goes
  // to the processor: the value held may be about to move (a drum kit written just before
  // moves its groups in the next block), and the host's write must win as any other.
  if (value == static_cast<float>(p.value.load(std::memory_order_acquire))) {
    if (p.flags & ParameterInfo::kIsReadOnly) return;
    p.toProcessor.store(true, std::memory_order_release);
    anyToProcessor.store(true, std::memory_order_release);
    return;
  }
  set(index, std::clamp(static_cast<double>(value), 0.0, 1.0), false);
}

float ParamSlots::read(int32_t index) const {
  if (index < 0 || index >= n) return 0.f;
  return static_cast<float>(slots[static_cast<size_t>(index)].value.load(std::memory_order_acquire));
}

void ParamSlots::set(int32_t index, double value, bool fromController) {
  Slot& p = slots[static_cast<size_t>(index)];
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

void ParamSlots::readFrom(IEditController& controller, bool dropPending) {
  for (int32_t i = 0; i < n; ++i) {
    Slot& p = slots[static_cast<size_t>(i)];
    p.value.store(controller.getParamNormalized(p.id));
    // A value the host set before this state arrived must not override it.
    p.toController.store(false);
    if (dropPending) p.toProcessor.store(false);
  }
}

void ParamSlots::readAlikeFrom(IEditController& controller) {
  for (int32_t i = 0; i < n; ++i) {
    Slot& p = slots[static_cast<size_t>(i)];
    const double taken = controller.getParamNormalized(p.id);
    if (static_cast<float>(taken) != static_cast<float>(p.value.load())) p.value.store(taken);
  }
}

void ParamSlots::flushTo(IEditController& controller) {
  if (!anyToController.exchange(false, std::memory_order_acq_rel)) return;
  for (int32_t i = 0; i < n; ++i) {
    Slot& p = slots[static_cast<size_t>(i)];
    if (p.toController.exchange(false, std::memory_order_acq_rel))
      controller.setParamNormalized(p.id, p.value.load(std::memory_order_acquire));
  }
  for (auto& slot : unlisted)
    if (slot.dirty.exchange(false, std::memory_order_acq_rel))
      controller.setParamNormalized(slot.id.load(std::memory_order_acquire),
                                    slot.value.load(std::memory_order_acquire));
}

// Values the processor reports (meters) go to the controller on the thread that serves it.
void ParamSlots::take(ParamChanges& reported) {
  for (int32 q = 0; q < reported.getParameterCount(); ++q) {
    IParamValueQueue* queue = reported.getParameterData(q);
    int32 points = queue ? queue->getPointCount() : 0;
    int32 at = 0;
    ParamValue v = 0;
    if (points <= 0 || queue->getPoint(points - 1, at, v) != kResultOk || !std::isfinite(v)) continue;
    const ParamID id = queue->getParameterId();
    const int32_t index = indexOf(id);
    if (index < 0) {
      reportUnlisted(id, v);
      continue;
    }
    Slot& p = slots[static_cast<size_t>(index)];
    p.value.store(std::clamp(v, 0.0, 1.0), std::memory_order_release);
    p.toController.store(true, std::memory_order_release);
    anyToController.store(true, std::memory_order_release);
  }
}

// An output value for an ID the controller does not list (a display tag such as a note
// meter) is still the controller's to show: it is kept in a small table of its own, which
// only the audio thread extends.
void ParamSlots::reportUnlisted(ParamID id, ParamValue v) {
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

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
