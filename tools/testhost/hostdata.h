#pragma once
// Host-side objects handed to IAudioProcessor::process: parameter change lists, event lists
// and audio buffers. All storage is reserved up front so that neither the host nor a plug-in
// writing output parameter changes or events allocates on the audio thread.
// These objects belong to the host; plug-ins must not keep references past process(), so
// their reference counts are tracked but never delete.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qx::testhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One parameter's points. Besides the points it keeps what a plug-in asked of it: the
// reads of each point, and the points it refused for want of room.
class ParamValueQueue final : public IParamValueQueue {
 public:
  explicit ParamValueQueue(int32 capacity = 1024);

  void reset(ParamID id);
  struct Point {
    int32 offset;
    ParamValue value;
  };
  const std::vector<Point>& points() const { return mPoints; }
  ParamID id() const { return mId; }
  // getPoint calls since the last reset, for any index, and those for point `index`.
  int32 reads() const { return mReads; }
  int32 readsOf(int32 index) const;
  // addPoint calls since the last reset that kept their point (added or replacing one at
  // the same offset), and points refused because the queue was full.
  int32 writes() const { return mWrites; }
  int32 refused() const { return mRefused; }

  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override;
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }

 private:
  ParamID mId = 0;
  int32 mCapacity;
  std::vector<Point> mPoints;
  std::vector<int32> mReadsOf;  // per point, as many as the capacity
  int32 mReads = 0;
  int32 mWrites = 0;
  int32 mRefused = 0;
  std::atomic<uint32> mRefs{1};
};

// The changes of one block, in either direction: storage for `maxQueues` queues of
// `pointsPerQueue` points reserved up front. The test programs use it too
// (tests/support/host_doubles.h).
class ParameterChanges : public IParameterChanges {
 public:
  explicit ParameterChanges(int32 maxQueues = 512, int32 pointsPerQueue = 1024);
  virtual ~ParameterChanges() = default;

  void clear();
  // Host side: the queue for id, added if needed (nullptr when full).
  ParamValueQueue* queueFor(ParamID id);
  // Host side: adds a point to id's queue; false when full or offsets go backwards.
  bool add(ParamID id, int32 offset, ParamValue value);
  ParamValueQueue* find(ParamID id);
  const ParamValueQueue* find(ParamID id) const;
  // Host side: the queue at `index` in the order the queues were added (null past them).
  const ParamValueQueue* at(int32 index) const;
  // Queues and points refused since the last clear because the list or a queue was full.
  int32 refused() const;

  int32 PLUGIN_API getParameterCount() override { return mUsed; }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }

 private:
  std::vector<std::unique_ptr<ParamValueQueue>> mQueues;
  int32 mUsed = 0;
  int32 mRefusedQueues = 0;
  std::atomic<uint32> mRefs{1};
};

class EventList final : public IEventList {
 public:
  explicit EventList(int32 capacity = 2048);

  void clear() { mCount = 0; }
  int32 size() const { return mCount; }
  const Event& at(int32 i) const { return mEvents[static_cast<size_t>(i)]; }

  int32 PLUGIN_API getEventCount() override { return mCount; }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  // Events must arrive in time order; an event earlier than the last one is refused.
  tresult PLUGIN_API addEvent(Event& e) override;

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }

 private:
  std::vector<Event> mEvents;
  int32 mCount = 0;
  std::atomic<uint32> mRefs{1};
};

Event makeNoteOn(int32 offset, int16 channel, int16 pitch, float velocity, int32 noteId = -1);
Event makeNoteOff(int32 offset, int16 channel, int16 pitch, float velocity, int32 noteId = -1);

// Storage for the channels of several buses, in 32- or 64-bit samples, and the
// AudioBusBuffers array that points into it.
class AudioBuffers {
 public:
  void configure(const std::vector<int32>& channelsPerBus, int32 maxFrames);
  int32 busCount() const { return static_cast<int32>(mBuses.size()); }
  int32 channels(int32 bus) const { return mBuses[static_cast<size_t>(bus)].numChannels; }
  int32 maxFrames() const { return mMaxFrames; }
  float* channel32(int32 bus, int32 ch) { return mPtr32[static_cast<size_t>(bus)][static_cast<size_t>(ch)]; }
  double* channel64(int32 bus, int32 ch) { return mPtr64[static_cast<size_t>(bus)][static_cast<size_t>(ch)]; }
  AudioBusBuffers* buses() { return mBuses.empty() ? nullptr : mBuses.data(); }
  // Points the bus array at the 32- or 64-bit storage and clears the silence flags.
  void prepare(SymbolicSampleSizes size);
  // Use other's channel storage (in-place processing: inputs and outputs share memory).
  void aliasTo(AudioBuffers& other);
  void unalias();
  void clear();

 private:
  int32 mMaxFrames = 0;
  std::vector<std::vector<float>> mStore32;
  std::vector<std::vector<double>> mStore64;
  std::vector<std::vector<float*>> mPtr32;
  std::vector<std::vector<double*>> mPtr64;
  std::vector<std::vector<float*>> mOwn32;
  std::vector<std::vector<double*>> mOwn64;
  std::vector<AudioBusBuffers> mBuses;
};

}  // namespace qx::testhost
