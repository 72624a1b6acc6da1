// Merging and extraction on the generated decks, in time per operation; all of them run on the
// calling thread except the taking apart of 8 or more merged models.
// Merge: 10 models parsed from the 10 MB deck (aim: at most half of 10 parses with 8 workers).
// The generator gives every deck the same ids, so the ids of model i are offset by i * 10^9:
// the collision check meets as many ids as with ten different decks and finds none. Extraction:
// about 1% of the cells of the 100 MB deck (aim: at most its parse with 8 workers), by universe and
// by a list of ids; clearing the data cards of the 100 MB deck.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/view.hpp"
#include "decks.hpp"
#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"

namespace {

using quarvel::CardKind;
using quarvel::IdKind;
using quarvel::IdMap;
using quarvel::Model;

constexpr size_t kMergedModels = 10;
constexpr int64_t kIdShift = 1'000'000'000;

// The model with every cell, surface, material and transform id moved up by `by`, parsed anew
// so that its cards borrow their text as the base model's do.
Model shifted_ids(const Model& m, int64_t by) {
  Model shifted = m;
  for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform})
    if (!quarvel::ops::renumber(shifted, kind, quarvel::ops::offset_mapping(by)))
      throw std::runtime_error("the offset is refused");
  return Model::parse(shifted.cst().to_source());
}

void BM_Merge10(benchmark::State& state) {
  const std::string* text = quarvel::bench::deck_for(state, "deck-10MB.i");
  if (!text) return;
  Model base = Model::parse(*text);
  std::vector<Model> shifted;
  for (size_t i = 1; i < kMergedModels; ++i) {
    shifted.push_back(shifted_ids(base, static_cast<int64_t>(i) * kIdShift));
  }
  for (auto _ : state) {
    state.PauseTiming();
    Model receiving = base;
    std::vector<Model> others = shifted;
    state.ResumeTiming();
    if (!quarvel::ops::merge(receiving, std::move(others)))
      state.SkipWithError("the models collide");
    benchmark::DoNotOptimize(receiving.cst().order().size());
    state.PauseTiming();
    receiving = Model();
    state.ResumeTiming();
  }
}

// The universe whose cells come nearest to 1% of the deck's cells.
int64_t universe_near_one_percent(const Model& m) {
  std::vector<std::pair<int64_t, size_t>> counts;
  size_t cells = 0;
  for (const quarvel::Card& c : m.cst().cards()) {
    if (c.kind() != CardKind::Cell) continue;
    ++cells;
    auto u = quarvel::view::Cell{&m, c.slot()}.universe();
    if (!u || !*u) continue;
    auto at = std::find_if(counts.begin(), counts.end(), [&](auto& e) { return e.first == **u; });
    if (at == counts.end())
      counts.push_back({**u, 1});
    else
      ++at->second;
  }
  int64_t best = 0;
  size_t gap = cells;
  for (auto [u, n] : counts) {
    size_t d = n > cells / 100 ? n - cells / 100 : cells / 100 - n;
    if (d < gap) gap = d, best = u;
  }
  return best;
}

void BM_ExtractUniverse(benchmark::State& state) {
  const std::string* text = quarvel::bench::deck_for(state, "deck-100MB.i");
  if (!text) return;
  Model m = Model::parse(*text);
  int64_t u = universe_near_one_percent(m);
  size_t kept = 0;
  for (auto _ : state)
    kept = quarvel::ops::extract_universe(m, u).index(IdKind::Cell).size();
  state.counters["cells_kept"] = static_cast<double>(kept);
  state.counters["cells"] = static_cast<double>(m.index(IdKind::Cell).size());
}

void BM_ExtractCells(benchmark::State& state) {
  const std::string* text = quarvel::bench::deck_for(state, "deck-100MB.i");
  if (!text) return;
  Model m = Model::parse(*text);
  // Every hundredth cell that names no other cell and fills nothing, so that the closure
  // keeps the choice at 1%.
  std::vector<int64_t> ids;
  for (const auto& [id, slot] : m.index(IdKind::Cell)) {
    quarvel::view::Cell cell{&m, slot};
    if (id % 100 == 0 && cell.cell_refs().empty() && !cell.param_span("fill")) ids.push_back(id);
  }
  size_t kept = 0;
  for (auto _ : state)
    kept = quarvel::ops::extract_cells(m, ids).index(IdKind::Cell).size();
  state.counters["cells_kept"] = static_cast<double>(kept);
  state.counters["cells"] = static_cast<double>(m.index(IdKind::Cell).size());
}

void BM_ClearDataCards(benchmark::State& state) {
  const std::string* text = quarvel::bench::deck_for(state, "deck-100MB.i");
  if (!text) return;
  Model base = Model::parse(*text);
  for (auto _ : state) {
    state.PauseTiming();
    Model m = base;
    state.ResumeTiming();
    quarvel::ops::clear_data_cards(m);
    benchmark::DoNotOptimize(m.cst().order().size());
    state.PauseTiming();
    m = Model();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Merge10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractUniverse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearDataCards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
