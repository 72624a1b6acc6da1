// Renumbering on the generated decks, in bytes of deck text per second: every cell given a new
// id by a table (the ids reversed), and every surface or every cell offset by 1000. Each call
// rewrites the whole deck's references to the kind, so its rate compares with model_parse of
// the same deck and worker count (deck_bench.cpp); names carry the worker count as there.
// The same calls on a freshly parsed model, the parse and the freeing outside the timing: a
// user parses, renumbers or offsets once, and writes, so the first call on a model is the one
// that counts ("peak MB": how far that call raises the peak of the resident set).
// Then the freeing of a model whose cells were renumbered, in time per model.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/model.hpp"
#include "decks.hpp"
#include "ops/renumber.hpp"

namespace {

using quarvel::Model;
using quarvel::ops::IdMapping;
using RenumberPass = decltype(&quarvel::ops::renumber_cells);

// Every cell id given the id at the mirror place of the sorted ids.
IdMapping cell_reversal(const Model& m) {
  std::vector<int64_t> ids;
  for (const auto& [id, slot] : m.index(quarvel::IdKind::Cell))
    ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  quarvel::ops::RenumberMap map;
  for (size_t i = 0; i < ids.size(); ++i)
    map.emplace(ids[i], ids[ids.size() - 1 - i]);
  return quarvel::ops::renumber_mapping(std::move(map));
}

// Applied twice the reversal gives the ids back, so every call has the same work.
void renumber_cells(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  IdMapping mapping = cell_reversal(m);
  for (auto _ : state)
    if (!quarvel::ops::renumber_cells(m, mapping)) state.SkipWithError("refused");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// Offsets alternate between +1000 and -1000 so the ids stay where they started.
template <RenumberPass pass>
void offset(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  IdMapping up = quarvel::ops::offset_mapping(1000);
  IdMapping down = quarvel::ops::offset_mapping(-1000);
  size_t i = 0;
  for (auto _ : state)
    if (!pass(m, i++ % 2 ? down : up)) state.SkipWithError("refused");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// One call on a fresh parse of the deck each iteration, with how far it raised the peak.
template <class Call>
void on_fresh(benchmark::State& state, const std::string& text, Call call) {
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Model> m(Model::parse(text));
    quarvel::bench::reset_peak();
    auto base = static_cast<double>(quarvel::bench::peak_resident_bytes());
    state.ResumeTiming();
    if (!call(*m)) state.SkipWithError("refused");
    state.PauseTiming();
    peak = std::max(peak, static_cast<double>(quarvel::bench::peak_resident_bytes()) - base);
    m.reset();
    state.ResumeTiming();
  }
  state.counters["peak MB"] = peak / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void first_renumber_cells(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  IdMapping mapping = cell_reversal(Model::parse(*text));
  on_fresh(state, *text, [&](Model& m) { return quarvel::ops::renumber_cells(m, mapping); });
}

template <RenumberPass pass>
void first_offset(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  IdMapping up = quarvel::ops::offset_mapping(1000);
  on_fresh(state, *text, [&](Model& m) { return pass(m, up); });
}

// The check for new ids that two cells would share, which the Python method runs before the
// renumbering: serial, so its rate falls behind the renumbering's as workers are added.
void doubled_cells(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  IdMapping mapping = cell_reversal(m);
  for (auto _ : state)
    benchmark::DoNotOptimize(quarvel::ops::doubled_ids(m, quarvel::IdKind::Cell, mapping));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// The references of a kind that renumbering cannot follow, read alone: the Python methods
// have the renumbering pass list them as it goes.
void unfollowed_cells(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  for (auto _ : state)
    benchmark::DoNotOptimize(quarvel::ops::unfollowed(m, quarvel::IdKind::Cell));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

// A renumbered model's rewritten cards read their texts from the rewrite's blocks, a parsed
// model's from its tree's storage.
void drop_renumbered(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  IdMapping mapping = cell_reversal(Model::parse(*text));
  quarvel::bench::time_drop(state, [&] {
    Model m = Model::parse(*text);
    if (!quarvel::ops::renumber_cells(m, mapping)) state.SkipWithError("refused");
    return m;
  });
}

constexpr quarvel::bench::NamedRun kRuns[] = {
    {"renumber_cells/", renumber_cells},
    {"doubled_cells/", doubled_cells},
    {"offset_surfaces/", offset<&quarvel::ops::renumber_surfaces>},
    {"offset_cells/", offset<&quarvel::ops::renumber_cells>},
    {"unfollowed_cells/", unfollowed_cells}};
constexpr quarvel::bench::NamedRun kFirsts[] = {
    {"first_renumber_cells/", first_renumber_cells},
    {"first_offset_surfaces/", first_offset<&quarvel::ops::renumber_surfaces>},
    {"first_offset_cells/", first_offset<&quarvel::ops::renumber_cells>}};
constexpr quarvel::bench::NamedRun kDrops[] = {{"drop_renumbered/", drop_renumbered}};

[[maybe_unused]] const bool registered = [] {
  for (std::string size : {"10MB", "100MB"})
    quarvel::bench::register_runs(kRuns, size, "deck-" + size + ".i");
  quarvel::bench::register_runs(kFirsts, "10MB", "deck-10MB.i", 20);
  quarvel::bench::register_runs(kFirsts, "100MB", "deck-100MB.i", 5);
  quarvel::bench::register_runs(kDrops, "100MB", "deck-100MB.i", 3);
  return true;
}();

}  // namespace
