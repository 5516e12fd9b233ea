#pragma once
// Counts heap operations and blocking mutex locks made on threads that asked to be watched
// (the host's audio thread around each process call). The counter lives in the executable so
// that modules loaded later bind their malloc/free to it.
#include <cstdint>

namespace qx::testhost {

struct RtCounts {
  uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
  uint64_t frees = 0;
  uint64_t locks = 0;  // pthread_mutex_lock
};

// False when the build does not own malloc (sanitizers replace it).
bool rtCounterAvailable();
// Start/stop watching the calling thread.
void rtWatchBegin();
void rtWatchEnd();
RtCounts rtCounts();
void rtCountsReset();

// RAII: watch the calling thread for the scope.
struct RtWatch {
  RtWatch() { rtWatchBegin(); }
  ~RtWatch() { rtWatchEnd(); }
  RtWatch(const RtWatch&) = delete;
  RtWatch& operator=(const RtWatch&) = delete;
};

}  // namespace qx::testhost
