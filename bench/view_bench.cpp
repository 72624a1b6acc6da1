// Cost of one view reader of one card, in ns per read, on a deck of ten cells and on one of
// 1.8 million: a view reads its own card only, so the two figures should match.

#include <cstdint>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "core/model/model.hpp"
#include "core/model/view.hpp"

namespace {

using quarvel::Model;

// A deck of `cells` cell cards, each with a geometry and parameters, and a few data cards.
const Model& deck(int64_t cells) {
  static std::map<int64_t, Model> decks;
  auto [it, fresh] = decks.try_emplace(cells);
  if (fresh) {
    std::string text = "bench\n";
    for (int64_t i = 1; i <= cells; ++i)
      text += std::to_string(i) + " 1 -2.7 -1 2 (3:-4) #5 imp:n=1 u=3 fill=4 (1 2 3)\n";
    text += "\n1 so 1\n\nm1 1001.80c 1 8016.80c 2\ntr1 1 2 3\nnps 1\n";
    it->second = Model::parse(text);
  }
  return it->second;
}

// One reader of the view of the middle cell of the deck.
template <auto Reader>
void BM_CellView(benchmark::State& state) {
  const Model& m = deck(state.range(0));
  quarvel::view::Cell cell{&m, m.index(quarvel::IdKind::Cell).at(state.range(0) / 2 + 1)};
  for (auto _ : state)
    benchmark::DoNotOptimize((cell.*Reader)());
}
BENCHMARK_TEMPLATE(BM_CellView, &quarvel::view::Cell::universe)->Arg(10)->Arg(1'800'000);
BENCHMARK_TEMPLATE(BM_CellView, &quarvel::view::Cell::surface_ids)->Arg(10)->Arg(1'800'000);
BENCHMARK_TEMPLATE(BM_CellView, &quarvel::view::Cell::fill)->Arg(10)->Arg(1'800'000);
BENCHMARK_TEMPLATE(BM_CellView, &quarvel::view::Cell::cell_refs)->Arg(10)->Arg(1'800'000);

// A ZAID found by its part before the `.`, on the material of the deck, after every exact
// comparison failed.
void BM_MaterialEntryIndex(benchmark::State& state) {
  const Model& m = deck(state.range(0));
  quarvel::view::Material material{&m, m.index(quarvel::IdKind::Material).at(1)};
  for (auto _ : state)
    benchmark::DoNotOptimize(material.entry_index("8016"));
}
BENCHMARK(BM_MaterialEntryIndex)->Arg(10)->Arg(1'800'000);

}  // namespace
