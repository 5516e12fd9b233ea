#pragma once
// A VST2 host that answers a callback by waiting for another of its threads, as hosts do
// that serialise their own state (one lock for the UI, a message to the GUI thread): the
// first callback an effect makes during each scenario below waits up to 2 s for a second
// thread of the host to call the dispatcher (effGetParamDisplay, effGetChunk, effEditIdle).
// A wrapper that calls the host while it holds a lock those calls need makes that second
// thread wait until the callback gives up.
#include <functional>
#include <string>

#include "platform/vst2/aeffect.h"
#include "tools/testhost/hostile_vst2.h"

namespace qx::testhost {

// The host's callback: effects for the scenarios are made with it.
intptr_t vst2WaitingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// effSetChunk (the effect's own chunk, loaded back) and effGetChunk on the suspended effect
// with values set since it last ran: the second thread's calls get through within the 2 s.
// Leaves `effect` suspended.
void vst2CallbacksWaitingForAnotherThread(AEffect* effect, const Vst2Check& check);

// An edit in the effect's open editor: `edit` makes it (a click), then idle calls are made
// until the host is told of it (beginEdit or automation; 3 s at most). The edit reaches the
// host, and the second thread's calls get through within the 2 s.
void vst2EditWaitingForAnotherThread(AEffect* effect, const std::function<void()>& edit, const Vst2Check& check);

}  // namespace qx::testhost
