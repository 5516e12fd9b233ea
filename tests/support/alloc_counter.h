// The test programs' allocation counter: the program's operator new and delete are
// replaced (alloc_counter.cpp, linked in through the qx_test_alloc library) so that a test
// can count what a stretch of code allocates, and make one chosen allocation fail.
#pragma once

namespace qx::test {

// Allocations through operator new since the program started, on every thread.
long allocations();

// The allocations made, on any thread, between its construction and count().
class AllocationCount {
 public:
  AllocationCount() : start_(allocations()) {}
  long count() const { return allocations() - start_; }

 private:
  long start_;
};

// The allocation `skip` allocations from now fails (0: the next one): the nothrow forms
// give null, the others throw std::bad_alloc; later ones succeed. Counting starts anew
// with every call.
void fail_allocation(int skip);
// No allocation fails any more.
void allow_allocations();
// Allocations since the last fail_allocation call, up to the one that failed.
int allocations_counted();

// Fails the `skip`-th allocation for the length of a scope.
class FailingAllocation {
 public:
  explicit FailingAllocation(int skip) { fail_allocation(skip); }
  ~FailingAllocation() { allow_allocations(); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace qx::test
