// Speed of the scalar readers: number scanning in ns per token, and a value list with
// shortcuts expanded against the same list only counted (no values built).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/readers/values.hpp"
#include "core/text/scan.hpp"

namespace {

using quarvel::Card;
using quarvel::CardKind;
using quarvel::Values;

void BM_ParseFloat(benchmark::State& state) {
  const std::vector<std::string> tokens = {"1",     "-2.5",     "0.0015", "1.5e-3", "7.5-3",
                                           "1e400", "1001.80c", "nan",    "+12",    "3.14159"};
  for (auto _ : state)
    for (const std::string& t : tokens)
      benchmark::DoNotOptimize(quarvel::scan::parse_float(t));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
}
BENCHMARK(BM_ParseFloat);

// A surface-card-sized list: plain numbers, a repeat, an interpolation and jumps.
const Card& value_card() {
  static const Card card("1 2 3 4R 5 10I 20 2J 0.5 3M 1 2ILOG 100 7 8 9", CardKind::Data);
  return card;
}

void BM_ValuesExpand(benchmark::State& state) {
  const Card& card = value_card();
  Values values{&card, 0, card.tokens().size()};
  for (auto _ : state)
    benchmark::DoNotOptimize(values.expand());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(card.tokens().size()));
}
BENCHMARK(BM_ValuesExpand);

void BM_ValuesCount(benchmark::State& state) {
  const Card& card = value_card();
  Values values{&card, 0, card.tokens().size()};
  for (auto _ : state)
    benchmark::DoNotOptimize(values.count());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(card.tokens().size()));
}
BENCHMARK(BM_ValuesCount);

// The largest repeat the limit allows: counted in constant time and memory.
void BM_ValuesCountLargestRepeat(benchmark::State& state) {
  static const Card card("1 67108863R", CardKind::Data);
  Values values{&card, 0, card.tokens().size()};
  for (auto _ : state)
    benchmark::DoNotOptimize(values.count());
}
BENCHMARK(BM_ValuesCountLargestRepeat);

}  // namespace
