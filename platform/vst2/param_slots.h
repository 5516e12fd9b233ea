#pragma once
// The parameter slots: one per parameter of the controller's list, shared by the host's
// threads (setParameter, getParameter, the dispatcher) and the audio thread. Each holds the
// value as the wrapper knows it and whether it still has to reach the processor (at offset
// 0 of the next block) and the controller (on the next call that serves the controller).
// Values are atomics: any thread may read or write them. The names are written while the
// effect is made and by a restart for new titles, under the lock that serves the
// controller (effect.h), and read under it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/host_lists.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

constexpr int32 kUnlistedIds = 16;  // output IDs the controller does not list

class ParamSlots {
 public:
  struct Slot {
    ParamID id = 0;
    int32 flags = 0;
    std::string name;
    std::string shortName;
    std::string units;
    std::string hostName;        // what effGetParamName gives: fits the ABI's buffer, unique in the effect
    std::string hostShortLabel;  // effGetParameterProperties' shortLabel: fits as well, unique among the labels
    std::atomic<double> value{0.0};
    std::atomic<bool> toProcessor{false};
    std::atomic<bool> toController{false};
  };

  // `count` slots, whose ids are set before index() sorts them for indexOf.
  void reset(int32_t count);
  void index();
  int32_t count() const { return n; }
  Slot& operator[](int32_t i) { return slots[static_cast<size_t>(i)]; }
  const Slot& operator[](int32_t i) const { return slots[static_cast<size_t>(i)]; }
  Slot& operator[](size_t i) { return slots[i]; }
  const Slot& operator[](size_t i) const { return slots[i]; }
  int32_t indexOf(ParamID id) const;

  // Any thread. A host's write (setParameter): a value equal, as a float, to the value held
  // goes to the processor as the value held, any other as written.
  void hostWrite(int32_t index, float value);
  float read(int32_t index) const;
  // A value set by the host (fromController false) or by the controller: to the processor
  // (unless read-only) and, from the host, to the controller.
  void set(int32_t index, double value, bool fromController);

  // The thread that serves the controller.
  void readFrom(IEditController& controller, bool dropPending);
  // The controller's values after it took a state the processor did not take (the one the
  // effect is made with): a value that is, as a float, the one held keeps the one held.
  void readAlikeFrom(IEditController& controller);
  void flushTo(IEditController& controller);

  // The audio thread (or the dispatcher thread while the processor is stopped): the host's
  // changes since the last block, at offset 0; the values the processor reported.
  bool anyForProcessor() const { return anyToProcessor.load(std::memory_order_acquire); }
  void collect(ParamChanges& changes);
  void take(ParamChanges& reported);

 private:
  // An output value for an ID the controller does not list (a display tag such as a note
  // meter).
  struct Unlisted {
    std::atomic<ParamID> id{kNoParamId};
    std::atomic<double> value{0.0};
    std::atomic<bool> dirty{false};
  };
  void reportUnlisted(ParamID id, ParamValue v);

  std::unique_ptr<Slot[]> slots;
  int32_t n = 0;
  std::vector<std::pair<ParamID, int32_t>> idToIndex;  // sorted by id
  Unlisted unlisted[kUnlistedIds];
  std::atomic<bool> anyToProcessor{false};
  std::atomic<bool> anyToController{false};
};

// The host's changes go in once per block, on the audio thread: inline.
inline void ParamSlots::collect(ParamChanges& changes) {
  if (!anyToProcessor.exchange(false, std::memory_order_acq_rel)) return;
  for (int32_t i = 0; i < n; ++i) {
    Slot& p = slots[static_cast<size_t>(i)];
    if (p.toProcessor.exchange(false, std::memory_order_acq_rel))
      changes.add(p.id, 0, p.value.load(std::memory_order_acquire));
  }
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
