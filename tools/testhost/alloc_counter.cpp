// Replacement malloc family that forwards to glibc and counts calls made on watched threads.
// Only the executable defines these, and it exports them (-rdynamic), so every module the
// host dlopens binds to them; operator new reaches them through libstdc++'s malloc call.
#include "tools/testhost/alloc_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace qx::testhost {

namespace {
std::atomic<uint64_t> gAllocs{0};
std::atomic<uint64_t> gFrees{0};
std::atomic<uint64_t> gLocks{0};
// initial-exec: reading it never allocates (the executable's TLS block is static).
__attribute__((tls_model("initial-exec"))) thread_local int tWatched = 0;
}  // namespace

// The sanitizers own malloc; ThreadSanitizer's runtime also calls it before this
// executable's static storage is set up, so a replacement would crash the program at load.
#if defined(QX_SANITIZE) || defined(__SANITIZE_THREAD__)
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

}  // namespace qx::testhost

#if !defined(QX_SANITIZE) && !defined(__SANITIZE_THREAD__)
using qx::testhost::gAllocs;
using qx::testhost::gFrees;
using qx::testhost::gLocks;
using qx::testhost::tWatched;

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

#define QX_EXPORT __attribute__((visibility("default")))

QX_EXPORT void* malloc(size_t n) {
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

QX_EXPORT void* calloc(size_t n, size_t s) {
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, s);
}

QX_EXPORT void* realloc(void* p, size_t n) {
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

QX_EXPORT void free(void* p) {
  if (p && tWatched > 0) gFrees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(p);
}

QX_EXPORT void* memalign(size_t a, size_t n) {
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(a, n);
}

QX_EXPORT void* aligned_alloc(size_t a, size_t n) {
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(a, n);
}

QX_EXPORT int posix_memalign(void** out, size_t a, size_t n) {
  if (a < sizeof(void*) || (a & (a - 1)) != 0) return EINVAL;
  if (tWatched > 0) gAllocs.fetch_add(1, std::memory_order_relaxed);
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
