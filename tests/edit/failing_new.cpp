/*
 * Replaces the program's global operator new and delete with malloc/free versions whose allocation
 * can be made to fail on demand. fail_allocation arms a per-thread countdown, allocate throws
 * std::bad_alloc when it reaches zero, and the nothrow forms turn that throw into nullptr.
 */
#include "edit/failing_new.hpp"

#include <cstdlib>
#include <new>

namespace quarvel::test {
namespace {

thread_local size_t countdown = 0;

void* allocate(size_t n) {
  // With countdown 3, the first two allocations succeed and the third throws; the count then rests
  // at 0, so only one allocation fails.
  if (countdown > 0 && --countdown == 0) throw std::bad_alloc();
  // A request of zero bytes asks malloc for one, so a null result always means failure.
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void fail_allocation(size_t n) {
  countdown = n;
}

bool allocation_failure_pending() {
  return countdown > 0;
}

}  // namespace quarvel::test

// Every unaligned form, so that each allocation of the program pairs with its release.
void* operator new(size_t n) {
  return quarvel::test::allocate(n);
}
void* operator new[](size_t n) {
  return quarvel::test::allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return quarvel::test::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
