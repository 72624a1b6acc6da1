// Whether adding and removing cards costs the same on a large deck as on a small one: the time
// per call on decks of 10k and 1M cards (half cells, then half surfaces) should stay within a
// small factor, and so should the time per entry of removing every cell of a deck with two
// one-line per-cell cards (first to last, last to first, in random order), of removing cells
// whose rows a vertical table holds, and of appending entries to one material. A refused add
// leaves nothing behind: a million of them grow the process by less than 1 MB ("grown MB"). The
// first edit after a parse or a copy, and an add or a removal that alternates with a read of the
// whole order's counts (a parameter set, the cells counted), should cost the same on both decks
// too.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/summary.hpp"
#include "decks.hpp"
#include "edit/cards.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/vectors.hpp"

namespace {

using quarvel::Card;
using quarvel::CardKind;
using quarvel::Model;

// `cards / 2` cells, then as many surfaces; with `per_cell`, a VOL and a PWT card of one line
// holding an entry for every cell.
std::string deck(size_t cards, bool per_cell = false) {
  size_t n = cards / 2;
  std::string text = "deck size\n";
  for (size_t i = 1; i <= n; ++i)
    text += std::to_string(i) + " 0 -" + std::to_string(i) + "\n";
  text += "\n";
  for (size_t i = 1; i <= n; ++i)
    text += std::to_string(i) + " so " + std::to_string(i) + "\n";
  text += "\n";
  if (per_cell)
    for (const char* name : {"vol", "pwt"}) {
      text += name;
      for (size_t i = 1; i <= n; ++i)
        text += " " + std::to_string(i);
      text += "\n";
    }
  text += "m1 1001.80c 1\n";
  return text;
}

const std::string& deck_of(size_t cards, bool per_cell = false) {
  static std::vector<std::pair<std::pair<size_t, bool>, std::string>> made;
  for (const auto& [key, text] : made)
    if (key == std::pair{cards, per_cell}) return text;
  return made.emplace_back(std::pair{cards, per_cell}, deck(cards, per_cell)).second;
}

// The slots of the cells in document order.
std::vector<uint32_t> cells_of(const Model& m) {
  std::vector<uint32_t> cells;
  for (const Card& c : m.cst().cards())
    if (c.kind() == CardKind::Cell) cells.push_back(c.slot());
  return cells;
}

// `m` parsed from `text` again, untimed, with a fresh edit cache, once `done` edits have added or
// removed a tenth of its `cards`; `done` then starts again.
void renew_every_tenth(benchmark::State& state, Model& m, quarvel::edit::EditCache& cache,
                       const std::string& text, size_t cards, size_t& done) {
  if (done != cards / 10) return;
  state.PauseTiming();
  m = Model::parse(text);
  cache = {};
  done = 0;
  state.ResumeTiming();
}

// One card added at the end of its block, with the look-up of the per-cell or per-surface cards
// that the Python layer warns of; the deck is parsed again (untimed) once it has grown by a
// tenth.
void BM_AddCard(benchmark::State& state, CardKind kind) {
  size_t cards = static_cast<size_t>(state.range(0));
  const std::string& text = deck_of(cards);
  Model m = Model::parse(text);
  quarvel::edit::EditCache cache;
  int64_t id = static_cast<int64_t>(cards);
  size_t added = 0;
  const char* body = kind == CardKind::Cell ? " 0 -1" : " px 1";
  for (auto _ : state) {
    renew_every_tenth(state, m, cache, text, cards, added);
    benchmark::DoNotOptimize(quarvel::edit::add_card(m, kind, std::to_string(++id) + body));
    benchmark::DoNotOptimize(
        quarvel::edit::vector_cards(m, kind == CardKind::Surface ? 1 : 0, &cache));
    ++added;
  }
}

// One cell of `text` removed a step, from the middle of the cell block on; the deck is parsed
// again, untimed, once the last cell is gone.
void remove_from_middle(benchmark::State& state, const std::string& text) {
  Model m = Model::parse(text);
  quarvel::edit::EditCache cache;
  std::vector<uint32_t> cells = cells_of(m);
  size_t next = cells.size() / 2;
  for (auto _ : state) {
    if (next == cells.size()) {
      state.PauseTiming();
      m = Model::parse(text);
      cache = {};
      next = cells.size() / 2;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(quarvel::edit::remove_card(m, cells[next++], &cache));
  }
}

void BM_RemoveCell(benchmark::State& state) {
  remove_from_middle(state, deck_of(static_cast<size_t>(state.range(0))));
}

enum class Order { FirstToLast, LastToFirst, Random };

// Every cell removed in `order`, each taking its entry out of the VOL and PWT cards.
void BM_RemoveEveryCell(benchmark::State& state, Order order) {
  size_t cells = static_cast<size_t>(state.range(0));
  const std::string& text = deck_of(2 * cells, true);
  for (auto _ : state) {
    state.PauseTiming();
    Model m = Model::parse(text);
    quarvel::edit::EditCache cache;
    std::vector<uint32_t> slots = cells_of(m);
    if (order == Order::LastToFirst) std::reverse(slots.begin(), slots.end());
    if (order == Order::Random) std::shuffle(slots.begin(), slots.end(), std::mt19937(40));
    state.ResumeTiming();
    for (uint32_t slot : slots)
      benchmark::DoNotOptimize(quarvel::edit::remove_card(m, slot, &cache));
  }
}

// A deck of `rows` cells whose importances and volumes a vertical table holds, a row a cell.
std::string table_deck(size_t rows) {
  std::string text = "vertical table\n";
  for (size_t i = 1; i <= rows; ++i)
    text += std::to_string(i) + " 0 -1\n";
  text += "\n1 so 1\n\n# imp:n vol\n";
  for (size_t i = 1; i <= rows; ++i)
    text += std::to_string(i) + " 1 " + std::to_string(i) + "\n";
  return text;
}

// One cell removed with its row.
void BM_RemoveTableRow(benchmark::State& state) {
  remove_from_middle(state, table_deck(static_cast<size_t>(state.range(0))));
}

// Cells refused one after another (a body that does not read) on a deck that lacks the last
// line break and the title, so that each add also places and takes back a title, a blank line
// and a break; the growth of the resident size over the run.
void BM_RefusedAdds(benchmark::State& state) {
  size_t calls = static_cast<size_t>(state.range(0));
  Model m = Model::parse("message: deck\nc without its last line break");
  // The first calls size what every later one reuses.
  for (size_t i = 0; i < 1000; ++i)
    benchmark::DoNotOptimize(quarvel::edit::add_card(m, CardKind::Cell, "2 x"));
  size_t before = quarvel::bench::resident_bytes();
  for (auto _ : state)
    for (size_t i = 0; i < calls; ++i)
      benchmark::DoNotOptimize(quarvel::edit::add_card(m, CardKind::Cell, "2 x"));
  double grown =
      static_cast<double>(quarvel::bench::resident_bytes()) - static_cast<double>(before);
  state.counters["grown MB"] = grown / (1 << 20);
  state.counters["slots"] = static_cast<double>(m.cst().slot_count());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * calls));
}

// One cell added to a model just parsed, or just copied from a parsed one: the first edit of
// each.
void BM_FirstEdit(benchmark::State& state, bool copied) {
  size_t cards = static_cast<size_t>(state.range(0));
  const std::string& text = deck_of(cards);
  Model parsed = Model::parse(text);
  int64_t id = static_cast<int64_t>(cards);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Model> m(copied ? Model(parsed) : Model::parse(text));
    std::string body = std::to_string(++id) + " 0 -1";
    state.ResumeTiming();
    benchmark::DoNotOptimize(quarvel::edit::add_card(*m, CardKind::Cell, body));
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

enum class Pair { AddSetParam, RemoveSetParam, AddNumCells };

// One pair of edits a call: a cell added at the end of the cell block or removed from its middle
// on, then a parameter set on the cell added (or on one of the first cells) or the cells
// counted. The deck is parsed again
// (untimed) once a tenth of it has been added or removed.
void BM_AlternatingPair(benchmark::State& state, Pair pair) {
  size_t cards = static_cast<size_t>(state.range(0));
  const std::string& text = deck_of(cards);
  Model m = Model::parse(text);
  quarvel::edit::EditCache cache;
  std::vector<uint32_t> cells = cells_of(m);
  int64_t id = static_cast<int64_t>(cards);
  size_t done = 0;
  for (auto _ : state) {
    renew_every_tenth(state, m, cache, text, cards, done);
    // The parameter is new to the cell it is set on: the data cards are looked up for it.
    uint32_t cell = cells[done];
    if (pair == Pair::RemoveSetParam) {
      benchmark::DoNotOptimize(
          quarvel::edit::remove_card(m, cells[cells.size() / 2 + done], &cache));
    } else {
      auto added = quarvel::edit::add_card(m, CardKind::Cell, std::to_string(++id) + " 0 -1");
      cell = added ? *added : cell;
    }
    if (pair == Pair::AddNumCells)
      benchmark::DoNotOptimize(quarvel::model::num_cells(m));
    else
      benchmark::DoNotOptimize(quarvel::edit::set_cell_param(m, cell, "u", "1"));
    ++done;
  }
}

// Entries appended one at a time to a material of one entry.
void BM_AddEntries(benchmark::State& state) {
  size_t count = static_cast<size_t>(state.range(0));
  const std::string text = "entries\n1 0 -1\n\n1 so 1\n\nm1 1001.80c 1\n";
  for (auto _ : state) {
    state.PauseTiming();
    Model m = Model::parse(text);
    quarvel::edit::EditCache cache;
    quarvel::edit::MaterialMut mat{&m, m.index(quarvel::IdKind::Material).at(1), &cache};
    state.ResumeTiming();
    for (size_t i = 0; i < count; ++i)
      benchmark::DoNotOptimize(mat.add_entry(std::to_string(1001 + i % 90000), 0.5));
  }
}

// A row on the deck of 10k cards and on that of 1M, in microseconds.
void both_decks(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_AddCard, cell, CardKind::Cell)->Apply(both_decks);
BENCHMARK_CAPTURE(BM_AddCard, surface, CardKind::Surface)->Apply(both_decks);
BENCHMARK(BM_RemoveCell)->Apply(both_decks);
BENCHMARK_CAPTURE(BM_FirstEdit, parsed, false)->Apply(both_decks)->Iterations(20);
BENCHMARK_CAPTURE(BM_FirstEdit, copied, true)->Apply(both_decks)->Iterations(20);
BENCHMARK_CAPTURE(BM_AlternatingPair, add_set_param, Pair::AddSetParam)->Apply(both_decks);
BENCHMARK_CAPTURE(BM_AlternatingPair, remove_set_param, Pair::RemoveSetParam)->Apply(both_decks);
BENCHMARK_CAPTURE(BM_AlternatingPair, add_num_cells, Pair::AddNumCells)->Apply(both_decks);
BENCHMARK_CAPTURE(BM_RemoveEveryCell, first_to_last, Order::FirstToLast)
    ->Arg(3'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RemoveEveryCell, last_to_first, Order::LastToFirst)
    ->Arg(3'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RemoveEveryCell, random, Order::Random)
    ->Arg(3'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveTableRow)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddEntries)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefusedAdds)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
