#pragma once
// The effect's line to the host (audioMasterCallback), and the callbacks it owes the host
// while a dispatcher call is under way.
//
// A host may answer a callback by waiting for another of its threads, and that thread may
// be calling the dispatcher: a callback made while the wrapper holds a lock would hang both.
// So what arises inside a dispatcher call (automation and edits from the controller or its
// editor, a request to read the values or latency again, a window size) is owed: held, in
// the order it arose, until the call has let go of every lock, and handed to the host
// before the call returns. A repeated UpdateDisplay or IOChanged is owed once. What arises
// on a thread that is in no dispatcher call of the effect (the audio thread, a thread of
// the plug-in's own, a host calling the component handler directly) goes out at once,
// unless a Scope of its own collects it.
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"

namespace Steinberg {
namespace Vst {
namespace vst2 {

class HostLine {
 public:
  HostLine(AEffect& effect, audioMasterCallback master) : effect(effect), master(master) {}

  // A callback whose answer the caller needs (the host's time), made at once.
  intptr_t ask(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
    return master ? master(&effect, opcode, index, value, ptr, opt) : 0;
  }
  // A callback whose answer nobody needs: owed to the innermost Scope of this line on the
  // calling thread, or made at once where there is none.
  void owe(int32_t opcode, int32_t index = 0, intptr_t value = 0, float opt = 0.f);

  // What one thread owes the host: made by each dispatcher call (and by whatever needs to
  // collect callbacks while it holds a lock), handed over when the Scope ends. A Scope made
  // while the thread already collects for this line joins that one instead: only the
  // outermost hands over, once every lock its call took is released.
  class Scope {
   public:
    enum Kind { kOwn, kJoin };
    Scope(HostLine& line, Kind kind);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // The host cannot be told (the effect is being made or closed): nothing is handed over.
    void discard() {
      owed.clear();
      dropped = true;
    }
    // Hands over what is owed so far; the Scope's end hands over the rest.
    void deliver();

   private:
    friend class HostLine;
    struct Owed {
      int32_t opcode;
      int32_t index;
      intptr_t value;
      float opt;
    };
    HostLine& line;
    Scope* outer;
    Scope* joined = nullptr;  // the Scope this one adds to, if it joined one
    bool dropped = false;
    std::vector<Owed> owed;
  };

 private:
  static Scope* innermost(const HostLine* line);

  AEffect& effect;
  audioMasterCallback master;
};

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
