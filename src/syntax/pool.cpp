#include "syntax/pool.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <oneapi/tbb/global_control.h>

namespace quarvel::pool {

namespace {

std::optional<size_t> read_count(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  size_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string_view>(v) : std::nullopt;
}

size_t online_processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<size_t>(n) : 1;
}

// The address space a start checks for each worker besides its stack. The C library's malloc
// reserves 64 MiB for the heap of each thread that allocates and maps twice that while it
// aligns it, perhaps while another worker starts; a megabyte more holds the guard page, the
// thread-local data and the threading library's state.
constexpr size_t kRoomPerWorker = size_t{129} << 20;

// How long a start waits for the workers to come into the arena before it goes on with those
// that came (the threading library shares its workers with the arenas of other users).
constexpr std::chrono::seconds kGatherFor{1};

enum class State { Unstarted, Running, Alone };
std::atomic<State> state{State::Unstarted};
std::mutex starting;

void* wait_for(void* go) {
  static_cast<std::atomic<bool>*>(go)->wait(false);
  return nullptr;
}

// Whether `count` threads with stacks of `stack` bytes (0: the default) and `room` bytes
// besides for each can be had: the address space holds them all, and the system gives that
// many threads more. The address space is checked first: the C library keeps the stacks of
// ended threads for the next ones of that size, here the workers, and a check that fails must
// not leave them holding it.
bool can_start(size_t count, size_t stack, size_t room) {
  size_t bytes = count * (stack + room);
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  std::vector<pthread_t> threads;
  threads.reserve(count);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = stack == 0 || pthread_attr_setstacksize(&attr, stack) == 0;
  std::atomic<bool> go{false};
  while (ok && threads.size() < count) {
    pthread_t t;
    ok = pthread_create(&t, &attr, wait_for, &go) == 0;
    if (ok) threads.push_back(t);
  }
  pthread_attr_destroy(&attr);
  go.store(true);
  go.notify_all();
  for (pthread_t t : threads)
    pthread_join(t, nullptr);
  return ok;
}

// Sets up this thread's thread-local data in our library and the C++ runtime, which the C
// library makes on first use and ends the process when it cannot.
void settle() {
  static thread_local std::atomic<bool> here;
  here.store(true, std::memory_order_relaxed);
  (void)std::uncaught_exceptions();
}

// Starts the workers and waits until each has come into the arena, and only then has each
// settle: a worker starts others on its way in, and what one sets up for itself must not take
// the room of one still to start. None starts or settles later, in the middle of a pass.
void gather(tbb::task_arena& arena, size_t n) {
  std::atomic<size_t> in{0};
  auto until = std::chrono::steady_clock::now() + kGatherFor;
  arena.execute([&] {
    tbb::parallel_for(
        size_t{0}, n,
        [&](size_t) {
          in.fetch_add(1);
          while (in.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
          settle();
        },
        tbb::simple_partitioner());
  });
}

// Starts the workers when there is room for them all; whether they run.
bool start() {
  std::unique_lock lock(starting, std::try_to_lock);
  if (!lock) return false;
  if (state.load(std::memory_order_relaxed) != State::Unstarted)
    return state.load(std::memory_order_relaxed) == State::Running;
  size_t n = workers();
  size_t stack = tbb::global_control::active_value(tbb::global_control::thread_stack_size);
  tbb::task_arena* a = nullptr;
  try {
    if (!can_start(n - 1, stack, kRoomPerWorker)) return false;
    a = &arena();
    gather(*a, n);
  } catch (const std::exception&) {
    // Once the arena is made, the library may have started some workers and failed to start
    // others, which it would try again with the next work: none is given to it again.
    if (a && a->is_active()) state.store(State::Alone, std::memory_order_release);
    return false;
  }
  state.store(State::Running, std::memory_order_release);
  return true;
}

}  // namespace

size_t size_from(std::optional<std::string_view> num_threads,
                 std::optional<std::string_view> rs_num_cpus) {
  if (auto n = read_count(num_threads)) return *n > 0 ? *n : online_processors();
  if (auto n = read_count(rs_num_cpus); n && *n > 0) return *n;
  return online_processors();
}

size_t workers() {
  static const size_t n =
      std::min(size_from(env("RAYON_NUM_THREADS"), env("RAYON_RS_NUM_CPUS")),
               tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  return n;
}

bool started() {
  return state.load(std::memory_order_relaxed) != State::Unstarted;
}

bool running() {
  if (workers() == 1) return false;
  State s = state.load(std::memory_order_acquire);
  return s == State::Running || (s == State::Unstarted && start());
}

tbb::task_arena& arena() {
  // Never destroyed: workers may still be parked when the process exits.
  static tbb::task_arena* a = new tbb::task_arena(static_cast<int>(workers()));
  return *a;
}

}  // namespace quarvel::pool
