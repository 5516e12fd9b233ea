// The counter's operator new and, where the build owns malloc, the malloc family and
// pthread_mutex_lock, forwarding to glibc. Only the executable defines these; the test
// host exports them (-rdynamic), so every module it dlopens binds to them.
#include "tools/testhost/alloc_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The sanitizers own malloc; ThreadSanitizer's runtime also calls it before this
// executable's static storage is set up, so a replacement would crash the program at load.
#if defined(QX_SANITIZE) || defined(__SANITIZE_THREAD__)
#define QX_MALLOC_OURS 0
#else
#define QX_MALLOC_OURS 1
#endif

namespace qx::testhost {

namespace {
std::atomic<long> gTotal{0};
std::atomic<uint64_t> gAllocs{0};
std::atomic<uint64_t> gFrees{0};
std::atomic<uint64_t> gLocks{0};
// initial-exec: reading it never allocates (the executable's TLS block is static).
__attribute__((tls_model("initial-exec"))) thread_local int tWatched = 0;

// The failure on request (operator new only).
std::atomic<bool> gArmed{false};
std::atomic<int> gRemaining{0};
std::atomic<int> gCounted{0};

// Counts one allocation on this thread.
inline void countAllocation() {
  gTotal.fetch_add(1, std::memory_order_relaxed);
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
}

// True when this allocation through operator new is the one to fail.
bool failsNow() {
  if (!gArmed.load(std::memory_order_relaxed)) return false;
  gCounted.fetch_add(1, std::memory_order_relaxed);
  if (gRemaining.fetch_sub(1, std::memory_order_relaxed) != 0) return false;
  gArmed.store(false, std::memory_order_relaxed);
  return true;
}
}  // namespace

#if !QX_MALLOC_OURS
bool rtCounterAvailable() { return false; }
#else
bool rtCounterAvailable() { return true; }
#endif
void rtWatchBegin() { ++tWatched; }
void rtWatchEnd() { --tWatched; }
RtCounts rtCounts() {
  RtCounts c;
  c.allocations = gAllocs.load();
  c.frees = gFrees.load();
  c.locks = gLocks.load();
  return c;
}
void rtCountsReset() {
  gAllocs = 0;
  gFrees = 0;
  gLocks = 0;
}

long allocations() { return gTotal.load(); }
void fail_allocation(int skip) {
  gCounted = 0;
  gRemaining = skip;
  gArmed = skip >= 0;
}
void allow_allocations() { gArmed = false; }
int allocations_counted() { return gCounted.load(); }

}  // namespace qx::testhost

#if QX_MALLOC_OURS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}
#endif

namespace {
using qx::testhost::countAllocation;

// operator new's allocation: counted here, and (where malloc is ours) taken from glibc
// directly so that the malloc below does not count it again.
void* allocate(std::size_t n) noexcept {
  countAllocation();
  if (qx::testhost::failsNow()) return nullptr;
#if !QX_MALLOC_OURS
  return std::malloc(n == 0 ? 1 : n);
#else
  return __libc_malloc(n == 0 ? 1 : n);
#endif
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#if QX_MALLOC_OURS
using qx::testhost::gFrees;
using qx::testhost::gLocks;
using qx::testhost::tWatched;

extern "C" {
#define QX_EXPORT __attribute__((visibility("default")))

QX_EXPORT void* malloc(size_t n) {
  countAllocation();
  return __libc_malloc(n);
}

QX_EXPORT void* calloc(size_t n, size_t s) {
  countAllocation();
  return __libc_calloc(n, s);
}

QX_EXPORT void* realloc(void* p, size_t n) {
  countAllocation();
  return __libc_realloc(p, n);
}

QX_EXPORT void free(void* p) {
  if (p && tWatched > 0) gFrees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}

QX_EXPORT void* memalign(size_t a, size_t n) {
  countAllocation();
  return __libc_memalign(a, n);
}

QX_EXPORT void* aligned_alloc(size_t a, size_t n) {
  countAllocation();
  return __libc_memalign(a, n);
}

QX_EXPORT int posix_memalign(void** out, size_t a, size_t n) {
  if (a < sizeof(void*) || (a & (a - 1)) != 0) return EINVAL;
  countAllocation();
  void* p = __libc_memalign(a, n);
  if (!p && n) return ENOMEM;
  *out = p;
  return 0;
}

using LockFn = int (*)(pthread_mutex_t*);
// Resolved lazily without a function-local static: its guard could itself lock.
static std::atomic<LockFn> gRealLock{nullptr};
static LockFn realMutexLock() {
  LockFn fn = gRealLock.load(std::memory_order_acquire);
  if (!fn) {
    fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    gRealLock.store(fn, std::memory_order_release);
  }
  return fn;
}

QX_EXPORT int pthread_mutex_lock(pthread_mutex_t* m) {
  if (tWatched > 0) gLocks.fetch_add(1, std::memory_order_relaxed);
  return realMutexLock()(m);
}
}  // extern "C"
#endif
