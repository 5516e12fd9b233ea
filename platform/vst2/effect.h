#pragma once
// The VST2 effect around one VST3 processor and controller: the wrapper's own object
// (vst2wrapper.h says what a host sees of it). A thin class over the state its threads
// share, each kind of it in a type of its own:
//   param_slots.h    the parameter slots: values between host, processor and controller
//   run_gate.h       the run state, with the gate audio calls pass to run the processor
//   block_runner.h   the audio thread's storage and its work on a host block
//   host_calls.h     the line to the host, and the callbacks owed to it during a call
//   host_lists.h     the stream and the lists handed to the processor
//   vst2editor.h     the controller's editor in the host's window
// Its work, by job:
//   vst2wrapper.cpp  building the effect from the factory, its entry functions, closing
//   dispatch.cpp     the dispatch table (each opcode's handler and locks), and what the
//                    effect says of itself
//   parameters.cpp   parameter names and texts, programs, the controller's edits and
//                    restarts
//   chunk.cpp        the chunk: the processor's state
//   run_state.cpp    buses as pins, resume and suspend
//   blocks.cpp       audio calls and the block runner's pieces, and the block that hands
//                    values the host set to a suspended processor
//   events_time.cpp  MIDI notes into events, the host's time into each block's context
//
// Threads: a VST2 host calls the dispatcher mostly from its UI thread (and some from other
// threads of theirs, such as a thread that saves projects), processReplacing and
// effProcessEvents from its audio thread, and setParameter/getParameter from either. The
// host's writes land in the slots and are handed to the processor at the start of the next
// block (offset 0), and to the controller on the next call that serves it. Everything the
// audio thread touches is allocated before processing starts and stays as it is until the
// host suspends the effect: a sample rate or block size the host sets while the effect is
// resumed is kept and applied at the next resume. A host may also suspend from its UI
// thread while its audio thread is still inside a call: the suspend waits for that call to
// end before it stops the processor (RunGate), and a call that finds the effect suspended
// gives silence without touching the processor.
//
// Two locks, recursive, which the audio thread never waits for (it may only try them):
// - controllerLock keeps the controller and its editor to one thread at a time: texts,
//   names (the slots' names too, which restarts rewrite), programs, the values handed to
//   the controller, the chunk's controller side, the editor's calls and idle work;
// - setupLock keeps the processor's setup and run state: the rate and block size the host
//   set, resume and suspend, the block runner's storage, the flush of values into the
//   stopped processor, the component's state, the latency and tail.
// The editor's idle work (its descriptors, timers and drawing) is the controller's: it
// holds controllerLock and never setupLock, so a suspend does not wait behind it. A call
// that needs both takes controllerLock first. dispatch.cpp's table says which opcode
// takes which. While setupLock is held the only wait is a suspend's for the audio call
// under way (the controller's lock is only tried then: effMainsChanged hands the host's
// values to the controller if no other thread serves it). While either is held, nothing
// calls the host: what the effect owes the host then is handed over once the call has
// released them (HostLine). A restart the controller asks for is served by the thread
// that asks when it can take the locks it needs at once, otherwise by their holder before
// it releases them, or by the next dispatcher call that takes them: restartComponent
// never waits for a lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"
#include "platform/vst2/block_runner.h"
#include "platform/vst2/host_calls.h"
#include "platform/vst2/host_lists.h"
#include "platform/vst2/param_slots.h"
#include "platform/vst2/run_gate.h"
#include "platform/vst2/texts.h"
#include "platform/vst2/vst2editor.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

// Parameter names, labels and display texts go into buffers of the ABI's 8 bytes: hosts
// size them so. Whole names go through effGetParameterProperties, whose label has room.
constexpr int32_t kParamTextBytes = kVstMaxParamStrLen;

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
      : hostLine(effect, master),
        editorHost(
            [](void* self, int32 w, int32 h) { static_cast<Effect*>(self)->hostLine.owe(audioMasterSizeWindow, w, h); },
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
  void setParameter(int32_t index, float value) { params.hostWrite(index, value); }
  float getParameter(int32_t index) const { return params.read(index); }
  void processReplacing(float** inputs, float** outputs, int32_t frames);
  void processAccumulating(float** inputs, float** outputs, int32_t frames);

 private:
  // The dispatch table (dispatch.cpp): per opcode, its handler and its locks.
  enum Locks : unsigned { kFree = 0, kController = 1, kSetup = 2, kBoth = kController | kSetup };
  struct Args {
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
    char* text() const { return static_cast<char*>(ptr); }
  };
  using Handler = intptr_t (*)(Effect&, const Args&);
  struct Route {
    Locks locks;
    Handler handler;
  };
  static constexpr int32_t kOpcodes = 80;
  static const Route& routeOf(int32_t opcode);
  template <int32_t Opcode>
  static intptr_t describeOp(Effect& fx, const Args& a) {
    return fx.describe(Opcode, a.index, a.value, a.ptr);
  }
  // A route's locks, held for its handler; pending restarts are served while they are held
  // (and once more just after, for one that came meanwhile).
  class Locked {
   public:
    Locked(Effect& fx, Locks which) : fx(fx), which(which) {
      if (which & kController) fx.controllerLock.lock();
      if (which & kSetup) fx.setupLock.lock();
      if (which) fx.serveRestarts();
    }
    ~Locked() {
      if (!which) return;
      fx.serveRestarts();
      if (which & kSetup) fx.setupLock.unlock();
      if (which & kController) fx.controllerLock.unlock();
      fx.serveRestarts();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    Effect& fx;
    Locks which;
  };

  void shutdown();

  // Building the effect (vst2wrapper.cpp) and what it says of itself (dispatch.cpp).
  std::string readClassInfo(IPluginFactory* factory, const TUID cid);
  bool makeComponentAndController(IPluginFactory* factory, const TUID cid);
  void giveControllerTheState();
  intptr_t describe(int32_t opcode, int32_t index, intptr_t value, void* ptr);
  intptr_t pinProperties(bool input, int32_t index, VstPinProperties* props) const;
  intptr_t canDo(const char* text) const;

  // Parameters, programs, the controller's edits and restarts (parameters.cpp).
  void readParameterInfos();
  void nameParameters();
  void flushToController();
  intptr_t parameterProperties(int32_t index, VstParameterProperties* props) const;
  intptr_t paramText(int32_t opcode, int32_t index, char* text);
  intptr_t stringToParameter(int32_t index, const char* text);
  intptr_t programs(int32_t opcode, int32_t index, intptr_t value, char* text);
  std::string programText(intptr_t program);
  // What restartComponent asked for, as far as the locks this thread holds or can take at
  // once allow.
  void serveRestarts();
  void readTitles();

  // Events and time (events_time.cpp).
  intptr_t processEvents(const VstEvents* events);
  HostTime askHostTime();

  // The chunk (chunk.cpp).
  intptr_t getChunk(void** data);
  intptr_t setChunk(const void* data, intptr_t size);

  // Buses and the run state (run_state.cpp).
  bool configure();
  void resume();
  void suspend();
  void updateLatency();
  void mainsChanged(bool on);
  void flushToSuspendedProcessor();  // blocks.cpp

  HostLine hostLine;
  std::recursive_mutex controllerLock;
  std::recursive_mutex setupLock;
  std::atomic<int32> pendingRestart{0};  // restart flags not served yet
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
  int32_t bypassIndex = -1;
  int32_t programIndex = -1;  // the VST3 program-change parameter, shown as VST2 programs
  int32 programSteps = 0;
  std::string programName{"Default"};

  ParamSlots params;
  int32_t paramCount = 0;
  Pins pins;

  // The setup as the host last set it (setup lock), taken over at each resume.
  double sampleRate = 44100.0;
  int32_t blockSize = 1024;
  bool componentActive = false;  // setup lock: the component is set active
  RunGate gate;                  // the host resumed the effect: audio calls run it
  BlockRunner runner{pins, params};

  std::vector<uint8_t> chunk;  // stays valid until the next effGetChunk
};

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
