// Replaces the global allocation functions so that a test can make one chosen
// allocation fail: the nothrow forms then give null, the others throw std::bad_alloc.
#pragma once

namespace qx::test {

// The allocation `skip` allocations from now fails (0: the next one); later ones succeed.
// Counting starts anew with every call.
void fail_allocation(int skip);
// No allocation fails any more.
void allow_allocations();
// Allocations since the last fail_allocation call.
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
