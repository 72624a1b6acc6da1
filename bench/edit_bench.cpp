// Cost of one edit on the generated decks, in time per edit. Setting a parameter touches one
// card, so it should cost the same on the 10 MB and the 100 MB deck. Removing a cell also
// finds its position and its ordinal among the cells and drops its entry from the per-cell
// cards, found once while no data card changes, so it should cost about the same too.
//
// Removals that should cost what the words next to the entry cost: the entry a repeat of
// 67,108,860 builds on through a multiple (`imp:n 1 2 2m 67108860r`, `area` the same), and its
// refusal when the multiple overflows (aim: each under 1 ms); and a cell removed from a
// vertical-format table written as one card of rows, with and without cell names (aim: at
// 100,000 rows at most 3 times the cost at 10,000).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/model.hpp"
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

// One removal on a fresh parse of `text` (untimed) each time.
void remove_on_fresh(benchmark::State& state, const std::string& text, quarvel::IdKind kind) {
  for (auto _ : state) {
    state.PauseTiming();
    Model m = Model::parse(text);
    uint32_t slot = m.index(kind).at(2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(quarvel::edit::remove_card(m, slot));
    state.PauseTiming();
    m = Model();
    state.ResumeTiming();
  }
}

void BM_RemoveMultipleBase(benchmark::State& state, bool surface) {
  remove_on_fresh(state,
                  surface ? "t\n1 0 -1\n\n1 so 1\n2 so 2\n3 so 3\n\narea 1 2 2m 67108860r\n"
                          : "t\n1 0 -1\n2 0 -1\n3 0 -1\n\n1 so 1\n\nimp:n 1 2 2m 67108860r\n",
                  surface ? quarvel::IdKind::Surface : quarvel::IdKind::Cell);
}

void BM_RefuseInfiniteMultiple(benchmark::State& state) {
  remove_on_fresh(state, "t\n1 0 -1\n2 0 -1\n3 0 -1\n\n1 so 1\n\nimp:n 1 1e308 2m 67108860r\n",
                  quarvel::IdKind::Cell);
}

// `rows` cells whose importances and volumes a vertical table holds, its rows lines of the
// table's one card, each starting with its cell's name when `named`.
std::string table_card_deck(size_t rows, bool named) {
  std::string text = "vertical table\n";
  for (size_t i = 1; i <= rows; ++i)
    text += std::to_string(i) + " 0 -1\n";
  text += "\n1 so 1\n\n# imp:n vol\n";
  for (size_t i = 1; i <= rows; ++i)
    text += "      " + (named ? std::to_string(i) + " " : "") + "1 " + std::to_string(i) + "\n";
  return text;
}

// One cell removed a step with its row, from the middle of the cell block on; the deck is
// parsed again, untimed, once a tenth of its cells are gone.
void BM_RemoveRowOfTableCard(benchmark::State& state, bool named) {
  size_t rows = static_cast<size_t>(state.range(0));
  std::string text = table_card_deck(rows, named);
  Model m;
  quarvel::edit::EditCache cache;
  std::vector<uint32_t> cells;
  size_t next = 0;
  for (auto _ : state) {
    if (next == cells.size()) {
      state.PauseTiming();
      m = Model::parse(text);
      cache = {};
      cells = middle_cells(m);
      cells.resize(rows / 10);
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
BENCHMARK_CAPTURE(BM_RemoveMultipleBase, imp, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RemoveMultipleBase, area, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseInfiniteMultiple)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RemoveRowOfTableCard, unnamed, false)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RemoveRowOfTableCard, named, true)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
