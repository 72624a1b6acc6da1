// Edits on one long card: a one-token edit on a material of 1M entries or a geometry of 1M
// terms (one that lengthens the line too), and edits that meet an interpolation of millions of
// values (a cell removed from inside `vol 1 67108862i 5`, a renumbering that moves an id inside a
// tally's or a lattice FILL's interpolation). Aim: each within 10 ms, and the interpolations within
// 10 MB ("peak MB": how far one call raises the peak of the resident set).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "decks.hpp"
#include "edit/cards.hpp"
#include "edit/cell_mut.hpp"
#include "edit/material_mut.hpp"
#include "ops/mapping.hpp"
#include "ops/renumber.hpp"

namespace {

using quarvel::CardKind;
using quarvel::IdKind;
using quarvel::Model;

constexpr size_t kEntries = 1'000'000;

std::string material_deck() {
  std::string text = "long material\n1 0 -1\n\n1 so 1\n\nm1";
  for (size_t i = 0; i < kEntries; ++i)
    text += " " + std::to_string(1001 + i % 90000) + ".80c 0.5";
  return text + "\n";
}

std::string geometry_deck() {
  std::string text = "long geometry\n1 0";
  for (size_t i = 1; i <= kEntries; ++i)
    text += " -" + std::to_string(i);
  return text + "\n\n1 so 1\n\n";
}

// One edit after another on the middle of the card, alternating between two texts so that
// each one changes it, with the cache a run of edits keeps.
void BM_MaterialEdit(benchmark::State& state, int which) {
  Model m = Model::parse(material_deck());
  quarvel::edit::EditCache cache;
  quarvel::edit::MaterialMut mat{&m, m.index(IdKind::Material).at(1), &cache};
  size_t i = 0;
  for (auto _ : state) {
    bool odd = (i++ & 1) != 0;
    if (which == 0) benchmark::DoNotOptimize(mat.set_fraction(kEntries / 2, odd ? 0.25 : 0.5));
    if (which == 1)
      benchmark::DoNotOptimize(mat.set_zaid(kEntries / 2, odd ? "8016.80c" : "8017.80c"));
    if (which == 2) benchmark::DoNotOptimize(mat.remove_entry(kEntries / 2 - i % 1000));
  }
}

// The first edit of a run on a material just parsed: it reads the entries once.
void BM_FirstMaterialEdit(benchmark::State& state) {
  std::string text = material_deck();
  for (auto _ : state) {
    state.PauseTiming();
    Model m = Model::parse(text);
    quarvel::edit::EditCache cache;
    quarvel::edit::MaterialMut mat{&m, m.index(IdKind::Material).at(1), &cache};
    state.ResumeTiming();
    benchmark::DoNotOptimize(mat.set_fraction(kEntries / 2, 0.25));
    state.PauseTiming();
    m = Model();
    cache = {};
    state.ResumeTiming();
  }
}

void BM_GeometryTerm(benchmark::State& state) {
  Model m = Model::parse(geometry_deck());
  quarvel::edit::CellMut cell{&m, m.index(IdKind::Cell).at(1)};
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(cell.set_geometry_term(kEntries / 2, (i++ & 1) ? "-7" : "-8"));
}

// An edit that lengthens a term of the line of a million terms each time: the line, past 128
// columns, then breaks near its end to stay within its own width.
void BM_GeometryTermLonger(benchmark::State& state) {
  Model m = Model::parse(geometry_deck());
  quarvel::edit::CellMut cell{&m, m.index(IdKind::Cell).at(1)};
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(cell.set_geometry_term(kEntries / 2 + i++, "-1234567"));
}

// A call on a fresh parse of `text` each time, and how far the first call raises the peak.
void on_fresh(benchmark::State& state, const std::string& text, void (*call)(Model&)) {
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Model m = Model::parse(text);
    quarvel::bench::reset_peak();
    auto base = static_cast<double>(quarvel::bench::peak_resident_bytes());
    state.ResumeTiming();
    call(m);
    state.PauseTiming();
    peak = static_cast<double>(quarvel::bench::peak_resident_bytes()) - base;
    state.ResumeTiming();
  }
  state.counters["peak MB"] = peak / 1e6;
}

void remove_second_cell(Model& m) {
  benchmark::DoNotOptimize(quarvel::edit::remove_card(m, m.index(IdKind::Cell).at(2)));
}

void renumber_cell_5(Model& m) {
  benchmark::DoNotOptimize(quarvel::ops::renumber(
      m, IdKind::Cell, quarvel::ops::renumber_mapping(quarvel::ops::IdPairs{{5, 6}})));
}

void renumber_universe_5(Model& m) {
  benchmark::DoNotOptimize(quarvel::ops::renumber(
      m, IdKind::Universe,
      quarvel::ops::renumber_mapping(quarvel::ops::IdPairs{{5, 100'000'000}})));
}

void BM_RemoveInInterpolation(benchmark::State& state) {
  on_fresh(state, "t\n1 0 -1\n2 0 -1\n3 0 -1\n\n1 so 1\n\nvol 1 67108862i 5\n", remove_second_cell);
}

void BM_RenumberTallyInterpolation(benchmark::State& state) {
  on_fresh(state, "t\n1 0 -1\n\n1 so 1\n\nf4:n 1 9999998i 10000000\n", renumber_cell_5);
}

void BM_RenumberFillInterpolation(benchmark::State& state) {
  on_fresh(state, "t\n10 0 -1 lat=1 u=2 fill=0:67108863 0:0 0:0 1 67108862i 67108864\n\n1 so 1\n\n",
           renumber_universe_5);
}

}  // namespace

BENCHMARK_CAPTURE(BM_MaterialEdit, set_fraction, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MaterialEdit, set_zaid, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MaterialEdit, remove_entry, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstMaterialEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryTermLonger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveInInterpolation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenumberTallyInterpolation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenumberFillInterpolation)->Iterations(1)->Unit(benchmark::kMillisecond);
