// The allocation counter the test programs count with: the test host's own
// (tools/testhost/alloc_counter.h), linked into a program as objects through
// qx_test_alloc. allocations() and AllocationCount see every allocation on every thread;
// FailingAllocation makes a chosen one through operator new fail.
#pragma once

#include "tools/testhost/alloc_counter.h"

namespace qx::test {

using qx::testhost::AllocationCount;
using qx::testhost::allocations;
using qx::testhost::allocations_counted;
using qx::testhost::allow_allocations;
using qx::testhost::fail_allocation;
using qx::testhost::FailingAllocation;

}  // namespace qx::test
