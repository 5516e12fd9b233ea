#pragma once
// The one allocation counter of the test host and the test programs. The executable's
// operator new counts every allocation made through it; where the build owns malloc (not
// under the sanitizers, which replace it) the malloc family counts too, and operator new
// goes to glibc's allocator directly, so that no allocation counts twice. Each allocation
// counts on every thread, and again on threads that asked to be watched (the host's audio
// thread around each process call), where blocking mutex locks and frees count as well.
// One chosen allocation through operator new can be made to fail. The counter lives in
// the executable (link its objects, not a library) so that modules loaded later bind
// their allocations to it.
#include <cstdint>

namespace qx::testhost {

// What watched threads did.
struct RtCounts {
  uint64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
  uint64_t frees = 0;
  uint64_t locks = 0;  // pthread_mutex_lock
};

// False when the build does not own malloc (sanitizers replace it): then watched threads
// count only what operator new allocates, and neither frees nor locks.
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

// Allocations since the program started, on every thread.
long allocations();

// The allocations made, on any thread, between its construction and count().
class AllocationCount {
 public:
  AllocationCount() : start_(allocations()) {}
  long count() const { return allocations() - start_; }

 private:
  long start_;
};

// The allocation through operator new `skip` such allocations from now fails (0: the next
// one): the nothrow forms give null, the others throw std::bad_alloc; later ones succeed.
// Counting starts anew with every call.
void fail_allocation(int skip);
// No allocation fails any more.
void allow_allocations();
// Allocations through operator new since the last fail_allocation call, up to the one
// that failed.
int allocations_counted();

// Fails the `skip`-th allocation for the length of a scope.
class FailingAllocation {
 public:
  explicit FailingAllocation(int skip) { fail_allocation(skip); }
  ~FailingAllocation() { allow_allocations(); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace qx::testhost
