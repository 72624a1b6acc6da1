// Cost of the checks that a parse runs on every cell card (layout, geometry, parameters), in
// cards per second. The batch holds a lattice card that names 67 million elements in a few
// words: its fill is counted, never built, so it costs no more than its tokens.

#include <array>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/readers/cell.hpp"

namespace {

using quarvel::Card;
using quarvel::CardKind;

constexpr std::array<std::string_view, 6> kCells = {
    "1 0 -1 imp:n=1\n",
    "2 1 -2.7 -1 2 (3:-4.2) #5 #(6 7) imp:n,p=1 u=3 $ fuel\n",
    "3 like 2 but trcl=(1 2 3) u=4\n",
    "4 0 -10 11 -12 13 lat=1 u=5 fill=-1:1 -1:1 0:0 1 2 1 2r 3 (7) 4 2 1\n",
    "5 0 -20 *fill=6 (0 0 0 90 0 90 90 90 0 90 180 90) imp:n=1 imp:p=0\n",
    "6 0 -30 lat=1 u=7 fill=0:999 0:999 0:66 1 66999999R\n",
};

void cell_checks(benchmark::State& state) {
  std::vector<Card> cards;
  for (int copy = 0; copy < 1000; ++copy)
    for (std::string_view t : kCells)
      cards.emplace_back(t, CardKind::Cell);
  for (auto _ : state)
    for (const Card& card : cards) {
      quarvel::CellLayout layout = quarvel::cell::layout(card);
      benchmark::DoNotOptimize(quarvel::cell::geometry_problems(card, layout.geometry));
      benchmark::DoNotOptimize(quarvel::cell::param_problems(card, layout.params));
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cards.size()));
}

BENCHMARK(cell_checks)->MinTime(2.0);

}  // namespace
