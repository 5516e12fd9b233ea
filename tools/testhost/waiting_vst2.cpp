#include "tools/testhost/waiting_vst2.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace qx::testhost {

namespace {

// What the scenario under way has seen. One scenario at a time in a process.
struct Scenario {
  std::atomic<bool> armed{false};  // the next callback waits
  std::atomic<int> callbacks{0};
  std::atomic<int> edits{0};        // beginEdit and automation
  std::atomic<int> waitedFor{-1};   // the opcode of the callback that waited
  std::atomic<bool> inVain{false};  // the second thread did not get through in time
  std::thread second;
};
Scenario gScenario;

// The second thread's calls, as another thread of a host makes them.
void secondThreadCalls(AEffect* e) {
  char text[256] = {};
  call(e, effGetParamDisplay, 0, 0, text);
  void* data = nullptr;
  call(e, effGetChunk, 0, 0, &data);
  call(e, effEditIdle);
}

// Runs `scenario`; answers whether every callback that waited saw the second thread through.
// What waited is described in `what`.
bool run(const std::function<void()>& scenario, std::string& what) {
  gScenario.callbacks = 0;
  gScenario.waitedFor = -1;
  gScenario.inVain = false;
  gScenario.armed = true;
  scenario();
  gScenario.armed = false;
  // Once the scenario's calls returned, whatever the second thread waits for is free.
  if (gScenario.second.joinable()) gScenario.second.join();
  const int opcode = gScenario.waitedFor;
  what = opcode < 0 ? " (no callback during the call)"
                    : " (the host waited in callback " + std::to_string(opcode) +
                          (gScenario.inVain ? ": its other thread was still waiting after 2 s)" : ")");
  return !gScenario.inVain;
}

}  // namespace

intptr_t vst2WaitingHost(AEffect* e, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterBeginEdit || opcode == audioMasterAutomate) ++gScenario.edits;
  if (opcode == audioMasterSizeWindow) return 1;
  bool armed = true;
  if (!e || !gScenario.armed.compare_exchange_strong(armed, false)) return 0;
  ++gScenario.callbacks;
  gScenario.waitedFor = opcode;
  auto done = std::make_shared<std::atomic<bool>>(false);
  gScenario.second = std::thread([e, done] {
    secondThreadCalls(e);
    done->store(true);
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gScenario.inVain = !done->load();
  return 0;
}

void vst2CallbacksWaitingForAnotherThread(AEffect* e, const Vst2Check& check) {
  std::string what;
  call(e, effMainsChanged, 0, 0);
  void* data = nullptr;
  const intptr_t size = call(e, effGetChunk, 0, 0, &data);
  const std::vector<uint8_t> chunk =
      size > 0 && data ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                       : std::vector<uint8_t>{};
  check(!chunk.empty(), "the waiting host takes the effect's chunk");
  bool ok = run(
      [&] {
        std::vector<uint8_t> copy = chunk;
        call(e, effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data());
      },
      what);
  check(ok && gScenario.waitedFor >= 0,
        "a host that waits in a callback of effSetChunk for its other thread's dispatcher calls is not kept "
        "waiting" +
            what);

  // Values set while suspended reach the processor when the chunk is taken.
  call(e, effMainsChanged, 0, 1);
  call(e, effMainsChanged, 0, 0);
  for (int32_t i = 0; i < e->numParams; ++i)
    if (call(e, effCanBeAutomated, i)) e->setParameter(e, i, e->getParameter(e, i) > 0.5f ? 0.25f : 0.75f);
  ok = run(
      [&] {
        void* out = nullptr;
        call(e, effGetChunk, 0, 0, &out);
      },
      what);
  check(ok,
        "a host that waits in a callback of effGetChunk (suspended, values set) for its other thread's dispatcher "
        "calls is not kept waiting" +
            what);
}

void vst2EditWaitingForAnotherThread(AEffect* e, const std::function<void()>& edit, const Vst2Check& check) {
  std::string what;
  gScenario.edits = 0;
  const bool ok = run(
      [&] {
        edit();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (gScenario.edits == 0 && std::chrono::steady_clock::now() < until) {
          call(e, effEditIdle);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      },
      what);
  check(gScenario.edits > 0, "VST2: a click in the editor of the waiting host's effect reaches the host as an edit");
  check(ok && gScenario.waitedFor >= 0,
        "VST2: a host that waits in a callback of effEditIdle (an edit in the editor) for its other thread's "
        "dispatcher calls is not kept waiting" +
            what);
}

}  // namespace qx::testhost
