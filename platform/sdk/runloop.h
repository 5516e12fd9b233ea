#pragma once
// A host's run loop for editors on Linux (Steinberg::Linux::IRunLoop): descriptors polled for
// reading and timers fired when due, all on the thread that runs the loop. The VST2 wrapper
// serves one from effEditIdle to the editor it shows; the test host runs one as a VST3 host
// does.
//
// Each handler is held (addRef) while it is registered, and again while it is being called,
// so that one that unregisters itself or is unregistered by another lives until its call
// returns. A handler unregistered by an earlier one in the same round is not called, nor is
// one registered during the round, even at the address of one that went.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
namespace Linux {

class RunLoop : public IRunLoop {
 public:
  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  virtual ~RunLoop() { clear(); }

  // One round: waits until a descriptor is readable or the next timer is due, at most
  // maxWaitMs (0: looks without waiting), then calls the handlers of the readable
  // descriptors and those of the due timers, each kind in the order of registration.
  // Answers how many descriptor handlers it called.
  int run(int maxWaitMs);
  // The due timers' part of a round.
  void fireDueTimers();
  // Lets go of whatever is still registered (an editor that did not unregister).
  void clear();

  std::vector<IEventHandler*> eventHandlers() const;
  std::vector<ITimerHandler*> timerHandlers() const;

  // IRunLoop. A handler already registered, a null handler or a negative descriptor is
  // refused.
  tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) override;

  // Lives as long as its owner; an owner that is more than a run loop answers for itself.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  // `serial` tells one registration from a later one of the same handler.
  struct Fd {
    IEventHandler* handler;
    int fd;
    uint64_t serial;
  };
  struct Timer {
    ITimerHandler* handler;
    uint64_t interval;
    uint64_t due;
    uint64_t serial;
  };
  std::vector<Fd> fds;
  std::vector<Timer> timers;
  uint64_t lastSerial = 0;
};

}  // namespace Linux
}  // namespace Steinberg
