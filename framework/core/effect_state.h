#pragma once
// What an effect's processor holds of its parameters, and its state stream. The plug-in's
// table (Desc, see processor.h) gives the parameter ID of each value slot, the initial
// values and the state form; the stream is little-endian: an int32 bypass word, an int32
// word per switch, a float per value slot in the table's stream order, then the plug-in's
// extras (the write_state_extras and read_state_extras hooks).
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "base/source/fstreamer.h"
#include "framework/core/plugin_ids.h"
#include "framework/core/state_form.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace qx {

using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

// A normalised value as a host may send it, made fit to store: not finite gives false (the
// point is ignored), anything else is held to 0..1. One such value would otherwise stay in
// the stored values, reach the engine's formulas and be written into the state.
inline bool host_value_usable(ParamValue& value) {
  if (!std::isfinite(value)) return false;
  value = std::clamp(value, 0.0, 1.0);
  return true;
}

// Calls apply(id, value) with the last point of every queue in `changes`; earlier points
// are never read. Queues without points, whose last point cannot be fetched, or whose last
// point is not finite are skipped; values are held to 0..1 (host_value_usable).
template <typename Apply>
void for_each_last_point(Steinberg::Vst::IParameterChanges* changes, Apply&& apply) {
  if (!changes) return;
  const int32 count = changes->getParameterCount();
  for (int32 i = 0; i < count; ++i) {
    Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0;
    if (queue->getPoint(points - 1, offset, value) != Steinberg::kResultTrue) continue;
    if (!host_value_usable(value)) continue;
    apply(queue->getParameterId(), value);
  }
}

namespace detail {
template <typename D>
constexpr std::size_t slotCount() {
  if constexpr (requires { D::kSlots; })
    return D::kSlots;
  else
    return D::kParams.size();
}

template <typename D>
constexpr auto stateOrder() {
  if constexpr (requires { D::kStateOrder; })
    return D::kStateOrder;
  else {
    std::array<std::size_t, slotCount<D>()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  }
}

template <typename D>
constexpr auto switches() {
  if constexpr (requires { D::kSwitches; })
    return D::kSwitches;
  else
    return std::array<ParamID, 0>{};
}
}  // namespace detail

// The stored values (bypass, switches, value slots) and the state stream of an effect.
// Hooks of the derived class (CRTP; defaults below): write_state_extras,
// read_state_extras, state_value_valid.
template <typename Derived, typename Desc>
class EffectState : public Steinberg::Vst::AudioEffect {
 public:
  static constexpr std::size_t kSlotCount = detail::slotCount<Desc>();
  static constexpr std::size_t kParamCount = Desc::kParams.size();
  static constexpr auto kStateOrder = detail::stateOrder<Desc>();
  static constexpr auto kSwitchIds = detail::switches<Desc>();

  static_assert(kParamCount <= kSlotCount, "every parameter needs a value slot");
  static_assert(Desc::kInitial.size() == kSlotCount, "one initial value per slot");

  //--- IComponent
  tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE {
    if (!state) return Steinberg::kInvalidArgument;
    Steinberg::IBStreamer s(state, kLittleEndian);
    s.writeInt32(isBypassed() ? 1 : 0);
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i) s.writeInt32(isSwitchOn(i) ? 1 : 0);
    for (std::size_t slot : kStateOrder) s.writeFloat(static_cast<float>(value(slot)));
    self().write_state_extras(s);
    return Steinberg::kResultOk;
  }

  tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE {
    if (!state) return Steinberg::kResultFalse;
    Steinberg::IBStreamer s(state, kLittleEndian);
    if constexpr (Desc::kStateForm == StateForm::FieldByField) {
      int32 word = 0;
      if (!s.readInt32(word)) return Steinberg::kResultFalse;
      setBypass(word != 0);
      for (std::size_t i = 0; i < kSwitchIds.size(); ++i) {
        if (!s.readInt32(word)) return Steinberg::kResultFalse;
        setSwitch(i, word != 0);
      }
      for (std::size_t slot : kStateOrder) {
        float f = 0.f;
        if (!s.readFloat(f) || !self().state_value_valid(slot, f)) return Steinberg::kResultFalse;
        setValue(slot, static_cast<double>(f));
      }
      if (!self().read_state_extras(s)) return Steinberg::kResultFalse;
      return Steinberg::kResultOk;
    } else {
      int32 bypassWord = 0;
      std::array<int32, kSwitchIds.size()> switchWords{};
      std::array<float, kStateOrder.size()> read{};
      if (!s.readInt32(bypassWord)) return Steinberg::kResultFalse;
      for (int32& w : switchWords)
        if (!s.readInt32(w)) return Steinberg::kResultFalse;
      for (std::size_t i = 0; i < kStateOrder.size(); ++i)
        if (!s.readFloat(read[i]) || !self().state_value_valid(kStateOrder[i], read[i])) return Steinberg::kResultFalse;
      setBypass(bypassWord != 0);
      for (std::size_t i = 0; i < kSwitchIds.size(); ++i) setSwitch(i, switchWords[i] != 0);
      for (std::size_t i = 0; i < kStateOrder.size(); ++i) setValue(kStateOrder[i], static_cast<double>(read[i]));
      return Steinberg::kResultOk;
    }
  }

  //--- what the processor holds, for the plug-in and for tests (see the members below)
  bool isBypassed() const { return bypass.load(std::memory_order_relaxed); }
  bool isSwitchOn(std::size_t index) const { return switchOn[index].load(std::memory_order_relaxed); }
  double value(std::size_t slot) const { return values[slot].load(std::memory_order_relaxed); }
  // Every slot's value, for settings worked out from all of them at once.
  std::array<double, kSlotCount> valueArray() const {
    std::array<double, kSlotCount> all{};
    for (std::size_t i = 0; i < kSlotCount; ++i) all[i] = value(i);
    return all;
  }

  // The value slot that holds parameter `id`, or -1.
  static constexpr int slotOf(ParamID id) {
    for (std::size_t i = 0; i < kParamCount; ++i)
      if (Desc::kParams[i] == id) return static_cast<int>(i);
    return -1;
  }

  // Default handling of one parameter change: 100 sets bypass when above 0.5, the
  // switches likewise, the plug-in's parameters are stored unchanged, other IDs ignored.
  void apply_default(ParamID id, ParamValue v) {
    if (id == kBypassId) {
      setBypass(v > 0.5);
      return;
    }
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i)
      if (kSwitchIds[i] == id) {
        setSwitch(i, v > 0.5);
        return;
      }
    const int slot = slotOf(id);
    if (slot >= 0) setValue(static_cast<std::size_t>(slot), v);
  }

  //--- hook defaults
  void write_state_extras(Steinberg::IBStreamer& /*s*/) {}
  bool read_state_extras(Steinberg::IBStreamer& /*s*/) { return true; }
  // A stored value that no parameter could hold is refused like a failed read: values of
  // parameters lie in [0, 1], the other slots are finite.
  bool state_value_valid(std::size_t slot, float f) {
    if (!std::isfinite(f)) return false;
    return slot >= kParamCount || (f >= 0.f && f <= 1.f);
  }

 protected:
  // Bypass and switches off, every slot at its initial value.
  void setInitialValues() {
    setBypass(false);
    for (std::size_t i = 0; i < kSwitchIds.size(); ++i) setSwitch(i, false);
    for (std::size_t i = 0; i < kSlotCount; ++i) setValue(i, Desc::kInitial[i]);
  }

  void setBypass(bool on) { bypass.store(on, std::memory_order_relaxed); }
  void setSwitch(std::size_t index, bool on) { switchOn[index].store(on, std::memory_order_relaxed); }
  void setValue(std::size_t slot, double v) { values[slot].store(v, std::memory_order_relaxed); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  // Written on the audio thread (the host's points in process, values a plug-in works out
  // itself there) and on the host's UI thread (setState), read on both (getState on the UI
  // thread while blocks run): each is a relaxed atomic, read and written whole, without a
  // lock. No ordering between them is needed: a state taken while blocks run holds each
  // value as one block or the next left it. On x86-64 these are the plain loads and stores
  // of a bool or a double.
  static_assert(std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> bypass{false};
  std::array<std::atomic<bool>, kSwitchIds.size()> switchOn{};
  std::array<std::atomic<double>, kSlotCount> values{};
};

}  // namespace qx
