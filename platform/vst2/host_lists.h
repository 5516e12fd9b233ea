#pragma once
// What the VST2 wrapper hands a VST3 processor and controller: a stream over a chunk, and
// the parameter changes and event lists of one block, their storage fixed up front so that
// the audio thread never allocates. Each lives inside the effect (or on the stack of its
// user): addRef and release count nothing.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// A stream over a growing byte vector (writing) or over host memory (reading).
class ByteStream final : public IBStream {
 public:
  explicit ByteStream(std::vector<uint8_t>* sink) : sink(sink) {}
  ByteStream(const uint8_t* data, int64 size) : source(data), sourceSize(size) {}

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
  tresult PLUGIN_API tell(int64* pos) override;
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  int64 size() const { return sink ? static_cast<int64>(sink->size()) : sourceSize; }
  const uint8_t* data() const { return sink ? sink->data() : source; }

  std::vector<uint8_t>* sink = nullptr;
  const uint8_t* source = nullptr;
  int64 sourceSize = 0;
  int64 cursor = 0;
};

// The points of one parameter in one block.
class ValueQueue final : public IParamValueQueue {
 public:
  void reset(ParamID pid) {
    id = pid;
    count = 0;
  }
  void setCapacity(int32 n) { points.assign(static_cast<size_t>(n), Point{}); }

  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return count; }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
    if (index < 0 || index >= count) return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
  }
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override {
    if (count >= static_cast<int32>(points.size())) return kResultFalse;
    points[static_cast<size_t>(count)] = {sampleOffset, value};
    index = count++;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  struct Point {
    int32 offset = 0;
    ParamValue value = 0;
  };
  ParamID id = 0;
  int32 count = 0;
  std::vector<Point> points;
};

// The parameter changes of one block.
class ParamChanges final : public IParameterChanges {
 public:
  void setCapacity(int32 queuesWanted, int32 pointsPerQueue) {
    queues.resize(static_cast<size_t>(std::max(queuesWanted, 1)));
    for (auto& q : queues) q.setCapacity(pointsPerQueue);
    used = 0;
  }
  void clear() { used = 0; }
  // Adds one point at `offset` (audio thread, no allocation).
  void add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0;
    if (IParamValueQueue* q = addParameterData(id, index)) q->addPoint(offset, value, index);
  }

  int32 PLUGIN_API getParameterCount() override { return used; }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
    return index >= 0 && index < used ? &queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
    for (int32 i = 0; i < used; ++i) {
      if (queues[static_cast<size_t>(i)].getParameterId() == id) {
        index = i;
        return &queues[static_cast<size_t>(i)];
      }
    }
    if (used >= static_cast<int32>(queues.size())) return nullptr;
    queues[static_cast<size_t>(used)].reset(id);
    index = used;
    return &queues[static_cast<size_t>(used++)];
  }
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::vector<ValueQueue> queues;
  int32 used = 0;
};

// The events of one block (or those held for the next).
class EventList final : public IEventList {
 public:
  void setCapacity(int32 n) {
    events.assign(static_cast<size_t>(n), Event{});
    count = 0;
  }
  void clear() { count = 0; }
  int32 size() const { return count; }
  Event& at(int32 i) { return events[static_cast<size_t>(i)]; }

  int32 PLUGIN_API getEventCount() override { return count; }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override {
    if (index < 0 || index >= count) return kResultFalse;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
  }
  tresult PLUGIN_API addEvent(Event& e) override {
    if (count >= static_cast<int32>(events.size())) return kResultFalse;
    events[static_cast<size_t>(count++)] = e;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::vector<Event> events;
  int32 count = 0;
};

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
