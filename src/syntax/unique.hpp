#pragma once

#include <atomic>
#include <cstdint>

namespace quarvel {

// A number no other call of `unique_number<Of>` in the process has given: unique, not ordered,
// never 0. Each thread takes them in runs from the process-wide count: one count taken a number
// at a time was a tenth of an 8-worker surface offset, which renews a million blocks on every
// worker at once, and a locked add at each edit is a part of what the edit costs.
template <class Of>
uint64_t unique_number() {
  static std::atomic<uint64_t> last{0};
  constexpr uint64_t kRun = 1024;
  thread_local uint64_t next = 0, end = 0;
  if (next == end) {
    next = last.fetch_add(kRun, std::memory_order_relaxed) + 1;
    end = next + kRun;
  }
  return next++;
}

}  // namespace quarvel
