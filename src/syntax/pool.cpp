#include "syntax/pool.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>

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

std::atomic<bool> created{false};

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
  return created.load(std::memory_order_relaxed);
}

tbb::task_arena& arena() {
  // Never destroyed: workers may still be parked when the process exits.
  static tbb::task_arena* a = [] {
    auto* p = new tbb::task_arena(static_cast<int>(workers()));
    created.store(true, std::memory_order_relaxed);
    return p;
  }();
  return *a;
}

}  // namespace quarvel::pool
