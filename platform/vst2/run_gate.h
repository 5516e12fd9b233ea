#pragma once
// Who may run the processor. Suspended: the dispatcher thread (resume, suspend, a flush of
// values into the stopped processor). Resumed: the audio thread, one call at a time
// (processReplacing, process, effProcessEvents), each taking the gate to InCall and back
// (Call). The audio thread never waits: a call that cannot take the gate from Resumed does
// nothing. Closing takes it from Resumed to Suspended only, so it waits while a call is
// inside: that is the processor's work on one block, since a call asks the host what it
// needs (its time) before it takes the gate.
#include <atomic>
#include <thread>

namespace Steinberg {
namespace Vst {
namespace vst2 {

class RunGate {
 public:
  // An audio call's hold on the processor (audio thread): while it lives and answers true,
  // the gate is InCall; its end, however the call ends, gives the gate back.
  class Call {
   public:
    explicit Call(RunGate& gate) : state(gate.state) {
      int expected = kResumed;
      // Acquire: what resume prepared is seen whole.
      entered = state.compare_exchange_strong(expected, kInCall, std::memory_order_acquire, std::memory_order_relaxed);
    }
    ~Call() {
      // Release: what the call did is seen whole by a suspend that follows.
      if (entered) state.store(kResumed, std::memory_order_release);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return entered; }

   private:
    std::atomic<int>& state;
    bool entered = false;
  };

  // A hint for the audio thread (whether to ask the host's time first), and the dispatcher
  // thread's test before it runs the stopped processor itself.
  bool suspended(std::memory_order order = std::memory_order_relaxed) const { return state.load(order) == kSuspended; }

  // Dispatcher thread, after resume prepared everything: the audio thread's next call sees
  // it (release). Opening an open gate leaves it alone (an audio call may be inside).
  void open() {
    int expected = kSuspended;
    state.compare_exchange_strong(expected, kResumed, std::memory_order_release, std::memory_order_relaxed);
  }

  // Dispatcher thread: no audio call runs the processor from the return on.
  void close() {
    int expected = kResumed;
    while (!state.compare_exchange_weak(expected, kSuspended, std::memory_order_acquire, std::memory_order_relaxed)) {
      if (expected == kSuspended) return;
      expected = kResumed;
      std::this_thread::yield();  // an audio call is inside: it ends within its block
    }
  }

 private:
  enum : int { kSuspended, kResumed, kInCall };
  std::atomic<int> state{kSuspended};
};

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
