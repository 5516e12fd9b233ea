// Replaces the global allocation functions to count allocations while a flag is up.
#include <atomic>
#include <cstdlib>
#include <new>

// Read with relaxed order: while it is false, allocations pass through uncounted.
std::atomic<bool> g_countAllocations{false};
std::atomic<int> g_allocations{0};

// The count is taken before malloc, so a failing request is counted too; a zero-byte request asks
// for one byte so each call gets a distinct non-null pointer.
void* operator new(std::size_t n) {
  if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// Goes through the counting operator and turns its bad_alloc into nullptr, so nothrow allocations
// are counted once as well.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// Every delete form goes to free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
