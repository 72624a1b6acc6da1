// Questions about universes on the 76-byte deck whose lattice cell 10 holds the most elements
// the limits allow (67,108,864, every one of universe 1): validate and extract_cells of the
// lattice, with the cell that defines universe 1 and without it. Aim: each call within 10 ms
// and 50 MB above the parse. Time per call; "peak MB" is how far one call raises the peak of
// the resident set.
//
// Then validate of the lattice cell `10 0 -1 lat=1 u=2 fill=0:N-1 0:0 0:0 1 (N-2)I N`, whose
// universes 1 to N are all missing but its own universe 2, at N = 2^20 and 2^26: two problems
// whatever N, at the same cost.

#include <cstddef>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "decks.hpp"
#include "ops/extract.hpp"
#include "ops/validate.hpp"

namespace {

using quarvel::Model;

Model lattice_deck(bool defined) {
  return Model::parse(std::string("t\n10 0 -1 lat=1 u=2 fill=0:67108863 0:0 0:0 1 67108863r\n") +
                      (defined ? "3 0 -1 u=1\n" : "") + "\n1 so 1\n\n");
}

// What a call gives, as a number, so that it is not optimised away.
size_t validate(const Model& m) {
  return quarvel::ops::validate(m).size();
}

size_t extract_lattice(const Model& m) {
  int64_t lattice = 10;
  return quarvel::ops::extract_cells(m, {&lattice, 1}).cst().size();
}

// The lattice cell whose fill interpolates universes 1 to n.
Model interpolated_deck(int64_t n) {
  return Model::parse("t\n10 0 -1 lat=1 u=2 fill=0:" + std::to_string(n - 1) + " 0:0 0:0 1 " +
                      std::to_string(n - 2) + "I " + std::to_string(n) + "\n\n1 so 1\n\n");
}

void measure(benchmark::State& state, const Model& m, size_t (*call)(const Model&)) {
  // Right after a reset the peak is the present resident size.
  quarvel::bench::reset_peak();
  auto base = static_cast<double>(quarvel::bench::peak_resident_bytes());
  benchmark::DoNotOptimize(call(m));
  double peak = static_cast<double>(quarvel::bench::peak_resident_bytes()) - base;
  for (auto _ : state)
    benchmark::DoNotOptimize(call(m));
  state.counters["peak MB"] = peak / 1e6;
}

void lattice(benchmark::State& state, size_t (*call)(const Model&), bool defined) {
  measure(state, lattice_deck(defined), call);
}

void interpolated(benchmark::State& state) {
  measure(state, interpolated_deck(state.range(0)), validate);
  state.counters["problems"] = static_cast<double>(validate(interpolated_deck(state.range(0))));
}

}  // namespace

BENCHMARK_CAPTURE(lattice, validate_universe_defined, validate, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lattice, validate_universe_missing, validate, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lattice, extract_cells_universe_defined, extract_lattice, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lattice, extract_cells_universe_missing, extract_lattice, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(interpolated)
    ->Arg(int64_t{1} << 20)
    ->Arg(int64_t{1} << 26)
    ->Unit(benchmark::kMicrosecond);
