// The level display's channel between processor and controller, shared by the
// compressor, limiter, saturator, clipper and four-band clipper.
//
// Processor side: "setActive" with the float "State" when the processor is switched on
// or off, and after every block "Process Data" with the binary "Core": the engine
// record, byte for byte. Controller side: notify takes the finished trace slots out of
// "Core" and writes them, converted, into the controller's TraceFeed, from which the
// diagram view takes them on the UI thread.
//
// "Process Data" travels in messages the processor owns (CoreMessage): a small pool made
// when the processor is initialised, so that nothing is allocated on the audio thread,
// where the host's own message objects would allocate for every attribute set. A pooled
// message is filled only while no one else holds a reference to it; a host that keeps
// one to deliver later therefore never sees it change, and when every message of the
// pool is still held the block sends nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/display/peak_trace.h"
#include "framework/display/trace_feed.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

namespace qx {

inline constexpr const char* kProcessDataMessage = "Process Data";
inline constexpr const char* kCoreAttribute = "Core";
inline constexpr const char* kSetActiveMessage = "setActive";
inline constexpr const char* kStateAttribute = "State";
// The processor's latency changed with its bus arrangement: the controller asks the
// host to read it again (IComponentHandler::restartComponent with kLatencyChanged).
inline constexpr const char* kLatencyMessage = "Latency";
inline constexpr const char* kLatencySamplesAttribute = "Samples";

// Where the traces lie in a plug-in's "Core" record (byte positions; -1: no such trace).
struct TraceLayout {
  std::uint32_t recordSize;
  std::int32_t inTrace;
  std::int32_t outTrace;
  std::int32_t gainTrace;
};

inline constexpr TraceLayout kCompressorTraces{3208, 112, 1144, 2176};
inline constexpr TraceLayout kLimiterTraces{3200, 100, 1132, 2164};
inline constexpr TraceLayout kSaturatorTraces{2108, 44, 1076, -1};
inline constexpr TraceLayout kClipperTraces{2104, 40, 1072, -1};
inline constexpr TraceLayout kFourBandTraces{2768, 700, 1732, -1};

// The value a slot becomes before it is pushed; null pushes it unconverted.
using SlotConversion = float (*)(float);

// gain_to_norm(v, 0, -18): the compressor's display scale.
float compressor_trace_value(float slot);

// ---- reading a "Core" record ----------------------------------------------------------

// Calls slot(i, values) for each finished slot of the record, oldest first: as many as
// the input trace's index says, never more than its 256 slots. Values of a trace the
// layout does not have are 0. A record shorter than the layout's size gives nothing.
// Answers the number of slots handed over.
template <class Slot>
std::int32_t read_trace_slots(const void* data, std::uint32_t size, const TraceLayout& layout, Slot&& slot);

// ---- controller side ------------------------------------------------------------------

// The controllers' notify for the display channel's messages. Answers true with the
// result to return when the message was the channel's (or there was none); false when
// the message is another one, which the base class is to answer.
//   no message: kResultFalse. "setActive": kResultOk, nothing else.
//   "Process Data": the finished slots, converted, go into `feed` when a view has it
//   open; a missing "Core", or one shorter than the record, is ignored. kResultOk.
bool receive_display_message(Steinberg::Vst::IMessage* message, const TraceLayout& layout, SlotConversion convert,
                             TraceFeed& feed, Steinberg::tresult& result);

// ---- processor side -------------------------------------------------------------------

// An IMessage that is its own attribute list, with room for one binary attribute of a
// fixed capacity (and one float and one integer): filled and read without allocation.
class CoreMessage final : public Steinberg::Vst::IMessage, public Steinberg::Vst::IAttributeList {
 public:
  // Null when out of memory.
  static CoreMessage* create(std::uint32_t binaryCapacity);

  // IMessage
  Steinberg::FIDString PLUGIN_API getMessageID() override;
  void PLUGIN_API setMessageID(Steinberg::FIDString id) override;
  Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

  // IAttributeList: one attribute of each kind (a new id replaces the old one); strings
  // are not kept (kResultFalse); a binary beyond the capacity is refused.
  Steinberg::tresult PLUGIN_API setInt(AttrID id, Steinberg::int64 value) override;
  Steinberg::tresult PLUGIN_API getInt(AttrID id, Steinberg::int64& value) override;
  Steinberg::tresult PLUGIN_API setFloat(AttrID id, double value) override;
  Steinberg::tresult PLUGIN_API getFloat(AttrID id, double& value) override;
  Steinberg::tresult PLUGIN_API setString(AttrID id, const Steinberg::Vst::TChar* string) override;
  Steinberg::tresult PLUGIN_API getString(AttrID id, Steinberg::Vst::TChar* string,
                                          Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
  Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // True while only the caller's reference exists: no one else can read or keep it.
  bool isUnshared() const { return refs.load(std::memory_order_acquire) == 1; }

 private:
  static constexpr std::size_t kIdSize = 32;
  CoreMessage(unsigned char* storage, std::uint32_t capacity) : storage(storage), capacity(capacity) {}
  ~CoreMessage();
  static bool sameId(const char* a, const char* b);
  static void copyId(char (&to)[kIdSize], const char* from);

  std::atomic<Steinberg::uint32> refs{1};
  char messageId[kIdSize] = {};
  char binaryId[kIdSize] = {};
  char floatId[kIdSize] = {};
  char intId[kIdSize] = {};
  double floatValue = 0;
  Steinberg::int64 intValue = 0;
  bool hasBinary = false, hasFloat = false, hasInt = false;
  std::uint32_t binarySize = 0;
  unsigned char* const storage;
  const std::uint32_t capacity;
};

// The processor's "Process Data" sender.
class ProcessDataSender {
 public:
  static constexpr std::size_t kPoolSize = 4;
  ~ProcessDataSender() { release(); }

  // UI thread (initialize): makes the pool, when the host hands out messages at all
  // (its allocateMessage answers one); otherwise nothing is ever sent, as with a host
  // that gives no message.
  void prepare(const Steinberg::Vst::ComponentBase& component, std::uint32_t recordSize);
  // UI thread (terminate, destruction): the pool goes; messages a host still holds
  // live on until it releases them.
  void release();
  bool isPrepared() const { return pool[0] != nullptr; }

  // Audio thread: sends `size` bytes of `record` as "Core" of "Process Data" in a pooled
  // message nobody else holds. Answers false when nothing was sent (no pool, all held,
  // record larger than the pool's messages, or the peer refused).
  bool send(const Steinberg::Vst::ComponentBase& component, const void* record, std::uint32_t size);

 private:
  std::array<CoreMessage*, kPoolSize> pool{};
};

// "setActive" with "State" 1.0 or 0.0, in a message from the host; nothing when the
// host gives none. UI thread.
void send_set_active(const Steinberg::Vst::ComponentBase& component, bool active);
// "Latency" with "Samples", in a message from the host. UI thread.
void send_latency_changed(const Steinberg::Vst::ComponentBase& component, std::uint32_t samples);
// True for a "Latency" message.
bool is_latency_message(Steinberg::Vst::IMessage* message);

// The delay of a processor whose latency follows the channel count of its input bus:
// latency(channels) for the current arrangement, 0 without an input bus.
using ChannelLatency = std::int32_t (*)(std::int32_t channels);
template <class Effect>
std::int32_t arrangement_latency(Effect& effect, ChannelLatency latency) {
  Steinberg::Vst::SpeakerArrangement arrangement = 0;
  if (latency == nullptr || effect.getBusArrangement(Steinberg::Vst::kInput, 0, arrangement) != Steinberg::kResultOk)
    return 0;
  return latency(Steinberg::Vst::SpeakerArr::getChannelCount(arrangement));
}

// A processor's setBusArrangements: `arrange` (the base's) runs, and when the latency
// changed with it the controller is told ("Latency"). Answers what `arrange` answered.
template <class Effect, class Arrange>
Steinberg::tresult arrange_telling_latency(Effect& effect, ChannelLatency latency, Arrange&& arrange) {
  const std::int32_t before = arrangement_latency(effect, latency);
  const Steinberg::tresult result = arrange();
  const std::int32_t after = arrangement_latency(effect, latency);
  if (after != before) send_latency_changed(effect, static_cast<std::uint32_t>(after));
  return result;
}

// ---- template body ----------------------------------------------------------------------

template <class Slot>
std::int32_t read_trace_slots(const void* data, std::uint32_t size, const TraceLayout& layout, Slot&& slot) {
  if (data == nullptr || size < layout.recordSize || layout.inTrace < 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto in_record = [&](std::int32_t at) {
    return at >= 0 && static_cast<std::uint64_t>(at) + sizeof(PeakTrace) <= size;
  };
  if (!in_record(layout.inTrace)) return 0;
  std::int32_t n = 0;
  std::memcpy(&n, bytes + layout.inTrace + offsetof(PeakTrace, index), sizeof n);
  if (n < 0) n = 0;
  if (n > kPeakTraceSlots) n = kPeakTraceSlots;
  const std::int32_t traces[3] = {layout.inTrace, in_record(layout.outTrace) ? layout.outTrace : -1,
                                  in_record(layout.gainTrace) ? layout.gainTrace : -1};
  for (std::int32_t i = 0; i < n; ++i) {
    TraceSlotValues values{};
    for (int t = 0; t < 3; ++t)
      if (traces[t] >= 0)
        std::memcpy(&values.v[t], bytes + traces[t] + offsetof(PeakTrace, slot) + sizeof(float) * i, sizeof(float));
    slot(i, values);
  }
  return n;
}

}  // namespace qx
