// Replaces the global allocation functions so that a test can count what a stretch of
// code allocates.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// While this is true, every plain and nothrow new, array forms included, adds one to gAllocations.
// Deletes are never counted, so the count shows how many allocations a stretch made, not how many
// it kept.
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request asks malloc for one byte, so each successful new still returns its own
  // non-null pointer, as operator new must.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The array form forwards to the scalar one, so an array allocation counts once rather than twice.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gCountAllocations.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Every delete form frees with free, to match the malloc in each new. The sized forms ignore the
// size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
