// The callbacks owed to the host, collected per thread while a dispatcher call runs.
#include "platform/vst2/host_calls.h"

#include <algorithm>

namespace Steinberg {
namespace Vst {
namespace vst2 {

namespace {
// The collecting Scopes of the calling thread, innermost first (through Scope::outer).
thread_local HostLine::Scope* tScopes = nullptr;
}  // namespace

HostLine::Scope::Scope(HostLine& line, Kind kind) : line(line), outer(tScopes) {
  if (kind == kJoin) joined = innermost(&line);
  tScopes = this;
}

HostLine::Scope::~Scope() {
  tScopes = outer;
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
  for (Scope* s = tScopes; s; s = s->outer)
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
