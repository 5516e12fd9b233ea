// The other end of a processor's connection, as a test holds it: it keeps what arrives
// (each message's id, its "Core" bytes and its "State" value), hands each message to an
// answer of the test's own first (a trace feed, a record kept without allocating), and
// may hold a reference to the last message, as a host that delivers it later does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstmessage.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct ConnectionPeer : IConnectionPoint {
  struct Entry {
    std::string id;
    std::vector<unsigned char> core;
    double state = -1.0;
  };
  // Every message, in order, while `keep` (which allocates: off where a test counts
  // allocations while messages arrive).
  std::vector<Entry> entries;
  bool keep = true;
  // Called with each message before it is kept; what it answers, notify answers.
  std::function<tresult(IMessage*)> answer;
  // While set, a reference to the last message is kept in `held` (the test releases it).
  bool hold = false;
  IMessage* held = nullptr;
  int delivered = 0;

  tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
  tresult PLUGIN_API notify(IMessage* message) override {
    ++delivered;
    const tresult result = answer ? answer(message) : kResultOk;
    if (keep) {
      Entry e;
      e.id = message->getMessageID() != nullptr ? message->getMessageID() : "";
      if (IAttributeList* a = message->getAttributes()) {
        const void* data = nullptr;
        uint32 size = 0;
        if (a->getBinary("Core", data, size) == kResultOk && data != nullptr)
          e.core.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
        a->getFloat("State", e.state);
      }
      entries.push_back(std::move(e));
    }
    if (hold) {
      message->addRef();
      held = message;
    }
    return result;
  }
  // The last message with this id, or null.
  const Entry* last(const char* id) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
  int count(const char* id) const {
    int n = 0;
    for (const Entry& e : entries) n += e.id == id;
    return n;
  }
  // The ids of every message kept, in order.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.id);
    return out;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
};

}  // namespace qx::test
