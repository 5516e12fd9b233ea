/*
 * Implements the objects a host hands to process(). ParamValueQueue holds one parameter's points
 * in offset order and counts the reads, writes and refusals a plug-in caused. ParameterChanges
 * owns a fixed pool of these queues and claims them in order, resetting each one as it is claimed.
 * EventList stores time-ordered events in slots allocated at construction. AudioBuffers lays out
 * per-bus sample storage and the pointer arrays its AudioBusBuffers refer to. configure must run
 * before prepare, aliasTo or the channel accessors, because those index vectors that configure
 * sizes.
 */
#include "tools/testhost/hostdata.h"

#include <algorithm>
#include <cstring>

namespace qx::testhost {

// TUIDs are 16-byte arrays compared byte for byte; each queryInterface below answers only for
// FUnknown and the one interface its class implements.
static bool sameIid(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

//------------------------------------------------------------------------------------------
ParamValueQueue::ParamValueQueue(int32 capacity)
    : mCapacity(capacity), mReadsOf(static_cast<size_t>(std::max<int32>(capacity, 0)), 0) {
  // Reserving the capacity up front means push_back in addPoint never reallocates while a plug-in
  // writes points; mReadsOf holds one read counter for every point the capacity allows.
  mPoints.reserve(static_cast<size_t>(capacity));
}

void ParamValueQueue::reset(ParamID id) {
  mId = id;
  // Only counters of points that were in use can be nonzero, because getPoint counts only valid
  // indices, so zeroing just those restores every counter to 0.
  std::fill(mReadsOf.begin(), mReadsOf.begin() + static_cast<long>(mPoints.size()), 0);
  mPoints.clear();
  mReads = 0;
  mWrites = 0;
  mRefused = 0;
}

int32 ParamValueQueue::readsOf(int32 index) const {
  // An index outside the current points answers 0 rather than failing.
  return index >= 0 && index < static_cast<int32>(mPoints.size()) ? mReadsOf[static_cast<size_t>(index)] : 0;
}

int32 PLUGIN_API ParamValueQueue::getPointCount() { return static_cast<int32>(mPoints.size()); }

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  // Every call counts as a read, even one refused for a bad index, while readsOf counts only
  // points actually returned.
  ++mReads;
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  ++mReadsOf[static_cast<size_t>(index)];
  sampleOffset = mPoints[static_cast<size_t>(index)].offset;
  value = mPoints[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // Points keep offset order; a second point at the same offset replaces the first.
  if (!mPoints.empty() && sampleOffset < mPoints.back().offset) return kInvalidArgument;
  // A point at the last offset overwrites the value in place and needs no room, so it succeeds and
  // counts as a write even on a full queue; an earlier offset was already refused above without
  // counting as refused.
  if (!mPoints.empty() && sampleOffset == mPoints.back().offset) {
    mPoints.back().value = value;
    index = getPointCount() - 1;
    ++mWrites;
    return kResultOk;
  }
  // Only a new point can overflow: with capacity 2 and points at 0 and 10, adding one at 20
  // returns kOutOfMemory and raises refused() to 1.
  if (getPointCount() >= mCapacity) {
    ++mRefused;
    return kOutOfMemory;
  }
  ++mWrites;
  mPoints.push_back({sampleOffset, value});
  index = getPointCount() - 1;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IParamValueQueue::iid)) {
    addRef();
    *obj = static_cast<IParamValueQueue*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

//------------------------------------------------------------------------------------------
ParameterChanges::ParameterChanges(int32 maxQueues, int32 pointsPerQueue) {
  mQueues.reserve(static_cast<size_t>(maxQueues));
  // Queues are created once here and reused block after block, so claiming one during process()
  // allocates nothing.
  for (int32 i = 0; i < maxQueues; ++i) mQueues.push_back(std::make_unique<ParamValueQueue>(pointsPerQueue));
}

// Queues keep their points here; each is reset when queueFor or addParameterData claims it again,
// and queues past mUsed are never visible.
void ParameterChanges::clear() {
  mUsed = 0;
  mRefusedQueues = 0;
}

ParamValueQueue* ParameterChanges::find(ParamID id) {
  // The non-const overload forwards to the const one, so the search over the claimed queues lives
  // in one place.
  return const_cast<ParamValueQueue*>(static_cast<const ParameterChanges*>(this)->find(id));
}

const ParamValueQueue* ParameterChanges::find(ParamID id) const {
  for (int32 i = 0; i < mUsed; ++i)
    if (mQueues[static_cast<size_t>(i)]->id() == id) return mQueues[static_cast<size_t>(i)].get();
  return nullptr;
}

const ParamValueQueue* ParameterChanges::at(int32 index) const {
  return index >= 0 && index < mUsed ? mQueues[static_cast<size_t>(index)].get() : nullptr;
}

int32 ParameterChanges::refused() const {
  int32 n = mRefusedQueues;
  // Adds the full-queue refusals of every claimed queue to the number of ids that found no free
  // queue at all.
  for (int32 i = 0; i < mUsed; ++i) n += mQueues[static_cast<size_t>(i)]->refused();
  return n;
}

ParamValueQueue* ParameterChanges::queueFor(ParamID id) {
  // An id already claimed since the last clear gets its existing queue, so repeated adds for one
  // id land together.
  if (auto* q = find(id)) return q;
  if (mUsed >= static_cast<int32>(mQueues.size())) {
    ++mRefusedQueues;
    return nullptr;
  }
  // Queues are claimed in order, so index i of at() and getParameterData is the i-th distinct id
  // added.
  auto& q = *mQueues[static_cast<size_t>(mUsed++)];
  q.reset(id);
  return &q;
}

bool ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
  auto* q = queueFor(id);
  int32 index = 0;
  // False both when no queue could be claimed and when addPoint refused the point.
  return q && q->addPoint(offset, value, index) == kResultOk;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= mUsed) return nullptr;
  return mQueues[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // Same lookup as queueFor but reporting the index: a plug-in adding an id twice gets the same
  // queue and index back.
  for (int32 i = 0; i < mUsed; ++i)
    if (mQueues[static_cast<size_t>(i)]->getParameterId() == id) {
      index = i;
      return mQueues[static_cast<size_t>(i)].get();
    }
  if (mUsed >= static_cast<int32>(mQueues.size())) {
    ++mRefusedQueues;
    return nullptr;
  }
  index = mUsed;
  auto& q = *mQueues[static_cast<size_t>(mUsed++)];
  q.reset(id);
  return &q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IParameterChanges::iid)) {
    addRef();
    *obj = static_cast<IParameterChanges*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

//------------------------------------------------------------------------------------------
EventList::EventList(int32 capacity) : mEvents(static_cast<size_t>(capacity)) {}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= mCount) return kInvalidArgument;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
  // Capacity is checked first, so a full list answers kOutOfMemory even for an out-of-order event.
  if (mCount >= static_cast<int32>(mEvents.size())) return kOutOfMemory;
  if (mCount > 0 && e.sampleOffset < mEvents[static_cast<size_t>(mCount - 1)].sampleOffset) return kInvalidArgument;
  // Slots exist from construction, so adding copies into one without allocating, and clear() only
  // resets the count.
  mEvents[static_cast<size_t>(mCount++)] = e;
  return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameIid(iid, FUnknown::iid) || sameIid(iid, IEventList::iid)) {
    addRef();
    *obj = static_cast<IEventList*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

Event makeNoteOn(int32 offset, int16 channel, int16 pitch, float velocity, int32 noteId) {
  // Value-initialising zeroes every field not set below.
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = noteId;
  e.noteOn.tuning = 0.f;
  e.noteOn.length = 0;
  return e;
}

Event makeNoteOff(int32 offset, int16 channel, int16 pitch, float velocity, int32 noteId) {
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = channel;
  e.noteOff.pitch = pitch;
  e.noteOff.velocity = velocity;
  e.noteOff.noteId = noteId;
  e.noteOff.tuning = 0.f;
  return e;
}

//------------------------------------------------------------------------------------------
void AudioBuffers::configure(const std::vector<int32>& channelsPerBus, int32 maxFrames) {
  // A maxFrames of 0 or less still gives every channel one frame.
  mMaxFrames = std::max<int32>(maxFrames, 1);
  const size_t n = channelsPerBus.size();
  mStore32.assign(n, {});
  mStore64.assign(n, {});
  mPtr32.assign(n, {});
  mPtr64.assign(n, {});
  mOwn32.assign(n, {});
  mOwn64.assign(n, {});
  mBuses.assign(n, AudioBusBuffers{});
  for (size_t b = 0; b < n; ++b) {
    const auto ch = static_cast<size_t>(std::max<int32>(channelsPerBus[b], 0));
    const auto frames = static_cast<size_t>(mMaxFrames);
    mStore32[b].assign(ch * frames, 0.f);
    mStore64[b].assign(ch * frames, 0.0);
    // Channel c of bus b starts at c * frames in the bus's single store: with 2 channels and 256
    // frames the store holds 512 samples and channel 1 starts at element 256. The pointers stay
    // valid only while these stores keep their size.
    for (size_t c = 0; c < ch; ++c) {
      mOwn32[b].push_back(mStore32[b].data() + c * frames);
      mOwn64[b].push_back(mStore64[b].data() + c * frames);
    }
    // mPtr starts as a copy of the owned pointers; aliasTo may redirect its entries while mOwn
    // keeps pointing at this object's storage.
    mPtr32[b] = mOwn32[b];
    mPtr64[b] = mOwn64[b];
    mBuses[b].numChannels = static_cast<int32>(ch);
  }
  // Buses start out pointing at 32-bit storage.
  prepare(kSample32);
}

void AudioBuffers::prepare(SymbolicSampleSizes size) {
  for (size_t b = 0; b < mBuses.size(); ++b) {
    mBuses[b].silenceFlags = 0;
    // Only the pointer for the chosen sample size is set; a bus with no channels gets a null
    // array.
    if (size == kSample64)
      mBuses[b].channelBuffers64 = mPtr64[b].empty() ? nullptr : mPtr64[b].data();
    else
      mBuses[b].channelBuffers32 = mPtr32[b].empty() ? nullptr : mPtr32[b].data();
  }
}

void AudioBuffers::aliasTo(AudioBuffers& other) {
  for (size_t b = 0; b < mBuses.size() && b < other.mBuses.size(); ++b)
    for (size_t c = 0; c < mPtr32[b].size() && c < other.mOwn32[b].size(); ++c) {
      // Assigning elements leaves mPtr32[b].data() where prepare pointed the bus, so the bus array
      // sees the other object's channels without another prepare. Buses and channels beyond the
      // smaller layout keep their own storage.
      mPtr32[b][c] = other.mOwn32[b][c];
      mPtr64[b][c] = other.mOwn64[b][c];
    }
}

void AudioBuffers::unalias() {
  for (size_t b = 0; b < mBuses.size(); ++b) {
    mPtr32[b] = mOwn32[b];
    mPtr64[b] = mOwn64[b];
  }
}

void AudioBuffers::clear() {
  // Only this object's own samples are zeroed; pointers, aliases included, stay as they are.
  for (auto& s : mStore32) std::fill(s.begin(), s.end(), 0.f);
  for (auto& s : mStore64) std::fill(s.begin(), s.end(), 0.0);
}

}  // namespace qx::testhost
