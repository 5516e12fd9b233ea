// The callbacks owed to the host, collected per thread while a dispatcher call runs.
#include "platform/vst2/host_calls.h"

#include <pthread.h>

#include <algorithm>

namespace Steinberg {
namespace Vst {
namespace vst2 {

namespace {

// The collecting Scopes of the calling thread, innermost first (through Scope::outer). A
// thread-specific key rather than a thread_local: a module's thread_local lives in the
// dynamic TLS of the host's threads, which leak checkers cannot walk while a module stays
// loaded. One key for the module, given back when it is unloaded.
class ThreadScopes {
 public:
  ThreadScopes() { usable = pthread_key_create(&key, nullptr) == 0; }
  ~ThreadScopes() {
    if (usable) pthread_key_delete(key);
  }
  ThreadScopes(const ThreadScopes&) = delete;
  ThreadScopes& operator=(const ThreadScopes&) = delete;
  HostLine::Scope* get() const { return usable ? static_cast<HostLine::Scope*>(pthread_getspecific(key)) : nullptr; }
  // Without a key (none left in the process) nothing is collected: callbacks go out at once.
  void set(HostLine::Scope* s) const {
    if (usable) pthread_setspecific(key, s);
  }

 private:
  pthread_key_t key{};
  bool usable = false;
};

const ThreadScopes& threadScopes() {
  static const ThreadScopes scopes;
  return scopes;
}

}  // namespace

HostLine::Scope::Scope(HostLine& line, Kind kind) : line(line), outer(threadScopes().get()) {
  if (kind == kJoin) joined = innermost(&line);
  threadScopes().set(this);
}

HostLine::Scope::~Scope() {
  threadScopes().set(outer);
  if (!joined && !dropped) deliver();
}

void HostLine::Scope::deliver() {
  // A callback may make the host call the dispatcher again (its own Scope hands over its
  // own), or owe more here: taken one by one until none is left.
  for (size_t k = 0; k < owed.size(); ++k) {
    const Owed call = owed[k];
    line.ask(call.opcode, call.index, call.value, nullptr, call.opt);
  }
  owed.clear();
}

HostLine::Scope* HostLine::innermost(const HostLine* line) {
  for (Scope* s = threadScopes().get(); s; s = s->outer)
    if (&s->line == line) return s->joined ? s->joined : s;
  return nullptr;
}

void HostLine::owe(int32_t opcode, int32_t index, intptr_t value, float opt) {
  Scope* scope = innermost(this);
  if (!scope) {
    ask(opcode, index, value, nullptr, opt);
    return;
  }
  if (scope->dropped) return;
  // Asking the host twice to read everything again tells it nothing more.
  if ((opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged) &&
      std::any_of(scope->owed.begin(), scope->owed.end(),
                  [opcode](const Scope::Owed& o) { return o.opcode == opcode; }))
    return;
  scope->owed.push_back({opcode, index, value, opt});
}

}  // namespace vst2
}  // namespace Vst
}  // namespace Steinberg
