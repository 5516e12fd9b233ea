/*
 * Replaces the global operator new and delete so every allocation through them, on any thread,
 * adds to one atomic total. fail_allocation arms a countdown that passes a chosen number of
 * allocations and fails the next; throwing forms then raise std::bad_alloc, and nothrow forms
 * return null.
 */
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> total{0};
std::atomic<bool> armed{false};
std::atomic<int> remaining{0};
std::atomic<int> counted{0};

// True when this allocation is the one to fail.
bool fails_now() {
  if (!armed.load(std::memory_order_relaxed)) return false;
  counted.fetch_add(1, std::memory_order_relaxed);
  // fetch_sub returns the value before the decrement, so with skip 2 the first two armed
  // allocations pass (2 to 1, 1 to 0) and the third fails and disarms.
  if (remaining.fetch_sub(1, std::memory_order_relaxed) != 0) return false;
  armed.store(false, std::memory_order_relaxed);
  return true;
}

void* allocate(std::size_t n) noexcept {
  total.fetch_add(1, std::memory_order_relaxed);
  if (fails_now()) return nullptr;
  // A zero-byte request asks malloc for one byte, since malloc(0) may return null, which the
  // operators here would report as a failed allocation.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

namespace qx::test {
long allocations() { return total.load(); }
void fail_allocation(int skip) {
  counted = 0;
  remaining = skip;
  armed = skip >= 0;
}
void allow_allocations() { armed = false; }
int allocations_counted() { return counted.load(); }
}  // namespace qx::test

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
