#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

// The process-wide worker pool: one private arena, created on first use and never destroyed,
// so other users of the same library in the process keep their own limits.
namespace quarvel::pool {

// The pool size from the environment: a positive RAYON_NUM_THREADS (0 asks for the default),
// else a positive RAYON_RS_NUM_CPUS, else the online processor count (1 when unknown).
// Takes the two variable values as read (none when absent).
size_t size_from(std::optional<std::string_view> num_threads,
                 std::optional<std::string_view> rs_num_cpus);

// The number of workers: the size the environment asks for (size_from), held to what the
// threading library runs at once, since it runs no more and prints a warning when asked to.
// The environment is read once, on the first call. Starts no thread.
size_t workers();

// Whether the workers have been started (the first parallel pass starts them).
bool started();

// Whether a pass runs on the workers. The first call with more than one worker starts them all
// at once, before any work, and says no when they cannot be started (no room for their stacks
// under an address-space limit, no more threads from the system): the threading library ends
// the process when a worker fails to start another, so none may start in the middle of a pass.
// The pass then runs on the calling thread, and the next one tries again. A call while another
// thread starts the workers says no.
bool running();

// The workers' arena: only where running() said yes.
tbb::task_arena& arena();

// Runs f(i) for every i in [0, n) on the pool; the calling thread waits for all of them. Where
// the workers do not run the calling thread runs them itself, as it does with one worker: the
// arena would then take one caller at a time, and threads that parse many decks at once would
// wait on each other.
template <class F>
void for_each(size_t n, F&& f) {
  if (!running()) {
    for (size_t i = 0; i < n; ++i)
      f(i);
    return;
  }
  arena().execute(
      [&] { tbb::parallel_for(size_t{0}, n, [&](size_t i) { f(i); }, tbb::simple_partitioner()); });
}

// The number of pieces a pass cuts `items` things (bytes, cards) into: 4 × workers, but never
// more pieces than items, and at least one.
inline size_t pieces(size_t items) {
  return std::clamp<size_t>(items, 1, 4 * workers());
}

// Cuts [0, n) into pieces(n) consecutive ranges and runs f(piece, begin, end) for each of them
// on the pool.
template <class F>
void for_each_range(size_t n, F&& f) {
  size_t count = pieces(n), chunk = (n + count - 1) / count;
  for_each(count, [&](size_t i) {
    size_t a = std::min(n, i * chunk);
    f(i, a, std::min(n, a + chunk));
  });
}

}  // namespace quarvel::pool
