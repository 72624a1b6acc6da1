// Cost of one edit on the generated decks, in time per edit. Setting a parameter touches one
// card, so it should cost the same on the 10 MB and the 100 MB deck. Removing a cell also
// finds its position and its ordinal among the cells and drops its entry from the per-cell
// cards, found once while no data card changes, so it should cost about the same too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/view.hpp"
#include "decks.hpp"
#include "edit/cards.hpp"
#include "edit/params.hpp"

namespace {

using quarvel::Card;
using quarvel::CardKind;
using quarvel::Model;

// The cells of a parsed deck in document order, from the middle of the cell block on.
std::vector<uint32_t> middle_cells(const Model& m) {
  std::vector<uint32_t> cells;
  for (const Card& c : m.cst().cards())
    if (c.kind() == CardKind::Cell) cells.push_back(c.slot());
  cells.erase(cells.begin(), cells.begin() + static_cast<ptrdiff_t>(cells.size() / 2));
  return cells;
}

void BM_SetCellParam(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  std::optional<uint32_t> cell;
  for (uint32_t slot : middle_cells(m))
    if (quarvel::view::Cell{&m, slot}.param("imp:n")) {
      cell = slot;
      break;
    }
  if (!cell) {
    state.SkipWithError("no cell with imp:n");
    return;
  }
  const char* values[] = {"2", "1"};
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(quarvel::edit::set_cell_param(m, *cell, "imp:n", values[i++ & 1]));
}

void BM_RemoveCell(benchmark::State& state, const std::string& name) {
  const std::string* text = quarvel::bench::deck_for(state, name);
  if (!text) return;
  Model m = Model::parse(*text);
  quarvel::edit::EditCache cache;
  std::vector<uint32_t> cells = middle_cells(m);
  size_t next = 0;
  for (auto _ : state) {
    if (next == cells.size()) {
      state.PauseTiming();
      m = Model::parse(*text);
      cache = {};
      cells = middle_cells(m);
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(quarvel::edit::remove_card(m, cells[next++], &cache));
  }
}

BENCHMARK_CAPTURE(BM_SetCellParam, 10MB, std::string("deck-10MB.i"));
BENCHMARK_CAPTURE(BM_SetCellParam, 100MB, std::string("deck-100MB.i"));
BENCHMARK_CAPTURE(BM_RemoveCell, 10MB, std::string("deck-10MB.i"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RemoveCell, 100MB, std::string("deck-100MB.i"))->Unit(benchmark::kMicrosecond);

}  // namespace
