#pragma once

#include <cstddef>

// Allocation failure on demand, for the edit tests' own program: the global operator new of
// this program counts down on the thread that armed it and throws std::bad_alloc once.
namespace quarvel::test {

// The `n`-th allocation from now on (1 is the next) on this thread fails; 0 disarms.
void fail_allocation(size_t n);
// Whether the armed failure has not happened yet.
bool allocation_failure_pending();

}  // namespace quarvel::test
