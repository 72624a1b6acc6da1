// Questions about universes on the 76-byte deck whose lattice cell 10 holds the most elements
// the limits allow (67,108,864, every one of universe 1): validate and extract_cells of the
// lattice, with the cell that defines universe 1 and without it. Aim: each call within 10 ms
// and 50 MB above the parse. Time per call; "peak MB" is how far one call raises the peak of
// the resident set.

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

void lattice(benchmark::State& state, size_t (*call)(const Model&), bool defined) {
  Model m = lattice_deck(defined);
  // Right after a reset the peak is the present resident size.
  quarvel::bench::reset_peak();
  auto base = static_cast<double>(quarvel::bench::peak_resident_bytes());
  benchmark::DoNotOptimize(call(m));
  double peak = static_cast<double>(quarvel::bench::peak_resident_bytes()) - base;
  for (auto _ : state)
    benchmark::DoNotOptimize(call(m));
  state.counters["peak MB"] = peak / 1e6;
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
