#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "syntax/pool.hpp"

namespace quarvel::bench {

// The deck `name` in the directory QUARVEL_BENCH_DECKS, read once; null when absent.
inline const std::string* deck(const std::string& name) {
  static std::map<std::string, std::optional<std::string>> cache;
  auto [it, fresh] = cache.try_emplace(name);
  if (fresh) {
    const char* dir = std::getenv("QUARVEL_BENCH_DECKS");
    std::ifstream in(std::string(dir ? dir : "") + "/" + name, std::ios::binary | std::ios::ate);
    if (dir && in) {
      std::string text(static_cast<size_t>(in.tellg()), '\0');
      in.seekg(0);
      if (in.read(text.data(), static_cast<std::streamsize>(text.size())))
        it->second = std::move(text);
    }
  }
  return it->second ? &*it->second : nullptr;
}

// The deck `name`, or null once the benchmark is marked as skipped.
inline const std::string* deck_for(benchmark::State& state, const std::string& name) {
  const std::string* text = deck(name);
  if (!text) state.SkipWithError(("no deck " + name + " in QUARVEL_BENCH_DECKS").c_str());
  return text;
}

// The peak resident size since the last reset_peak(); a forked child would otherwise report
// its parent's peak.
inline size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// The present resident size.
inline size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Lowers the peak to the present resident size.
inline void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A benchmark of one deck, and the name prefix its results carry.
using Run = void (*)(benchmark::State&, const std::string&);
using NamedRun = std::pair<const char*, Run>;

// Registers each run on the deck `file`, named by the run, `size` and the pool's worker count;
// each runs for 2 s, or `iterations` times when given (for runs whose set-up dwarfs the call).
inline void register_runs(std::span<const NamedRun> runs, const std::string& size,
                          const std::string& file, int64_t iterations = 0) {
  // Reading the worker count starts no thread, so a bench that forks after registering still
  // hands its children a full pool.
  std::string workers = "/workers:" + std::to_string(pool::workers());
  for (auto [what, run] : runs) {
    auto* b = benchmark::RegisterBenchmark((what + size + workers).c_str(),
                                           [file, run](benchmark::State& s) { run(s, file); });
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (iterations)
      b->Iterations(iterations);
    else
      b->MinTime(2.0);
  }
}

// Times the freeing of what `make` builds, with the clock stopped while it builds.
template <class Make>
void time_drop(benchmark::State& state, Make make) {
  for (auto _ : state) {
    state.PauseTiming();
    std::optional built(make());
    state.ResumeTiming();
    built.reset();
  }
}

}  // namespace quarvel::bench
