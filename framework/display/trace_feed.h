// Hand-over of level-display slots from the thread that delivers the processor's
// messages to the level views' timers on the UI thread.
//
// Hosts may deliver "Process Data" on the audio thread, while the views scroll, draw
// and close on the UI thread. The controller therefore never touches a view from
// notify: it writes the converted slot values into this feed, and each view takes them
// out on its timer, where the scrolling happens. The feed belongs to the controller,
// so it outlives every editor; a view opens it when it appears and closes it when it
// goes. While no view has it open the writer drops its values (no editor, or no view).
//
// A host may open several editors of one instance, so every reader has a lane of its
// own: a lock-free single-reader ring that receives every slot written while the reader
// has it open. Lanes are made on the UI thread the first time they are needed and kept
// for later readers until the feed goes; at most kMaxReaders readers at once (a further
// one gets no lane and stays still). The writer never waits and never allocates; should
// two threads ever write at once, the second one drops its message instead of waiting.
// A full lane (a reader whose timer lags far behind) drops new slots until that reader
// has caught up; the other lanes are not held up.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qx {

// The values one trace slot gives to the view, in push order (input, output, gain).
struct TraceSlotValues {
  float v[3];
};

class TraceFeed {
 public:
  // Slots a lane holds: about ten seconds of display at 200 slots per second.
  static constexpr std::uint32_t kCapacity = 2048;
  static_assert((kCapacity & (kCapacity - 1)) == 0, "power of two");
  // Readers served at once (editors of one instance open at the same time).
  static constexpr std::size_t kMaxReaders = 8;

 private:
  struct Lane {
    const void* owner = nullptr;  // reader side only
    std::atomic<bool> accepting{false};
    std::atomic<std::uint32_t> writeIndex{0};
    std::atomic<std::uint32_t> readIndex{0};
    TraceSlotValues slots[kCapacity] = {};
  };

 public:
  TraceFeed() = default;
  TraceFeed(const TraceFeed&) = delete;
  TraceFeed& operator=(const TraceFeed&) = delete;
  // No writer may be at work any more (the controller is going).
  ~TraceFeed() {
    for (auto& lane : lanes) delete lane.load(std::memory_order_acquire);
  }

  // ---- reader side (UI thread) ----

  // The reader gets a lane of its own from now on; what waited in it is dropped. A
  // reader that already has one keeps it (emptied). False when every lane is taken or
  // no lane could be made.
  bool open(const void* reader) {
    if (reader == nullptr) return false;
    Lane* lane = laneOf(reader);
    if (lane == nullptr) lane = freeLane();
    if (lane == nullptr) return false;
    lane->readIndex.store(lane->writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    if (lane->owner == nullptr) {
      lane->owner = reader;
      openReaders.fetch_add(1, std::memory_order_acq_rel);
    }
    lane->accepting.store(true, std::memory_order_release);
    return true;
  }
  // The reader goes: its lane takes no more slots and waits for another reader.
  void close(const void* reader) {
    Lane* lane = laneOf(reader);
    if (lane == nullptr) return;
    lane->accepting.store(false, std::memory_order_release);
    lane->owner = nullptr;
    openReaders.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Some reader has the feed open (any thread).
  bool isOpen() const { return openReaders.load(std::memory_order_acquire) > 0; }
  bool isReader(const void* reader) const { return laneOf(reader) != nullptr; }

  // Hands every slot waiting for `reader`, oldest first, to apply(const TraceSlotValues&);
  // answers how many there were. Nothing for a reader that has no lane.
  template <class Apply>
  std::size_t drain(const void* reader, Apply&& apply) {
    Lane* lane = laneOf(reader);
    if (lane == nullptr) return 0;
    const std::uint32_t w = lane->writeIndex.load(std::memory_order_acquire);
    std::uint32_t r = lane->readIndex.load(std::memory_order_relaxed);
    std::size_t count = 0;
    for (; r != w; ++r, ++count) apply(lane->slots[r & (kCapacity - 1)]);
    lane->readIndex.store(r, std::memory_order_release);
    return count;
  }
  // Slots waiting for `reader`; without a reader, the most any open reader has waiting.
  std::uint32_t waiting(const void* reader = nullptr) const {
    std::uint32_t most = 0;
    for (const auto& slot : lanes) {
      const Lane* lane = slot.load(std::memory_order_acquire);
      if (lane == nullptr || lane->owner == nullptr || (reader != nullptr && lane->owner != reader)) continue;
      most = std::max(
          most, lane->writeIndex.load(std::memory_order_acquire) - lane->readIndex.load(std::memory_order_acquire));
    }
    return most;
  }

  // ---- writer side (any thread, one at a time) ----

  // One message's worth of slots: constructed by the writer, published to every open
  // lane when it ends. ok() is false when no reader has the feed open or another writer
  // is busy; put() then drops.
  class Writer {
   public:
    explicit Writer(TraceFeed& f) : feed(f) {
      if (!feed.isOpen()) return;
      if (feed.writing.test_and_set(std::memory_order_acquire)) return;
      owns = true;
      for (std::size_t i = 0; i < kMaxReaders; ++i) {
        Lane* lane = feed.lanes[i].load(std::memory_order_acquire);
        if (lane == nullptr || !lane->accepting.load(std::memory_order_acquire)) continue;
        targets[count] = lane;
        positions[count] = lane->writeIndex.load(std::memory_order_relaxed);
        ++count;
      }
    }
    ~Writer() {
      if (!owns) return;
      for (std::size_t i = 0; i < count; ++i) targets[i]->writeIndex.store(positions[i], std::memory_order_release);
      feed.writing.clear(std::memory_order_release);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const { return owns; }
    // False when the slot reached no lane (no writer rights, or every open lane is full).
    bool put(const TraceSlotValues& values) {
      bool taken = false;
      for (std::size_t i = 0; i < count; ++i) {
        Lane* lane = targets[i];
        if (positions[i] - lane->readIndex.load(std::memory_order_acquire) >= kCapacity) continue;
        lane->slots[positions[i] & (kCapacity - 1)] = values;
        ++positions[i];
        taken = true;
      }
      return taken;
    }

   private:
    TraceFeed& feed;
    Lane* targets[kMaxReaders] = {};
    std::uint32_t positions[kMaxReaders] = {};
    std::size_t count = 0;
    bool owns = false;
  };

 private:
  // Reader side only.
  Lane* laneOf(const void* reader) const {
    if (reader == nullptr) return nullptr;
    for (const auto& slot : lanes) {
      Lane* lane = slot.load(std::memory_order_acquire);
      if (lane != nullptr && lane->owner == reader) return lane;
    }
    return nullptr;
  }
  // A lane no reader holds, made when none is left over from earlier readers.
  Lane* freeLane() {
    for (auto& slot : lanes) {
      Lane* lane = slot.load(std::memory_order_acquire);
      if (lane == nullptr) {
        lane = new (std::nothrow) Lane;
        if (lane != nullptr) slot.store(lane, std::memory_order_release);
        return lane;
      }
      if (lane->owner == nullptr) return lane;
    }
    return nullptr;
  }

  std::array<std::atomic<Lane*>, kMaxReaders> lanes{};
  std::atomic<std::size_t> openReaders{0};
  std::atomic_flag writing = ATOMIC_FLAG_INIT;
};

}  // namespace qx
