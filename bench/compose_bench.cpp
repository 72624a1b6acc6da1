// Merging and extraction on the generated decks, in time per operation; all of them run on the
// calling thread except the taking apart of 8 or more merged models.
// Merge: 10 models of the 10 MB deck (aim: at most half of 10 parses with 8 workers). The
// generator gives every deck the same ids, so model i has its ids moved by i * 10^9: the
// collision check meets as many ids as with ten different decks and finds none. The nine
// others are offset in this process, as users have them (cards that read their rewritten
// text from the rewrite's blocks), or parsed anew from that text (cards that read it from
// their tree's storage); then the freeing of a merged model of offset ones. Names carry the
// worker count as in deck_bench.cpp.
// Extraction: about 1% of the cells of the 100 MB deck (aim: at most its parse with 8
// workers), by universe and by a list of ids; clearing the data cards of the 100 MB deck.

#include <algorithm>
#include <cstdint>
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
using quarvel::Model;

constexpr size_t kMergedModels = 10;
constexpr int64_t kIdShift = 1'000'000'000;
constexpr IdKind kIndexedKinds[] = {IdKind::Cell, IdKind::Surface, IdKind::Material,
                                    IdKind::Transform};

std::vector<Model> offset_others(benchmark::State& state, const Model& base) {
  std::vector<Model> others;
  for (size_t i = 1; i < kMergedModels; ++i) {
    Model& m = others.emplace_back(base);
    quarvel::ops::IdMapping by = quarvel::ops::offset_mapping(static_cast<int64_t>(i) * kIdShift);
    for (IdKind kind : kIndexedKinds)
      if (!quarvel::ops::renumber(m, kind, by)) state.SkipWithError("the offset was refused");
  }
  return others;
}

// The same models parsed anew from their text, so that their cards borrow it as the base
// model's do.
std::vector<Model> parsed_others(benchmark::State& state, const Model& base) {
  std::vector<Model> others = offset_others(state, base);
  for (Model& m : others)
    m = Model::parse(m.cst().to_source());
  return others;
}

using OthersOf = std::vector<Model> (*)(benchmark::State&, const Model&);

// The merge alone: the receiving model is copied, and the result freed, with the clock
// stopped.
template <OthersOf others_of>
void merge10(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model base = Model::parse(*text);
  std::vector<Model> prepared = others_of(state, base);
  for (auto _ : state) {
    state.PauseTiming();
    Model receiving = base;
    state.ResumeTiming();
    if (!quarvel::ops::merge(receiving, prepared)) state.SkipWithError("the models collide");
    benchmark::DoNotOptimize(receiving.cst().size());
    state.PauseTiming();
    receiving = Model();
    state.ResumeTiming();
  }
}

void drop_merged(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model base = Model::parse(*text);
  std::vector<Model> prepared = offset_others(state, base);
  quarvel::bench::time_drop(state, [&] {
    Model receiving = base;
    if (!quarvel::ops::merge(receiving, prepared)) state.SkipWithError("the models collide");
    return receiving;
  });
}

constexpr quarvel::bench::NamedRun kMerges[] = {{"merge10_parsed/", merge10<parsed_others>},
                                                {"merge10_offset/", merge10<offset_others>}};
constexpr quarvel::bench::NamedRun kDrops[] = {{"drop_merged/", drop_merged}};

[[maybe_unused]] const bool registered = [] {
  quarvel::bench::register_runs(kMerges, "10MB", "deck-10MB.i");
  quarvel::bench::register_runs(kDrops, "10MB", "deck-10MB.i", 3);
  return true;
}();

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
    benchmark::DoNotOptimize(m.cst().size());
    state.PauseTiming();
    m = Model();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ExtractUniverse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearDataCards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
