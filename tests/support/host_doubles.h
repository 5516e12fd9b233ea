#pragma once
// Minimal host-side objects for driving a plug-in in unit tests: parameter changes (the
// test host's lists, whose queues count which points were read), byte streams, and a
// component handler that records what a controller tells the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"
#include "tools/testhost/hostdata.h"

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameter changes and events are the test host's own lists (tools/testhost/hostdata.h):
// one kind for the host and the tests.
using qx::testhost::EventList;
using qx::testhost::ParamValueQueue;

// A list of parameter changes as a test uses it: room for 64 queues of 16 points, reserved
// up front (nothing is allocated while a block runs, so that allocation counts see only
// the plug-in). A test that adds more than it holds, or a plug-in that writes more, fails
// the test: a point is never lost unnoticed.
class Changes : public qx::testhost::ParameterChanges {
 public:
  explicit Changes(int32 maxQueues = 64, int32 pointsPerQueue = 16) : ParameterChanges(maxQueues, pointsPerQueue) {}
  ~Changes() override { expectRoom(); }
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  using ParameterChanges::add;
  // A queue for id holding `values` at offsets 0, 1, 2, ... (none: an empty queue).
  ParamValueQueue* add(ParamID id, const std::vector<ParamValue>& values) {
    ParamValueQueue* q = queueFor(id);
    EXPECT_NE(q, nullptr) << "no room for a queue of " << id;
    if (q == nullptr) return nullptr;
    int32 offset = 0;
    for (ParamValue v : values) EXPECT_TRUE(add(id, offset++, v)) << "no room for a point of " << id;
    return q;
  }
  // The value of id's one point when exactly one was written, at offset 0 (a meter as the
  // processor sends it); -1 when there is no such point.
  double soleValue(ParamID id) const {
    const ParamValueQueue* q = find(id);
    if (!q || q->points().size() != 1 || q->writes() != 1 || q->points()[0].offset != 0) return -1.0;
    return q->points()[0].value;
  }
  // Empties the list, failing the test if anything was refused for want of room.
  void clear() {
    expectRoom();
    ParameterChanges::clear();
  }

 private:
  void expectRoom() const { EXPECT_EQ(refused(), 0) << "queues or points refused: the list is too small"; }
};

// The bytes a stream holds.
inline std::vector<char> bytesOf(MemoryStream& s) { return std::vector<char>(s.getData(), s.getData() + s.getSize()); }

// A read-only stream over `bytes` (which must outlive it).
class ByteStream : public MemoryStream {
 public:
  explicit ByteStream(std::vector<char>& bytes)
      : MemoryStream(bytes.empty() ? nullptr : bytes.data(), static_cast<TSize>(bytes.size())) {}
};

inline std::vector<char> le32(uint32 v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
inline std::vector<char> leFloat(float f) {
  uint32 u;
  std::memcpy(&u, &f, 4);
  return le32(u);
}
inline std::vector<char> cat(std::initializer_list<std::vector<char>> parts) {
  std::vector<char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Floats one after the other, little-endian (the drum sampler's state).
inline std::vector<char> leFloats(const std::vector<float>& values) {
  std::vector<char> out;
  for (float v : values) {
    const std::vector<char> f = leFloat(v);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}
// The bytes of an effect's state: an int32 bypass word and floats, little-endian.
inline std::vector<char> effect_state(int32 bypass, const std::vector<float>& values) {
  return cat({le32(static_cast<uint32>(bypass)), leFloats(values)});
}

// A stream holding a copy of `bytes`, positioned at its start.
inline IPtr<MemoryStream> stream_with(const std::vector<char>& bytes) {
  auto s = owned(new MemoryStream);
  int32 written = 0;
  s->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
  s->seek(0, IBStream::kIBSeekSet, nullptr);
  return s;
}

// An effect's state stream (effect_state), positioned at its start. The caller releases it.
inline MemoryStream* stream_of(int32 bypass, const std::vector<float>& values) {
  IPtr<MemoryStream> s = stream_with(effect_state(bypass, values));
  s->addRef();
  return s.get();
}

// A component handler that keeps what the controller (or its editor) tells the host: the
// restart flags and their count, and every edit in order, with the value the controller
// held for the parameter at that moment when it is given the controller. Given the
// controller, it can also hand each performEdit back to its setParamNormalized, as hosts
// that keep their own copy of every value do.
struct RecordingHandler : IComponentHandler {
  struct Edit {
    char kind;  // 'b' begin, 'p' perform, 'e' end
    ParamID id;
    ParamValue value;  // of a perform (0 for the others)
    ParamValue held;   // the controller's value then (-1 without a controller)
  };
  // None: values stay with the host. AtOnce and Twice: handed back once or twice from
  // inside performEdit, while the edit is still on the controller's stack. Later: kept
  // until handBackHeld(), as a host that applies them on its next pass does.
  enum class HandBack { None, AtOnce, Twice, Later };

  std::atomic<int32> flags{0};
  std::atomic<int> restarts{0};
  std::vector<Edit> edits;
  IEditController* controller = nullptr;
  HandBack handBack = HandBack::None;
  std::vector<std::pair<ParamID, ParamValue>> keptBack;  // HandBack::Later, in the order performed

  tresult PLUGIN_API beginEdit(ParamID id) override {
    edits.push_back({'b', id, 0, held(id)});
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
    edits.push_back({'p', id, v, held(id)});
    if (controller == nullptr) return kResultOk;
    switch (handBack) {
      case HandBack::None:
        break;
      case HandBack::Twice:
        controller->setParamNormalized(id, v);
        [[fallthrough]];
      case HandBack::AtOnce:
        controller->setParamNormalized(id, v);
        break;
      case HandBack::Later:
        keptBack.emplace_back(id, v);
        break;
    }
    return kResultOk;
  }
  // The values HandBack::Later kept, handed back in order, and then those the hand-back
  // itself performed, until none is left.
  void handBackHeld() {
    while (!keptBack.empty()) {
      std::vector<std::pair<ParamID, ParamValue>> now;
      now.swap(keptBack);
      for (const auto& [id, v] : now) controller->setParamNormalized(id, v);
    }
  }
  tresult PLUGIN_API endEdit(ParamID id) override {
    edits.push_back({'e', id, 0, held(id)});
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 f) override {
    flags |= f;
    ++restarts;
    return kResultOk;
  }
  void clear() { edits.clear(); }
  // The edits as "begin <id>", "perform <id> <value>" or "end <id>".
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const Edit& e : edits) out.push_back(text(e));
    return out;
  }
  // Only the performs, as "id value".
  std::vector<std::string> performs() const {
    std::vector<std::string> out;
    for (const Edit& e : edits)
      if (e.kind == 'p') out.push_back(text(e).substr(8));
    return out;
  }
  // The kinds of the edits in order, as "bpe".
  std::string kinds() const {
    std::string s;
    for (const Edit& e : edits) s += e.kind;
    return s;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

 private:
  ParamValue held(ParamID id) const { return controller != nullptr ? controller->getParamNormalized(id) : -1; }
  static std::string text(const Edit& e) {
    if (e.kind == 'b') return "begin " + std::to_string(e.id);
    if (e.kind == 'e') return "end " + std::to_string(e.id);
    char buf[64];
    std::snprintf(buf, sizeof buf, "perform %u %.3f", e.id, e.value);
    return buf;
  }
};

}  // namespace qx::test
