#pragma once
// The VST2 effect around one VST3 processor and controller: the wrapper's own object
// (vst2wrapper.h says what a host sees of it). Its work, by job:
//   vst2wrapper.cpp  building the effect from the factory, its entry functions, closing
//   dispatch.cpp     the dispatch table, and what the effect says of itself
//   parameters.cpp   parameter slots, names and texts, values between host, processor and
//                    controller, the controller's edits as automation
//   events_time.cpp  MIDI notes into events, the host's time into each block's context
//   chunk.cpp        the chunk: the processor's state
//   run_state.cpp    buses and buffers, resume and suspend
//   blocks.cpp       audio calls: a host block through the processor, piece by piece, and
//                    the block that hands values the host set to a suspended processor
//   host_lists.h     the stream and the lists handed to the processor
//   vst2editor.h     the controller's editor in the host's window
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
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/host_lists.h"
#include "platform/vst2/texts.h"
#include "platform/vst2/vst2editor.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// Parameter names, labels and display texts go into buffers of the ABI's 8 bytes: hosts
// size them so. Whole names go through effGetParameterProperties, whose label has room.
constexpr int32_t kParamTextBytes = kVstMaxParamStrLen;
constexpr int32_t kMaxBlockLimit = 65536;  // longer host blocks are processed in pieces
constexpr int32 kMaxEvents = 2048;         // note events held for one block
constexpr int32 kOutputPointsPerParam = 16;
constexpr int32 kUnlistedIds = 16;  // output IDs the controller does not list

// The host the wrapped component and controller are initialised with.
class WrapperHostContext final : public HostApplication {
 public:
  tresult PLUGIN_API getName(String128 name) override {
    utf16FromUtf8("QX VST2 Wrapper", name);
    return kResultTrue;
  }
};

class Effect final : public IComponentHandler {
 public:
  AEffect effect{};

  explicit Effect(audioMasterCallback master)
      : audioMaster(master),
        editorHost([](void* self, int32 w, int32 h) { static_cast<Effect*>(self)->host(audioMasterSizeWindow, w, h); },
                   this) {}
  virtual ~Effect() { shutdown(); }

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

  static Effect* from(AEffect* e) { return e && e->magic == kEffectMagic ? static_cast<Effect*>(e->object) : nullptr; }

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
  // The host's transport for one block, asked once before the block runs the processor.
  struct HostTime {
    bool known = false;
    VstTimeInfo info{};
  };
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
    std::atomic<bool> echo{false};  // the host wrote the value held: it goes along with a change
  };
  // An output value for an ID the controller does not list (a display tag such as a note
  // meter).
  struct UnlistedSlot {
    std::atomic<ParamID> id{kNoParamId};
    std::atomic<double> value{0.0};
    std::atomic<bool> dirty{false};
  };
  struct BusShape {
    int32 channels = 0;
    int32 firstChannel = 0;  // index of the bus's first channel among the VST2 pins
    std::string name;
  };

  intptr_t host(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return audioMaster ? audioMaster(&effect, opcode, index, value, ptr, opt) : 0;
  }
  void shutdown();

  // Building the effect (vst2wrapper.cpp) and what it says of itself (dispatch.cpp).
  std::string readClassInfo(IPluginFactory* factory, const TUID cid);
  bool makeComponentAndController(IPluginFactory* factory, const TUID cid);
  intptr_t describe(int32_t opcode, int32_t index, intptr_t value, void* ptr);
  intptr_t pinProperties(bool input, int32_t index, VstPinProperties* props) const;
  intptr_t canDo(const char* text) const;

  // Parameters (parameters.cpp).
  void readParameterInfos();
  void nameParameters();
  int32_t indexOf(ParamID id) const;
  void readValuesFromController(bool dropPending);
  void flushToController();
  void setValue(int32_t index, double value, bool fromController);
  void reportUnlisted(ParamID id, ParamValue v);
  intptr_t parameterProperties(int32_t index, VstParameterProperties* props) const;
  intptr_t paramText(int32_t opcode, int32_t index, char* text);
  intptr_t stringToParameter(int32_t index, const char* text);
  intptr_t programs(int32_t opcode, int32_t index, intptr_t value, char* text);
  std::string programText(intptr_t program);

  // Events and time (events_time.cpp).
  intptr_t processEvents(const VstEvents* events);
  void sortPendingEvents();
  void eventsOfPiece(int32 offset, int32 frames);
  HostTime askHostTime();
  void fillContext(int32 offset, const HostTime& time);

  // The chunk (chunk.cpp).
  intptr_t getChunk(void** data);
  intptr_t setChunk(const void* data, intptr_t size);

  // Buses, buffers and the run state (run_state.cpp).
  bool configure();
  void allocateBuffers();
  void resume();
  void suspend();
  void mainsChanged(bool on);
  // Dispatcher thread: no audio call runs the processor from the return on.
  void stopAudioCalls();

  // Audio calls and their blocks (blocks.cpp; the steps of a piece are defined inline there).
  void processBlock(float** inputs, float** outputs, int32_t frames, const HostTime& time);
  void processPiece(float** inputs, float** outputs, int32 offset, int32 frames, bool first, bool scratchOut,
                    const HostTime& time);
  void pointBuffers(float** inputs, float** outputs, int32 offset, int32 frames, bool scratchOut);
  // The host's changes into the first piece of a block, and what the processor reported
  // after a piece.
  void collectHostChanges(bool first);
  void takeProcessorValues();
  void flushToSuspendedProcessor();

  audioMasterCallback audioMaster = nullptr;
  // Serialises, among the host's dispatcher threads, the calls that build, free or flush
  // the processor and those that call the controller (dispatch.cpp says which), and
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

  std::string effectName, vendorName;  // the effect's name is also its product's
  bool isSynth = false;
  bool hasEventInput = false;
  int32_t bypassIndex = -1;
  int32_t programIndex = -1;  // the VST3 program-change parameter, shown as VST2 programs
  int32 programSteps = 0;
  std::string programName{"Default"};

  std::unique_ptr<ParamSlot[]> params;
  int32_t paramCount = 0;
  std::vector<std::pair<ParamID, int32_t>> idToIndex;  // sorted by id
  UnlistedSlot unlisted[kUnlistedIds];
  std::atomic<bool> anyToProcessor{false};
  std::atomic<bool> anyToController{false};
  std::atomic<bool> anyEcho{false};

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

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
