// Presents any VST3 processor/controller pair to a VST2 host.
//
// Threads: a VST2 host calls the dispatcher mostly from its UI thread (and some from other
// threads of theirs, such as a thread that saves projects), processReplacing and
// effProcessEvents from its audio thread, and setParameter/getParameter from either. The
// wrapper therefore keeps one atomic slot per parameter: the host's writes land there and
// are handed to the processor at the start of the next block (offset 0), and to the
// controller on the next UI-thread dispatcher call. Everything the audio thread touches is
// allocated before processing starts and stays as it is until the host suspends the effect:
// a sample rate or block size the host sets while the effect is resumed (its audio thread
// may be inside processReplacing) is kept and applied at the next resume. A host may also
// suspend from its UI thread while its audio thread is still inside a call: the suspend
// waits for that call to end before it stops the processor (see RunState), and a call that
// finds the effect suspended gives silence without touching the processor. Dispatcher
// calls that set up, flush or free the processor or call the controller take turns on one
// recursive lock (setupLock), which the audio thread never takes.
#include "platform/vst2/vst2wrapper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/denormals.h"
#include "platform/sdk/utf16_to_utf8.h"
#include "platform/vst2/param_names.h"
#include "platform/vst2/vst2editor.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace Steinberg {
namespace Vst {
namespace {

// Parameter names, labels and display texts go into buffers of the ABI's 8 bytes: hosts
// size them so. Whole names go through effGetParameterProperties, whose label has room.
constexpr int32_t kParamTextBytes = kVstMaxParamStrLen;
constexpr int32_t kMaxBlockLimit = 65536;  // longer host blocks are processed in pieces
constexpr int32 kMaxEvents = 2048;         // note events held for one block
constexpr int32 kOutputPointsPerParam = 16;
constexpr int32 kUnlistedIds = 16;  // output IDs the controller does not list

void copyText(char* dst, const std::string& src, int32_t bytes) {
  if (!dst || bytes <= 0) return;
  size_t n = std::min(src.size(), static_cast<size_t>(bytes - 1));
  // Do not cut a UTF-8 sequence in half.
  while (n > 0 && n < src.size() && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// UTF-8 (or Latin-1 bytes that are not valid UTF-8) into a String128.
void utf16FromUtf8(const char* s, String128 out) {
  int32_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p && n < 127) {
    uint32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    bool ok = c < 0x80 || (c >= 0xC0 && c < 0xF8);
    for (int k = 1; ok && k <= extra; ++k) ok = (p[k] & 0xC0) == 0x80;
    if (!ok || extra == 0) {
      out[n++] = static_cast<char16>(c);
      ++p;
      continue;
    }
    c &= (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += extra + 1;
    if (c >= 0x10000) {
      if (n + 2 > 127) break;
      c -= 0x10000;
      out[n++] = static_cast<char16>(0xD800 + (c >> 10));
      out[n++] = static_cast<char16>(0xDC00 + (c & 0x3FF));
    } else
      out[n++] = static_cast<char16>(c);
  }
  out[n] = 0;
}

int32_t versionNumber(const char* text) {
  // "1.2.3.4" -> 1234: each field one decimal digit of the VST2 version number.
  int32_t fields[4] = {0, 0, 0, 0};
  int k = 0;
  for (const char* p = text; *p && k < 4; ++p) {
    if (*p >= '0' && *p <= '9')
      fields[k] = std::min(fields[k] * 10 + (*p - '0'), 9);
    else if (*p == '.')
      ++k;
    else
      break;
  }
  return fields[0] * 1000 + fields[1] * 100 + fields[2] * 10 + fields[3];
}

//------------------------------------------------------------------------
// A stream over a growing byte vector (writing) or over host memory (reading).
class ByteStream final : public IBStream {
 public:
  explicit ByteStream(std::vector<uint8_t>* sink) : sink(sink) {}
  ByteStream(const uint8_t* data, int64 size) : source(data), sourceSize(size) {}

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    int64 avail = size() - cursor;
    int32 n = static_cast<int32>(std::max<int64>(0, std::min<int64>(numBytes, avail)));
    if (n > 0) std::memcpy(buffer, data() + cursor, static_cast<size_t>(n));
    cursor += n;
    if (numBytesRead) *numBytesRead = n;
    // A short read is not an error: readers loop until they get 0 bytes.
    return kResultOk;
  }
  tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!sink || !buffer || numBytes < 0) return kResultFalse;
    size_t end = static_cast<size_t>(cursor) + static_cast<size_t>(numBytes);
    if (sink->size() < end) sink->resize(end);
    std::memcpy(sink->data() + cursor, buffer, static_cast<size_t>(numBytes));
    cursor = static_cast<int64>(end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? cursor : size();
    if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd) return kInvalidArgument;
    int64 target = base + pos;
    if (target < 0 || (!sink && target > size())) return kResultFalse;
    cursor = target;
    if (result) *result = cursor;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override {
    if (!pos) return kInvalidArgument;
    *pos = cursor;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IBStream)
    QUERY_INTERFACE(_iid, obj, IBStream::iid, IBStream)
    *obj = nullptr;
    return kNoInterface;
  }
  // Lives on the stack of its user.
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

//------------------------------------------------------------------------
// Parameter changes of one block with storage fixed up front.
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
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(_iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
  }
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
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(_iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::vector<ValueQueue> queues;
  int32 used = 0;
};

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
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE(_iid, obj, IEventList::iid, IEventList)
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  std::vector<Event> events;
  int32 count = 0;
};

//------------------------------------------------------------------------
class WrapperHostContext final : public HostApplication {
 public:
  tresult PLUGIN_API getName(String128 name) override {
    utf16FromUtf8("QX VST2 Wrapper", name);
    return kResultTrue;
  }
};

template <typename T>
void releaseAndClear(T*& p) {
  if (p) p->release();
  p = nullptr;
}

//------------------------------------------------------------------------
class Vst2Effect final : public IComponentHandler {
 public:
  AEffect effect{};

  explicit Vst2Effect(audioMasterCallback master)
      : audioMaster(master),
        editorHost(
            [](void* self, int32 w, int32 h) { static_cast<Vst2Effect*>(self)->host(audioMasterSizeWindow, w, h); },
            this) {}
  virtual ~Vst2Effect() { shutdown(); }

  bool init(IPluginFactory* factory, const TUID cid, int32_t vst2ID);

  // IComponentHandler: edits made in the controller become VST2 automation.
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IComponentHandler::iid, IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
  }
  // The wrapper's lifetime is the AEffect's (effClose), not a reference count.
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  static Vst2Effect* from(AEffect* e) {
    return e && e->magic == kEffectMagic ? static_cast<Vst2Effect*>(e->object) : nullptr;
  }

  intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  void setParameter(int32_t index, float value);
  float getParameter(int32_t index) const;
  void processReplacing(float** inputs, float** outputs, int32_t frames);
  void processAccumulating(float** inputs, float** outputs, int32_t frames);

 private:
  // Who may run the processor. Suspended: the dispatcher thread (resume, suspend, a flush
  // of values into the stopped processor). Resumed: the audio thread, one call at a time
  // (processReplacing, process, effProcessEvents), each taking the effect to InCall and
  // back (AudioCall). The audio thread never waits: a call that cannot take the effect from
  // Resumed does nothing. Suspending takes it from Resumed to Suspended only, so it waits
  // while a call is inside: that is the processor's work on one block, since a call asks
  // the host what it needs (its time) before it takes the effect to InCall.
  enum RunState : int { kSuspended, kResumed, kInCall };
  struct ParamSlot {
    ParamID id = 0;
    int32 flags = 0;
    std::string name;
    std::string shortName;
    std::string units;
    std::string hostName;  // what effGetParamName gives: fits the ABI's buffer, unique in the effect
    std::atomic<double> value{0.0};
    std::atomic<bool> toProcessor{false};
    std::atomic<bool> toController{false};
  };
  struct BusShape {
    int32 channels = 0;
    int32 firstChannel = 0;  // index of the bus's first channel among the VST2 pins
    std::string name;
  };

  intptr_t host(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return audioMaster ? audioMaster(&effect, opcode, index, value, ptr, opt) : 0;
  }
  int32_t indexOf(ParamID id) const;
  void readParameterInfos();
  void nameParameters();
  void readValuesFromController(bool dropPending);
  void flushToController();
  void reportUnlisted(ParamID id, ParamValue v);
  void setValue(int32_t index, double value, bool fromController);
  bool configure();
  void resume();
  void suspend();
  // The host's transport for one block, asked once before the block runs the processor.
  struct HostTime {
    bool known = false;
    VstTimeInfo info{};
  };
  // An audio call's hold on the processor (audio thread): while it lives and answers true,
  // the effect is InCall; its end, however the call ends, gives the effect back.
  class AudioCall {
   public:
    explicit AudioCall(std::atomic<int>& state) : state(state) {
      int expected = RunState::kResumed;
      // Acquire: what resume prepared is seen whole.
      entered = state.compare_exchange_strong(expected, RunState::kInCall, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    ~AudioCall() {
      // Release: what the call did is seen whole by a suspend that follows.
      if (entered) state.store(RunState::kResumed, std::memory_order_release);
    }
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
    explicit operator bool() const { return entered; }

   private:
    std::atomic<int>& state;
    bool entered = false;
  };
  // Dispatcher thread: no audio call runs the processor from the return on.
  void stopAudioCalls();
  HostTime askHostTime();
  void allocateBuffers();
  void processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time);
  void processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first, bool scratchOut,
                    const HostTime& time);
  void fillContext(int32 offset, const HostTime& time);
  intptr_t processEvents(const VstEvents* events);
  void flushToSuspendedProcessor();
  intptr_t getChunk(void** data);
  intptr_t setChunk(const void* data, intptr_t size);
  intptr_t pinProperties(bool input, int32_t index, VstPinProperties* props) const;
  intptr_t parameterProperties(int32_t index, VstParameterProperties* props) const;
  intptr_t canDo(const char* text) const;
  std::string programText(intptr_t program);
  intptr_t editor(int32_t opcode, intptr_t value, void* ptr);
  void shutdown();

  audioMasterCallback audioMaster = nullptr;
  // Serialises, among the host's dispatcher threads, the calls that build, free or flush
  // the processor and those that call the controller (servedUnderSetupLock), and
  // restartComponent. Recursive: a host may call the dispatcher again from a callback
  // made inside such a call (audioMasterUpdateDisplay, audioMasterIOChanged,
  // audioMasterAutomate). The audio thread never takes it, so the only wait while it is
  // held is a suspend's for the audio call under way.
  std::recursive_mutex setupLock;
  Vst2EditorHost editorHost;
  WrapperHostContext hostContext;
  IComponent* component = nullptr;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  IConnectionPoint* componentPoint = nullptr;
  IConnectionPoint* controllerPoint = nullptr;
  bool controllerIsComponent = false;
  bool componentInitialized = false;
  bool controllerInitialized = false;

  std::string effectName, vendorName, productName;
  bool isSynth = false;
  bool hasEventInput = false;
  int32_t bypassIndex = -1;
  int32_t programIndex = -1;  // the VST3 program-change parameter, shown as VST2 programs
  int32 programSteps = 0;
  std::string programName{"Default"};

  std::unique_ptr<ParamSlot[]> params;
  int32_t paramCount = 0;
  std::vector<std::pair<ParamID, int32_t>> idToIndex;  // sorted by id
  struct UnlistedSlot {
    std::atomic<ParamID> id{kNoParamId};
    std::atomic<double> value{0.0};
    std::atomic<bool> dirty{false};
  };
  UnlistedSlot unlisted[kUnlistedIds];
  std::atomic<bool> anyToProcessor{false};
  std::atomic<bool> anyToController{false};

  std::vector<BusShape> inBuses, outBuses;
  int32_t inChannels = 0, outChannels = 0;  // channels of all VST3 buses
  // The setup as the host last set it (dispatcher thread), taken over at each resume.
  double sampleRate = 44100.0;
  int32_t blockSize = 1024;
  // The setup the processor and the audio-thread storage were made for at the last resume;
  // the audio thread reads only these.
  double runRate = 44100.0;
  int32_t runBlock = 1024;
  bool componentActive = false;                     // dispatcher thread: the component is set active
  std::atomic<int> runState{RunState::kSuspended};  // the host resumed the effect: audio calls run it
  int64 samplePosition = 0;
  int32 blockFrames = 0;  // length of the host block being processed

  // Audio-thread storage, sized on resume.
  std::vector<float> inScratch, outScratch, accumScratch;
  std::vector<float*> inPtrs, outPtrs, accumPtrs;
  std::vector<AudioBusBuffers> inBufs, outBufs;
  ParamChanges inChanges, outChanges;
  EventList pendingEvents, blockEvents, outEvents;
  ProcessContext context{};
  ProcessData data{};

  std::vector<uint8_t> chunk;  // stays valid until the next effGetChunk
  float** accumTarget = nullptr;
  std::vector<float*> noOutputs;  // all null: the host gave no output array
  float** outPtrsNone() { return noOutputs.data(); }
};

//------------------------------------------------------------------------
bool Vst2Effect::init(IPluginFactory* factory, const TUID cid, int32_t vst2ID) {
  PFactoryInfo finfo{};
  if (factory->getFactoryInfo(&finfo) == kResultOk)
    vendorName.assign(finfo.vendor, strnlen(finfo.vendor, PFactoryInfo::kNameSize));

  // Names, version and kind of the class.
  std::string version = "1.0.0.0";
  const FUID wanted = FUID::fromTUID(cid);
  IPluginFactory2* factory2 = nullptr;
  if (factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) != kResultOk)
    factory2 = nullptr;
  for (int32 i = 0, n = factory->countClasses(); i < n; ++i) {
    PClassInfo info{};
    if (factory->getClassInfo(i, &info) != kResultOk || FUID::fromTUID(info.cid) != wanted) continue;
    effectName.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
    PClassInfo2 info2{};
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
      std::string sub(info2.subCategories, strnlen(info2.subCategories, PClassInfo2::kSubCategoriesSize));
      isSynth = sub.find("Instrument") != std::string::npos;
      std::string v(info2.vendor, strnlen(info2.vendor, PClassInfo2::kVendorSize));
      if (!v.empty()) vendorName = v;
      std::string ver(info2.version, strnlen(info2.version, PClassInfo2::kVersionSize));
      if (!ver.empty()) version = ver;
    }
    break;
  }
  releaseAndClear(factory2);
  productName = effectName;

  // Component and processor.
  if (factory->createInstance(cid, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk || !component) {
    component = nullptr;
    return false;
  }
  if (component->initialize(&hostContext) != kResultOk) return false;
  componentInitialized = true;
  if (component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk ||
      !processor) {
    processor = nullptr;
    return false;
  }
  if (processor->canProcessSampleSize(kSample32) != kResultTrue) return false;

  // Controller: its own class, or the component itself.
  TUID controllerCid{};
  if (component->getControllerClassId(controllerCid) == kResultOk &&
      factory->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&controller)) ==
          kResultOk &&
      controller) {
    if (controller->initialize(&hostContext) != kResultOk) return false;
    controllerInitialized = true;
  } else {
    controller = nullptr;
    if (component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultOk)
      controller = nullptr;
    controllerIsComponent = controller != nullptr;
  }
  if (controller) {
    controller->setComponentHandler(this);
    if (!controllerIsComponent &&
        component->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint)) == kResultOk &&
        controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint)) == kResultOk &&
        componentPoint && controllerPoint) {
      componentPoint->connect(controllerPoint);
      controllerPoint->connect(componentPoint);
    } else {
      releaseAndClear(componentPoint);
      releaseAndClear(controllerPoint);
    }
    // The controller starts from the processor's state, as in any VST3 host.
    std::vector<uint8_t> state;
    ByteStream out(&state);
    if (!controllerIsComponent && component->getState(&out) == kResultOk) {
      ByteStream in(state.data(), static_cast<int64>(state.size()));
      controller->setComponentState(&in);
    }
  }

  if (!configure()) return false;
  readParameterInfos();

  effect.magic = kEffectMagic;
  effect.object = this;
  effect.numPrograms = programIndex >= 0 ? programSteps + 1 : 1;
  effect.numParams = paramCount;
  effect.numInputs = isSynth ? 0 : inChannels;
  effect.numOutputs = outChannels;
  effect.flags = effFlagsCanReplacing | effFlagsProgramChunks;
  // One editor for the effect's life, offered when the controller has one for X11 windows.
  if (controller && editorHost.create(controller)) effect.flags |= effFlagsHasEditor;
  if (isSynth) effect.flags |= effFlagsIsSynth;
  effect.initialDelay =
      static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
  effect.ioRatio = 1.f;
  effect.uniqueID = vst2ID;
  effect.version = versionNumber(version.c_str());
  // Every dispatcher and audio call runs in the engines' floating-point mode, whatever mode
  // the host's thread is in: what it computes for the processor (a note's velocity, a
  // program's value, a resume, a state) comes out the same in every host.
  effect.dispatcher = [](AEffect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt) -> intptr_t {
    Vst2Effect* self = from(e);
    if (!self) return 0;
    const qx::DenormalGuard mode;
    return self->dispatch(op, index, value, ptr, opt);
  };
  effect.setParameter = [](AEffect* e, int32_t index, float value) {
    if (Vst2Effect* self = from(e)) self->setParameter(index, value);
  };
  effect.getParameter = [](AEffect* e, int32_t index) -> float {
    const Vst2Effect* self = from(e);
    return self ? self->getParameter(index) : 0.f;
  };
  effect.processReplacing = [](AEffect* e, float** in, float** out, int32_t frames) {
    const qx::DenormalGuard mode;
    if (Vst2Effect* self = from(e)) self->processReplacing(in, out, frames);
  };
  effect.process = [](AEffect* e, float** in, float** out, int32_t frames) {
    const qx::DenormalGuard mode;
    if (Vst2Effect* self = from(e)) self->processAccumulating(in, out, frames);
  };
  // Double precision is not offered (no effFlagsCanDoubleReplacing); a host that calls it
  // anyway gets silence.
  effect.processDoubleReplacing = [](AEffect* e, double**, double** out, int32_t frames) {
    if (!from(e) || !out || frames <= 0) return;
    for (int32_t c = 0; c < e->numOutputs; ++c)
      if (out[c]) std::fill(out[c], out[c] + frames, 0.0);
  };
  return true;
}

// Every bus active, in its default arrangement: a VST2 host sees all channels as pins.
bool Vst2Effect::configure() {
  auto readBuses = [this](BusDirection dir, std::vector<BusShape>& buses, int32_t& total,
                          std::vector<SpeakerArrangement>& arrs) {
    total = 0;
    for (int32 b = 0, n = component->getBusCount(kAudio, dir); b < n; ++b) {
      BusInfo info{};
      if (component->getBusInfo(kAudio, dir, b, info) != kResultOk) info.channelCount = 0;
      BusShape shape;
      shape.channels = std::max(info.channelCount, 0);
      shape.firstChannel = total;
      shape.name = qx::utf8_from_utf16(info.name, 128);
      total += shape.channels;
      buses.push_back(shape);
      SpeakerArrangement arr = 0;
      processor->getBusArrangement(dir, b, arr);
      arrs.push_back(arr);
      component->activateBus(kAudio, dir, b, true);
    }
  };
  std::vector<SpeakerArrangement> inArr, outArr;
  readBuses(kInput, inBuses, inChannels, inArr);
  readBuses(kOutput, outBuses, outChannels, outArr);
  if (!inArr.empty() || !outArr.empty())
    processor->setBusArrangements(inArr.empty() ? nullptr : inArr.data(), static_cast<int32>(inArr.size()),
                                  outArr.empty() ? nullptr : outArr.data(), static_cast<int32>(outArr.size()));
  for (int32 b = 0, n = component->getBusCount(kEvent, kInput); b < n; ++b) {
    component->activateBus(kEvent, kInput, b, true);
    hasEventInput = true;
  }
  for (int32 b = 0, n = component->getBusCount(kEvent, kOutput); b < n; ++b)
    component->activateBus(kEvent, kOutput, b, true);
  return true;
}

void Vst2Effect::readParameterInfos() {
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
void Vst2Effect::nameParameters() {
  std::vector<std::string> names(static_cast<size_t>(paramCount));
  for (int32 i = 0; i < paramCount; ++i) names[static_cast<size_t>(i)] = params[static_cast<size_t>(i)].name;
  const std::vector<std::string> hostNames = vst2::uniqueNames(names);
  for (int32 i = 0; i < paramCount; ++i) params[static_cast<size_t>(i)].hostName = hostNames[static_cast<size_t>(i)];
}

int32_t Vst2Effect::indexOf(ParamID id) const {
  auto it = std::lower_bound(idToIndex.begin(), idToIndex.end(), std::make_pair(id, INT32_MIN));
  return it != idToIndex.end() && it->first == id ? it->second : -1;
}

void Vst2Effect::readValuesFromController(bool dropPending) {
  if (!controller) return;
  for (int32 i = 0; i < paramCount; ++i) {
    ParamSlot& p = params[static_cast<size_t>(i)];
    p.value.store(controller->getParamNormalized(p.id));
    // A value the host set before this state arrived must not override it.
    p.toController.store(false);
    if (dropPending) p.toProcessor.store(false);
  }
}

void Vst2Effect::flushToController() {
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

void Vst2Effect::setValue(int32_t index, double value, bool fromController) {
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

void Vst2Effect::setParameter(int32_t index, float value) {
  if (index < 0 || index >= paramCount || !std::isfinite(value)) return;
  setValue(index, std::clamp(static_cast<double>(value), 0.0, 1.0), false);
}

float Vst2Effect::getParameter(int32_t index) const {
  if (index < 0 || index >= paramCount) return 0.f;
  return static_cast<float>(params[static_cast<size_t>(index)].value.load(std::memory_order_acquire));
}

//------------------------------------------------------------------------
tresult PLUGIN_API Vst2Effect::beginEdit(ParamID id) {
  int32_t index = indexOf(id);
  if (index < 0) return kInvalidArgument;
  host(audioMasterBeginEdit, index);
  return kResultOk;
}

tresult PLUGIN_API Vst2Effect::performEdit(ParamID id, ParamValue valueNormalized) {
  int32_t index = indexOf(id);
  if (index < 0 || !std::isfinite(valueNormalized)) return kInvalidArgument;
  double v = std::clamp(valueNormalized, 0.0, 1.0);
  setValue(index, v, true);
  host(audioMasterAutomate, index, 0, nullptr, static_cast<float>(v));
  return kResultOk;
}

tresult PLUGIN_API Vst2Effect::endEdit(ParamID id) {
  int32_t index = indexOf(id);
  if (index < 0) return kInvalidArgument;
  host(audioMasterEndEdit, index);
  return kResultOk;
}

tresult PLUGIN_API Vst2Effect::restartComponent(int32 flags) {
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

//------------------------------------------------------------------------
void Vst2Effect::allocateBuffers() {
  const size_t frames = static_cast<size_t>(runBlock);
  const size_t ins = static_cast<size_t>(inChannels), outs = static_cast<size_t>(outChannels);
  inScratch.assign(std::max<size_t>(ins, 1) * frames, 0.f);
  outScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  accumScratch.assign(std::max<size_t>(outs, 1) * frames, 0.f);
  inPtrs.assign(std::max<size_t>(ins, 1), nullptr);
  outPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  accumPtrs.assign(std::max<size_t>(outs, 1), nullptr);
  noOutputs.assign(std::max<size_t>(outs, 1), nullptr);
  for (size_t c = 0; c < outs; ++c) accumPtrs[c] = accumScratch.data() + c * frames;
  inBufs.assign(inBuses.size(), AudioBusBuffers{});
  outBufs.assign(outBuses.size(), AudioBusBuffers{});
  for (size_t b = 0; b < inBuses.size(); ++b) {
    inBufs[b].numChannels = inBuses[b].channels;
    inBufs[b].channelBuffers32 = inPtrs.data() + inBuses[b].firstChannel;
  }
  for (size_t b = 0; b < outBuses.size(); ++b) {
    outBufs[b].numChannels = outBuses[b].channels;
    outBufs[b].channelBuffers32 = outPtrs.data() + outBuses[b].firstChannel;
  }
}

// Both run with the audio thread out of the processor: the host has suspended the effect (or
// never resumed it), so nothing here is in use while it changes.
void Vst2Effect::resume() {
  if (componentActive) return;
  runRate = sampleRate;
  runBlock = std::min(blockSize, kMaxBlockLimit);
  ProcessSetup setup{kRealtime, kSample32, runBlock, runRate};
  processor->setupProcessing(setup);
  allocateBuffers();
  component->setActive(true);
  componentActive = true;
  samplePosition = 0;
  pendingEvents.clear();
  int32_t latency =
      static_cast<int32_t>(std::min<uint32>(processor->getLatencySamples(), std::numeric_limits<int32_t>::max()));
  if (latency != effect.initialDelay) {
    effect.initialDelay = latency;
    host(audioMasterIOChanged);
  }
  processor->setProcessing(true);
}

void Vst2Effect::suspend() {
  if (!componentActive) return;
  processor->setProcessing(false);
  component->setActive(false);
  componentActive = false;
}

//------------------------------------------------------------------------
// Asked before an audio call takes the effect to InCall: a host may block in its own
// callback on something its suspending thread holds, and a suspend waits only for the
// processor's work.
Vst2Effect::HostTime Vst2Effect::askHostTime() {
  HostTime time;
  const auto* t = reinterpret_cast<const VstTimeInfo*>(host(
      audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid));
  if (t) {
    time.known = true;
    time.info = *t;
  }
  return time;
}

void Vst2Effect::fillContext(int32 offset, const HostTime& time) {
  context = ProcessContext{};
  context.sampleRate = runRate;
  context.projectTimeSamples = samplePosition + offset;
  context.continousTimeSamples = samplePosition + offset;
  context.state = ProcessContext::kContTimeValid;
  if (!time.known) return;
  const VstTimeInfo* t = &time.info;
  const double samplesPerBeat = t->tempo > 0 && runRate > 0 ? runRate * 60.0 / t->tempo : 0.0;
  context.projectTimeSamples = static_cast<TSamples>(t->samplePos) + offset;
  if (t->flags & kVstTransportPlaying) context.state |= ProcessContext::kPlaying;
  if (t->flags & kVstTransportRecording) context.state |= ProcessContext::kRecording;
  if (t->flags & kVstTransportCycleActive) context.state |= ProcessContext::kCycleActive;
  if (t->flags & kVstNanosValid) {
    context.systemTime = static_cast<int64>(t->nanoSeconds);
    context.state |= ProcessContext::kSystemTimeValid;
  }
  if (t->flags & kVstTempoValid) {
    context.tempo = t->tempo;
    context.state |= ProcessContext::kTempoValid;
  }
  if (t->flags & kVstPpqPosValid) {
    context.projectTimeMusic = t->ppqPos + (samplesPerBeat > 0 ? offset / samplesPerBeat : 0.0);
    context.state |= ProcessContext::kProjectTimeMusicValid;
  }
  if (t->flags & kVstBarsValid) {
    context.barPositionMusic = t->barStartPos;
    context.state |= ProcessContext::kBarPositionValid;
  }
  if (t->flags & kVstCyclePosValid) {
    context.cycleStartMusic = t->cycleStartPos;
    context.cycleEndMusic = t->cycleEndPos;
    context.state |= ProcessContext::kCycleValid;
  }
  if (t->flags & kVstTimeSigValid) {
    context.timeSigNumerator = t->timeSigNumerator;
    context.timeSigDenominator = t->timeSigDenominator;
    context.state |= ProcessContext::kTimeSigValid;
  }
}

void Vst2Effect::processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first, bool scratchOut,
                              const HostTime& time) {
  const int32 maxFrames = runBlock;
  // Inputs: the host's buffers, or silence where the host gave none; copied first when an
  // output shares its memory, because a VST3 processor may read its input after writing.
  bool shared = false;
  for (int32 i = 0; i < inChannels && !shared; ++i) {
    const float* in = (!isSynth && inputs) ? inputs[i] : nullptr;
    for (int32 o = 0; in && o < outChannels && !shared; ++o) shared = outputs && outputs[o] == in;
  }
  for (int32 i = 0; i < inChannels; ++i) {
    float* in = (!isSynth && inputs) ? inputs[i] : nullptr;
    float* scratch = inScratch.data() + static_cast<size_t>(i) * static_cast<size_t>(maxFrames);
    if (!in)
      std::fill(scratch, scratch + frames, 0.f);
    else if (shared)
      std::copy(in + offset, in + offset + frames, scratch);
    inPtrs[static_cast<size_t>(i)] = (!in || shared) ? scratch : in + offset;
  }
  for (int32 o = 0; o < outChannels; ++o) {
    float* out = outputs ? outputs[o] : nullptr;
    // A pin the host gives no buffer writes into scratch of its own.
    outPtrs[static_cast<size_t>(o)] = scratchOut ? out
                                      : out
                                          ? out + offset
                                          : outScratch.data() + static_cast<size_t>(o) * static_cast<size_t>(maxFrames);
  }

  // Parameter changes since the last block, at offset 0 of the first piece.
  inChanges.clear();
  if (first && anyToProcessor.exchange(false, std::memory_order_acq_rel)) {
    for (int32 i = 0; i < paramCount; ++i) {
      ParamSlot& p = params[static_cast<size_t>(i)];
      if (p.toProcessor.exchange(false, std::memory_order_acq_rel))
        inChanges.add(p.id, 0, p.value.load(std::memory_order_acquire));
    }
  }
  // Events that fall into this piece.
  blockEvents.clear();
  for (int32 e = 0; e < pendingEvents.size(); ++e) {
    Event ev = pendingEvents.at(e);
    const bool last = offset + frames >= blockFrames;
    if (ev.sampleOffset >= offset && (ev.sampleOffset < offset + frames || last)) {
      ev.sampleOffset = std::min(ev.sampleOffset - offset, frames - 1);
      blockEvents.addEvent(ev);
    }
  }
  outChanges.clear();
  outEvents.clear();
  fillContext(offset, time);

  data = ProcessData{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = static_cast<int32>(inBufs.size());
  data.numOutputs = static_cast<int32>(outBufs.size());
  data.inputs = inBufs.empty() ? nullptr : inBufs.data();
  data.outputs = outBufs.empty() ? nullptr : outBufs.data();
  for (auto& b : outBufs) b.silenceFlags = 0;
  data.inputParameterChanges = &inChanges;
  data.outputParameterChanges = &outChanges;
  data.inputEvents = hasEventInput ? &blockEvents : nullptr;
  data.outputEvents = &outEvents;
  data.processContext = &context;
  processor->process(data);

  // Values the processor reports (meters) go to the controller on the UI thread.
  for (int32 q = 0; q < outChanges.getParameterCount(); ++q) {
    IParamValueQueue* queue = outChanges.getParameterData(q);
    int32 n = queue ? queue->getPointCount() : 0;
    int32 at = 0;
    ParamValue v = 0;
    if (n <= 0 || queue->getPoint(n - 1, at, v) != kResultOk || !std::isfinite(v)) continue;
    const ParamID id = queue->getParameterId();
    int32_t index = indexOf(id);
    if (index < 0) {
      reportUnlisted(id, v);
      continue;
    }
    ParamSlot& p = params[static_cast<size_t>(index)];
    p.value.store(std::clamp(v, 0.0, 1.0), std::memory_order_release);
    p.toController.store(true, std::memory_order_release);
    anyToController.store(true, std::memory_order_release);
  }
}

// An output value for an ID the controller does not list (a display tag such as a note
// meter) is still the controller's to show: it is kept in a small table of its own, which
// only the audio thread extends.
void Vst2Effect::reportUnlisted(ParamID id, ParamValue v) {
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

void Vst2Effect::processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time) {
  const int32 maxFrames = runBlock;
  // Note events arrive in delivery order; the processor wants them by time.
  for (int32 i = 1; i < pendingEvents.size(); ++i) {
    Event ev = pendingEvents.at(i);
    int32 j = i;
    for (; j > 0 && pendingEvents.at(j - 1).sampleOffset > ev.sampleOffset; --j)
      pendingEvents.at(j) = pendingEvents.at(j - 1);
    pendingEvents.at(j) = ev;
  }
  blockFrames = frames;
  for (int32 offset = 0; offset < frames; offset += maxFrames) {
    const int32 n = std::min(maxFrames, frames - offset);
    if (outputs) {
      processPiece(inputs, outputs, offset, n, offset == 0, false, time);
      continue;
    }
    // The deprecated accumulating call: the piece goes to scratch, then is added.
    processPiece(inputs, accumPtrs.data(), offset, n, offset == 0, true, time);
    for (int32 o = 0; o < outChannels; ++o) {
      float* out = accumTarget ? accumTarget[o] : nullptr;
      const float* add = accumPtrs[static_cast<size_t>(o)];
      if (out)
        for (int32 k = 0; k < n; ++k) out[offset + k] += add[k];
    }
  }
  pendingEvents.clear();
  samplePosition += frames;
}

void Vst2Effect::stopAudioCalls() {
  int expected = RunState::kResumed;
  while (!runState.compare_exchange_weak(expected, RunState::kSuspended, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
    if (expected == RunState::kSuspended) return;
    expected = RunState::kResumed;
    std::this_thread::yield();  // an audio call is inside: it ends within its block
  }
}

void Vst2Effect::processReplacing(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0) return;
  const bool resumed = runState.load(std::memory_order_relaxed) != RunState::kSuspended;
  const HostTime time = resumed ? askHostTime() : HostTime{};
  const AudioCall call(runState);
  if (!call) {
    for (int32 o = 0; outputs && o < outChannels; ++o)
      if (outputs[o]) std::fill(outputs[o], outputs[o] + frames, 0.f);
    return;
  }
  if (!outputs) outputs = outPtrsNone();
  processBlock(inputs, outputs, frames, time);
}

void Vst2Effect::processAccumulating(float** inputs, float** outputs, int32_t frames) {
  if (frames <= 0 || !outputs || runState.load(std::memory_order_relaxed) == RunState::kSuspended) return;
  const HostTime time = askHostTime();
  const AudioCall call(runState);
  if (!call) return;
  accumTarget = outputs;
  processBlock(inputs, nullptr, frames, time);
  accumTarget = nullptr;
}

//------------------------------------------------------------------------
intptr_t Vst2Effect::processEvents(const VstEvents* events) {
  if (!events || !hasEventInput || events->numEvents <= 0) return 0;
  // Notes for a suspended effect are dropped: the next resume starts without notes.
  const AudioCall call(runState);
  if (!call) return 1;
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* ev = events->events[i];
    if (!ev || ev->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(ev);
    const uint8_t status = static_cast<uint8_t>(midi->midiData[0]) & 0xF0;
    const int16 channel = static_cast<uint8_t>(midi->midiData[0]) & 0x0F;
    const int16 pitch = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
    const uint8_t velocity = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
    Event out{};
    out.busIndex = 0;
    out.sampleOffset = std::max(midi->deltaFrames, 0);
    if (status == 0x90 && velocity > 0) {
      out.type = Event::kNoteOnEvent;
      out.noteOn.channel = channel;
      out.noteOn.pitch = pitch;
      out.noteOn.tuning = static_cast<float>(midi->detune);
      out.noteOn.velocity = velocity / 127.f;
      out.noteOn.length = 0;
      out.noteOn.noteId = -1;
    } else if (status == 0x80 || status == 0x90) {
      out.type = Event::kNoteOffEvent;
      out.noteOff.channel = channel;
      out.noteOff.pitch = pitch;
      out.noteOff.tuning = static_cast<float>(midi->detune);
      out.noteOff.velocity = status == 0x80 ? velocity / 127.f : 0.f;
      out.noteOff.noteId = -1;
    } else
      continue;
    pendingEvents.addEvent(out);  // full list: the rest of this block's notes are dropped
  }
  return 1;
}

//------------------------------------------------------------------------
// Values the host set while suspended have not reached the processor, whose state the chunk
// is: a host that sets parameters and saves without playing must still find them. They are
// handed over in a block of one silent sample (some processors ignore the changes of an
// empty block); the processor is not running, so this thread may call it, and it is
// deactivated again before any audio reaches it (the effect stays suspended throughout, so
// a host's processReplacing meanwhile gets silence).
void Vst2Effect::flushToSuspendedProcessor() {
  if (runState.load(std::memory_order_acquire) != RunState::kSuspended || componentActive ||
      !anyToProcessor.load(std::memory_order_acquire))
    return;
  resume();
  blockFrames = 1;
  processPiece(nullptr, outPtrsNone(), 0, 1, true, false, askHostTime());
  suspend();
}

intptr_t Vst2Effect::getChunk(void** out) {
  if (!out) return 0;
  *out = nullptr;
  flushToSuspendedProcessor();
  chunk.clear();
  ByteStream stream(&chunk);
  if (component->getState(&stream) != kResultOk || chunk.empty()) return 0;
  *out = chunk.data();
  return static_cast<intptr_t>(chunk.size());
}

intptr_t Vst2Effect::setChunk(const void* bytes, intptr_t size) {
  if (!bytes || size <= 0) return 0;
  ByteStream forComponent(static_cast<const uint8_t*>(bytes), static_cast<int64>(size));
  if (component->setState(&forComponent) != kResultOk) return 0;
  if (controller && !controllerIsComponent) {
    ByteStream forController(static_cast<const uint8_t*>(bytes), static_cast<int64>(size));
    controller->setComponentState(&forController);
  }
  // The processor has its values from the state; only the host's view is refreshed.
  readValuesFromController(true);
  host(audioMasterUpdateDisplay);
  return 1;
}

//------------------------------------------------------------------------
intptr_t Vst2Effect::pinProperties(bool input, int32_t index, VstPinProperties* props) const {
  const auto& buses = input ? inBuses : outBuses;
  if (!props || index < 0 || (input && isSynth)) return 0;
  for (const BusShape& bus : buses) {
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

// The whole name, where the names of effGetParamName are cut to the ABI's 8 bytes; nothing
// else is described (flags 0: the host keeps its own stepping).
intptr_t Vst2Effect::parameterProperties(int32_t index, VstParameterProperties* props) const {
  if (!props) return 0;
  const ParamSlot& p = params[static_cast<size_t>(index)];
  std::memset(props, 0, sizeof(VstParameterProperties));
  copyText(props->label, p.name, sizeof(props->label));
  copyText(props->shortLabel, p.shortName.empty() ? p.name : p.shortName, sizeof(props->shortLabel));
  return 1;
}

intptr_t Vst2Effect::canDo(const char* text) const {
  if (!text) return 0;
  const std::string what(text, strnlen(text, 256));
  if (what == "receiveVstEvents" || what == "receiveVstMidiEvent") return hasEventInput ? 1 : -1;
  if (what == "receiveVstTimeInfo") return 1;
  if (what == "plugAsChannelInsert" || what == "plugAsSend") return isSynth ? -1 : 1;
  if (what == "bypass") return bypassIndex >= 0 ? 1 : -1;
  if (what == "sendVstEvents" || what == "sendVstMidiEvent" || what == "offline" || what == "midiProgramNames")
    return -1;
  return 0;
}

std::string Vst2Effect::programText(intptr_t program) {
  if (programIndex < 0 || !controller) return programName;
  String128 text{};
  if (controller->getParamStringByValue(params[static_cast<size_t>(programIndex)].id,
                                        static_cast<double>(program) / programSteps, text) != kResultOk)
    return std::to_string(program + 1);
  return qx::utf8_from_utf16(text, 128);
}

// The controller's editor in the host's X11 window (ptr of effEditOpen is the window id);
// effEditIdle serves the editor's descriptors and timers.
intptr_t Vst2Effect::editor(int32_t opcode, intptr_t, void* ptr) {
  switch (opcode) {
    case effEditGetRect:
      return editorHost.getRect(ptr);
    case effEditOpen:
      return editorHost.open(ptr);
    case effEditClose:
      return editorHost.close();
    case effEditIdle:
      return editorHost.idle();
    default:
      return 0;
  }
}

// The calls that build, free or flush the processor, or call the controller or read what
// restartComponent rewrites. Hosts make the others from any thread, their audio thread too.
bool servedUnderSetupLock(int32_t opcode) {
  switch (opcode) {
    case effMainsChanged:
    case effSetSampleRate:
    case effSetBlockSize:
    case effGetChunk:
    case effSetChunk:
    case effGetTailSize:
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effString2Parameter:
    case effGetParameterProperties:
    case effGetProgramName:
    case effSetProgramName:
    case effGetProgramNameIndexed:
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
    case effIdle:
      return true;
    default:
      return false;
  }
}

intptr_t Vst2Effect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  const bool validParam = index >= 0 && index < paramCount;
  std::unique_lock<std::recursive_mutex> serial(setupLock, std::defer_lock);
  if (servedUnderSetupLock(opcode)) serial.lock();
  switch (opcode) {
    case effOpen:
      return 0;
    case effClose:
      delete this;  // also frees the AEffect (and the lock, which it does not hold): nothing may follow
      return 1;
    case effSetProgram:
      if (programIndex >= 0 && value >= 0 && value <= programSteps)
        setValue(programIndex, static_cast<double>(value) / programSteps, false);
      return 0;
    case effGetProgram:
      return programIndex >= 0 ? static_cast<intptr_t>(std::lround(getParameter(programIndex) * programSteps)) : 0;
    case effSetProgramName:
      if (ptr && programIndex < 0)
        programName.assign(static_cast<const char*>(ptr),
                           strnlen(static_cast<const char*>(ptr), kVstMaxProgNameLen - 1));
      return 0;
    case effGetProgramName:
      copyText(static_cast<char*>(ptr),
               programText(programIndex >= 0 ? dispatch(effGetProgram, 0, 0, nullptr, 0.f) : 0), kVstMaxProgNameLen);
      return 0;
    case effGetProgramNameIndexed:
      if (!ptr || index < 0 || index >= effect.numPrograms) return 0;
      copyText(static_cast<char*>(ptr), programText(index), kVstMaxProgNameLen);
      return 1;
    case effGetParamLabel:
      if (!validParam || !ptr) return 0;
      copyText(static_cast<char*>(ptr), params[static_cast<size_t>(index)].units, kParamTextBytes);
      return 0;
    case effGetParamName:
      if (!validParam || !ptr) return 0;
      copyText(static_cast<char*>(ptr), params[static_cast<size_t>(index)].hostName, kParamTextBytes);
      return 0;
    case effGetParamDisplay: {
      if (!validParam || !ptr) return 0;
      flushToController();
      String128 text{};
      const ParamSlot& p = params[static_cast<size_t>(index)];
      if (controller->getParamStringByValue(p.id, p.value.load(), text) != kResultOk) text[0] = 0;
      copyText(static_cast<char*>(ptr), qx::utf8_from_utf16(text, 128), kParamTextBytes);
      return 0;
    }
    case effString2Parameter: {
      if (!validParam) return 0;
      if (!ptr) return 1;  // the controller converts text
      String128 text{};
      utf16FromUtf8(static_cast<const char*>(ptr), text);
      ParamValue v = 0;
      if (controller->getParamValueByString(params[static_cast<size_t>(index)].id, text, v) != kResultOk ||
          !std::isfinite(v))
        return 0;
      setValue(index, std::clamp(v, 0.0, 1.0), false);
      flushToController();
      return 1;
    }
    case effCanBeAutomated:
      // Program changes travel as VST2 programs, not as automation.
      return validParam && index != programIndex &&
                     (params[static_cast<size_t>(index)].flags & ParameterInfo::kCanAutomate)
                 ? 1
                 : 0;
    // Taken over at the next resume: while resumed, the audio thread may be using what a
    // new setup would replace.
    case effSetSampleRate:
      if (!std::isfinite(opt) || opt <= 0.f) return 0;
      sampleRate = opt;
      return 1;
    case effSetBlockSize:
      if (value <= 0 || value > std::numeric_limits<int32_t>::max()) return 0;
      blockSize = static_cast<int32_t>(value);
      return 1;
    case effMainsChanged:
      flushToController();
      if (value) {
        resume();
        // Release: the audio thread's next call sees what resume prepared. A resume of a
        // resumed effect leaves the state alone (an audio call may be inside).
        int suspended = RunState::kSuspended;
        runState.compare_exchange_strong(suspended, RunState::kResumed, std::memory_order_release,
                                         std::memory_order_relaxed);
      } else {
        stopAudioCalls();
        suspend();
      }
      return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
      return editor(opcode, value, ptr);
    case effEditIdle:
      flushToController();
      return editor(opcode, value, ptr);
    case effIdle:
      flushToController();
      return 0;
    case effGetChunk:
      flushToController();
      return getChunk(static_cast<void**>(ptr));
    case effSetChunk:
      return setChunk(ptr, value);
    case effProcessEvents:
      return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetParameterProperties:
      return validParam ? parameterProperties(index, static_cast<VstParameterProperties*>(ptr)) : 0;
    case effGetInputProperties:
      return pinProperties(true, index, static_cast<VstPinProperties*>(ptr));
    case effGetOutputProperties:
      return pinProperties(false, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
      return isSynth ? kPlugCategSynth : kPlugCategEffect;
    case effSetBypass:
      if (bypassIndex < 0) return 0;
      setValue(bypassIndex, value ? 1.0 : 0.0, false);
      return 1;
    case effGetEffectName:
      copyText(static_cast<char*>(ptr), effectName, kVstMaxEffectNameLen);
      return ptr ? 1 : 0;
    case effGetVendorString:
      copyText(static_cast<char*>(ptr), vendorName, kVstMaxVendorStrLen);
      return ptr ? 1 : 0;
    case effGetProductString:
      copyText(static_cast<char*>(ptr), productName, kVstMaxProductStrLen);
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
      return hasEventInput ? 16 : 0;
    case effGetNumMidiOutputChannels:
      return 0;
    default:
      return 0;
  }
}

//------------------------------------------------------------------------
void Vst2Effect::shutdown() {
  // The editor goes before the controller it shows.
  editorHost.destroy();
  stopAudioCalls();
  if (processor) suspend();
  if (componentPoint && controllerPoint) {
    componentPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(componentPoint);
  }
  releaseAndClear(componentPoint);
  releaseAndClear(controllerPoint);
  if (controller) {
    controller->setComponentHandler(nullptr);
    if (controllerInitialized) controller->terminate();
  }
  releaseAndClear(controller);
  releaseAndClear(processor);
  if (component && componentInitialized) component->terminate();
  releaseAndClear(component);
}

}  // namespace

//------------------------------------------------------------------------
AEffect* Vst2Wrapper::create(IPluginFactory* factory, const TUID vst3ComponentID, int32_t vst2ID,
                             audioMasterCallback audioMaster) {
  if (!factory || !vst3ComponentID || !audioMaster) return nullptr;
  // A host that does not answer the version is not a VST2 host this wrapper can serve.
  if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.f) == 0) return nullptr;
  auto* wrapper = new (std::nothrow) Vst2Effect(audioMaster);
  if (!wrapper) return nullptr;
  if (!wrapper->init(factory, vst3ComponentID, vst2ID)) {
    delete wrapper;
    return nullptr;
  }
  return &wrapper->effect;
}

}  // namespace Vst
}  // namespace Steinberg
