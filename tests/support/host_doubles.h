#pragma once
// Minimal host-side objects for driving a plug-in in unit tests: parameter queues that
// count which points were read, a parameter-change list, byte streams, and a component
// handler that records what a controller tells the host.
#include <array>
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

namespace qx::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Objects live on the test's stack: reference counting is a no-op.
#define QX_TEST_NO_REFCOUNT                         \
  uint32 PLUGIN_API addRef() override { return 1; } \
  uint32 PLUGIN_API release() override { return 1; }

// A list of fixed capacity: the doubles allocate nothing while a block runs, so that
// allocation counts see only the plug-in.
template <typename T, size_t N = 32>
struct FixedList {
  std::array<T, N> items{};
  size_t count = 0;
  void push_back(const T& v) {
    if (count < N) items[count++] = v;
  }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void clear() { count = 0; }
  T& operator[](size_t i) { return items[i]; }
  const T& operator[](size_t i) const { return items[i]; }
  std::vector<T> toVector() const { return std::vector<T>(items.begin(), items.begin() + long(count)); }
};

class Queue final : public IParamValueQueue {
 public:
  explicit Queue(ParamID id) : id(id) {}
  struct Point {
    int32 offset;
    ParamValue value;
  };
  ParamID id;
  FixedList<Point> points;
  FixedList<int32> readIndices;  // every index getPoint was asked for

  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  QX_TEST_NO_REFCOUNT
  ParamID PLUGIN_API getParameterId() override { return id; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
    readIndices.push_back(index);
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    offset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultTrue;
  }
  tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override {
    index = getPointCount();
    points.push_back({offset, value});
    return kResultTrue;
  }
};

class Changes final : public IParameterChanges {
 public:
  Changes() { queues.reserve(64); }  // queue addresses stay stable within a test
  std::vector<Queue> queues;
  bool refuseNewQueues = false;

  Queue& add(ParamID id, std::vector<ParamValue> values) {
    queues.emplace_back(id);
    int32 offset = 0;
    for (ParamValue v : values) queues.back().points.push_back({offset++, v});
    return queues.back();
  }
  const Queue* find(ParamID id) const {
    for (const auto& q : queues)
      if (q.id == id) return &q;
    return nullptr;
  }

  tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  QX_TEST_NO_REFCOUNT
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<size_t>(index)];
  }
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
    for (size_t i = 0; i < queues.size(); ++i)
      if (queues[i].id == id) {
        index = static_cast<int32>(i);
        return &queues[i];
      }
    if (refuseNewQueues) return nullptr;
    queues.emplace_back(id);
    index = static_cast<int32>(queues.size() - 1);
    return &queues.back();
  }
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

// A state stream as the effects write it: an int32 bypass word and floats, little-endian,
// positioned at its start. The caller releases it.
inline MemoryStream* stream_of(int32 bypass, const std::vector<float>& values) {
  auto* s = new MemoryStream;
  IBStreamer w(s, kLittleEndian);
  w.writeInt32(bypass);
  for (float v : values) w.writeFloat(v);
  s->seek(0, IBStream::kIBSeekSet, nullptr);
  return s;
}

// A component handler that keeps what the controller tells it: the restart flags and
// their count, and every edit as "begin <id>", "perform <id> <value>" or "end <id>".
// It can also hand each performEdit back to a controller's setParamNormalized, as hosts
// that keep their own copy of every value do.
struct RecordingHandler : IComponentHandler {
  // None: values stay with the host. AtOnce and Twice: handed back once or twice from
  // inside performEdit, while the edit is still on the controller's stack. Later: kept
  // until handBackHeld(), as a host that applies them on its next pass does.
  enum class HandBack { None, AtOnce, Twice, Later };

  std::atomic<int32> flags{0};
  std::atomic<int> restarts{0};
  std::vector<std::string> calls;
  HandBack handBack = HandBack::None;
  IEditController* handBackTo = nullptr;
  std::vector<std::pair<ParamID, ParamValue>> held;  // HandBack::Later, in the order performed

  tresult PLUGIN_API beginEdit(ParamID id) override {
    calls.push_back("begin " + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "perform %u %.3f", id, v);
    calls.push_back(buf);
    if (handBackTo == nullptr) return kResultOk;
    switch (handBack) {
      case HandBack::None:
        break;
      case HandBack::Twice:
        handBackTo->setParamNormalized(id, v);
        [[fallthrough]];
      case HandBack::AtOnce:
        handBackTo->setParamNormalized(id, v);
        break;
      case HandBack::Later:
        held.emplace_back(id, v);
        break;
    }
    return kResultOk;
  }
  // The values HandBack::Later kept, handed back in order, and then those the hand-back
  // itself performed, until none is left.
  void handBackHeld() {
    while (!held.empty()) {
      std::vector<std::pair<ParamID, ParamValue>> now;
      now.swap(held);
      for (const auto& [id, v] : now) handBackTo->setParamNormalized(id, v);
    }
  }
  tresult PLUGIN_API endEdit(ParamID id) override {
    calls.push_back("end " + std::to_string(id));
    return kResultOk;
  }
  tresult PLUGIN_API restartComponent(int32 f) override {
    flags |= f;
    ++restarts;
    return kResultOk;
  }
  // Only the performs, as "id value".
  std::vector<std::string> performs() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind("perform ", 0) == 0) out.push_back(c.substr(8));
    return out;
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
};

}  // namespace qx::test
