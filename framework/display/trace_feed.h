// Hand-over of level-display slots from the thread that delivers the processor's
// messages to the diagram view's timer on the UI thread.
//
// Hosts may deliver "Process Data" on the audio thread, while the view scrolls, draws
// and closes on the UI thread. The controller therefore never touches the view from
// notify: it writes the converted slot values into this feed, and the view takes them
// out on its timer, where the scrolling happens. The feed belongs to the controller,
// so it outlives every editor; a view opens it when it appears and closes it when it
// goes, and while it is closed the writer drops its values (the Parts' "no editor or
// no view").
//
// A lock-free single-reader ring: the writer never waits and never allocates. Should
// two threads ever write at once, the second one drops its message instead of waiting.
// When the ring is full (a host rendering far faster than the view's timer), new
// slots are dropped until the view has caught up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qx {

// The values one trace slot gives to the view, in push order (input, output, gain).
struct TraceSlotValues {
  float v[3];
};

class TraceFeed {
 public:
  // Slots the ring holds: about ten seconds of display at 200 slots per second.
  static constexpr std::uint32_t kCapacity = 2048;
  static_assert((kCapacity & (kCapacity - 1)) == 0, "power of two");

  TraceFeed() = default;
  TraceFeed(const TraceFeed&) = delete;
  TraceFeed& operator=(const TraceFeed&) = delete;

  // ---- reader side (UI thread) ----

  // A view takes the feed (a view of a newer editor takes it from an older one): what
  // waited is dropped, and writes are accepted from now on. Only the reader that opened
  // the feed last drains or closes it.
  void open(const void* reader) {
    owner = reader;
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    accepting.store(true, std::memory_order_release);
  }
  // The view goes: writes are dropped from now on. Nothing happens when another reader
  // has taken the feed since.
  void close(const void* reader) {
    if (reader != owner) return;
    owner = nullptr;
    accepting.store(false, std::memory_order_release);
  }
  bool isOpen() const { return accepting.load(std::memory_order_acquire); }
  bool isReader(const void* reader) const { return reader != nullptr && reader == owner; }

  // Hands every waiting slot, oldest first, to apply(const TraceSlotValues&); answers
  // how many there were. Nothing for a reader that does not hold the feed.
  template <class Apply>
  std::size_t drain(const void* reader, Apply&& apply) {
    if (!isReader(reader)) return 0;
    const std::uint32_t w = writeIndex.load(std::memory_order_acquire);
    std::uint32_t r = readIndex.load(std::memory_order_relaxed);
    std::size_t count = 0;
    for (; r != w; ++r, ++count) apply(slots[r & (kCapacity - 1)]);
    readIndex.store(r, std::memory_order_release);
    return count;
  }
  std::uint32_t waiting() const {
    return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
  }

  // ---- writer side (any thread, one at a time) ----

  // One message's worth of slots: constructed by the writer, published when it ends.
  // ok() is false when the feed is closed or another writer is busy; put() then drops.
  class Writer {
   public:
    explicit Writer(TraceFeed& f) : feed(f) {
      if (!feed.accepting.load(std::memory_order_acquire)) return;
      if (feed.writing.test_and_set(std::memory_order_acquire)) return;
      owns = true;
      position = feed.writeIndex.load(std::memory_order_relaxed);
    }
    ~Writer() {
      if (!owns) return;
      feed.writeIndex.store(position, std::memory_order_release);
      feed.writing.clear(std::memory_order_release);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool ok() const { return owns; }
    // False when the slot was dropped (no writer rights, or the ring is full).
    bool put(const TraceSlotValues& values) {
      if (!owns) return false;
      if (position - feed.readIndex.load(std::memory_order_acquire) >= kCapacity) return false;
      feed.slots[position & (kCapacity - 1)] = values;
      ++position;
      return true;
    }

   private:
    TraceFeed& feed;
    std::uint32_t position = 0;
    bool owns = false;
  };

 private:
  const void* owner = nullptr;  // reader side only
  std::atomic<bool> accepting{false};
  std::atomic_flag writing = ATOMIC_FLAG_INIT;
  std::atomic<std::uint32_t> writeIndex{0};
  std::atomic<std::uint32_t> readIndex{0};
  TraceSlotValues slots[kCapacity] = {};
};

}  // namespace qx
