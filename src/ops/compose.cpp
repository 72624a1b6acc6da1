/*
 * Checks a deck for ids that are used but never defined, and returns each such use as a Problem,
 * sorted with repeats removed. validate first reads every data card for the ids it references and
 * the universes and tallies it defines, then adds the universes named by the cells' U values. It
 * builds id tables for surfaces and cells, checks each cell and each surface against them, and
 * checks each data-card reference against the set or index of its kind. Cell and surface checks
 * run on the pool from kParallelFrom cards on, and their results are joined in chunk order, so the
 * output does not depend on scheduling.
 */
#include "ops/compose.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/cell.hpp"
#include "core/context.hpp"
#include "core/idmap.hpp"
#include "core/refs.hpp"
#include "core/surface.hpp"
#include "core/view.hpp"
#include "ops/id_table.hpp"
#include "ops/reading.hpp"
#include "syntax/pool.hpp"

namespace quarvel::ops {

namespace {

// From this many cells (or surfaces) on, their checks are spread over the pool.
constexpr size_t kParallelFrom = 10000;

// An id that a data card uses; the name points into the card's text.
struct UsedId {
  std::string_view card;
  IdKind kind;
  int64_t id;
};

// What the data cards say: the ids they use, and the universes and tallies they define
// (materials and transforms are known from the model's indices).
struct DataIds {
  std::vector<UsedId> used;
  IdSet universes;
  IdSet tallies;
};

DataIds read_data_cards(const Model& model, const Context& context) {
  DataIds out;
  for (const Card& card : model.cst.cards()) {
    if (card.kind() != CardKind::Data) continue;
    CardRefs refs = refs::card_refs(card, context);
    std::optional<std::string_view> name;
    for (const Ref& ref : refs.refs) {
      std::optional<int64_t> id = ref_id(card, ref);
      // An id that does not read, or a 0, names nothing and is not checked.
      if (!id || *id == 0) continue;
      if (ref.role == Role::Reference) {
        // The name is looked up once per card, and only when the card holds a reference; every
        // UsedId of that card shares the view.
        if (!name) name = refs::card_name(card);
        out.used.push_back({*name, ref.kind, *id});
      } else if (ref.role == Role::Definition) {
        if (ref.kind == IdKind::Universe) out.universes.insert(*id);
        if (ref.kind == IdKind::Tally) out.tallies.insert(*id);
      }
    }
  }
  return out;
}

// What the cell checks look their ids up in.
struct Known {
  IdTable surfaces;
  IdTable cells;
  const IdSet& universes;
};

void check_cell(const Model& model, const Known& known, uint32_t slot, std::vector<Problem>& out) {
  const Card& card = *model.cst.get(slot);
  CellLayout layout = cell::layout(card);
  // A cell without an id reports its problems under 0.
  int64_t id = layout.id.value_or(0);
  cell::visit_geometry(card, layout.geometry, [&](const cell::TermAt& t) {
    std::optional<SurfaceRef> ref = cell::term_surface(card, t);
    if (ref && !known.surfaces.contains(ref->id))
      out.push_back({Problem::CellSurface{id, ref->id}});
  });
  // A material of 0 is skipped, and only a nonzero material absent from the model's index is
  // reported.
  if (layout.material && *layout.material != 0 && !model.material_slots.contains(*layout.material))
    out.push_back({Problem::CellMaterial{id, *layout.material}});
  auto check_cell_ref = [&](int64_t c) {
    if (!known.cells.contains(c)) out.push_back({Problem::CellCell{id, c}});
  };
  cell::visit_geometry(card, layout.geometry, [&](const cell::TermAt& t) {
    if (std::optional<int64_t> c = cell::term_cell(card, t)) check_cell_ref(*c);
  });
  if (layout.like) check_cell_ref(*layout.like);
  // Only a cell that may carry a FILL is asked for one; an absent or empty fill ends the check.
  if (!may_name(card, "fill")) return;
  auto fill = view::Cell{&model, slot}.fill();
  if (!fill || !*fill) return;
  auto check_universe = [&](int64_t u) {
    // Universe 0 is skipped, and a negative universe is checked by its magnitude, so -5 looks up
    // 5.
    if (u != 0 && !known.universes.contains(wrapping_abs(u)))
      out.push_back({Problem::CellUniverse{id, wrapping_abs(u)}});
  };
  if (const auto* single = std::get_if<Fill::Single>(&(*fill)->form)) {
    check_universe(single->universe);
  } else {
    // An array fill checks every entry, so a missing universe repeated across the array gives
    // repeated problems, which the final sort and unique collapse.
    for (const FillEntry& e : std::get<Fill::Array>((*fill)->form).entries)
      check_universe(e.universe);
  }
}

void check_surface(const Model& model, uint32_t slot, std::vector<Problem>& out) {
  SurfaceLayout layout = surface::layout(*model.cst.get(slot));
  // A surface without a transform has nothing to check; a negative transform is looked up by its
  // magnitude.
  if (!layout.transform) return;
  int64_t transform = wrapping_abs(*layout.transform);
  if (!model.transform_slots.contains(transform))
    out.push_back({Problem::SurfaceTransform{layout.id.value_or(0), transform}});
}

// `check` (slot, problems) of every slot, in order; from kParallelFrom slots on the slots are
// cut into chunks checked on the pool, each into a list of its own, joined in chunk order.
template <class Check>
std::vector<Problem> check_each(std::span<const uint32_t> slots, const Check& check) {
  std::vector<Problem> out;
  if (slots.size() < kParallelFrom) {
    for (uint32_t slot : slots)
      check(slot, out);
    return out;
  }
  size_t workers = std::max<size_t>(1, pool::workers());
  // Chunks are sized for about four per worker: with 8 workers and 40000 slots, chunk is 1250,
  // giving 32 parts.
  size_t chunk = std::max<size_t>(1, slots.size() / (4 * workers));
  std::vector<std::vector<Problem>> parts((slots.size() + chunk - 1) / chunk);
  pool::for_each(parts.size(), [&](size_t i) {
    // The last chunk may be shorter; the min keeps its subspan inside slots.
    for (uint32_t slot : slots.subspan(i * chunk, std::min(chunk, slots.size() - i * chunk)))
      check(slot, parts[i]);
  });
  // Parts are joined in chunk order, which gives the same order as the serial loop.
  for (std::vector<Problem>& part : parts)
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  return out;
}

bool defined(const Model& model, const Known& known, const DataIds& data, const UsedId& used) {
  switch (used.kind) {
    case IdKind::Cell:
      return known.cells.contains(used.id);
    case IdKind::Surface:
      return known.surfaces.contains(used.id);
    // Universes and tallies count as defined only through what read_data_cards and the cells' U
    // values gathered; other kinds use the model's index of that kind.
    case IdKind::Universe:
      return data.universes.contains(used.id);
    case IdKind::Tally:
      return data.tallies.contains(used.id);
    default:
      return model.slots_of(used.kind).contains(used.id);
  }
}

}  // namespace

std::vector<Problem> validate(const Model& model) {
  Context context = Context::build(model.cst);
  DataIds data = read_data_cards(model, context);
  std::vector<uint32_t> cells = cards_of(model.cst, CardKind::Cell);
  // Cells define universes with their U values, a negative one included.
  for (uint32_t slot : cells) {
    if (!may_name(*model.cst.get(slot), "u")) continue;
    auto u = view::Cell{&model, slot}.universe();
    // A U of 0 defines nothing, and a negative U defines its magnitude.
    if (u && *u) data.universes.insert(wrapping_abs(**u));
  }
  // The tables are given the number of lookups to expect: one per cell plus one per data-card
  // reference.
  size_t questions = cells.size() + data.used.size();
  Known known{IdTable(model.surface_slots, questions), IdTable(model.cell_slots, questions),
              data.universes};
  std::vector<Problem> out = check_each(cells, [&](uint32_t slot, std::vector<Problem>& problems) {
    check_cell(model, known, slot, problems);
  });
  std::vector<Problem> surfaces = check_each(
      cards_of(model.cst, CardKind::Surface),
      [&](uint32_t slot, std::vector<Problem>& problems) { check_surface(model, slot, problems); });
  out.insert(out.end(), std::make_move_iterator(surfaces.begin()),
             std::make_move_iterator(surfaces.end()));
  for (const UsedId& used : data.used)
    if (!defined(model, known, data, used))
      out.push_back({Problem::DataCard{std::string(used.card), used.kind, used.id}});
  // Problems from cells, surfaces and data cards are merged into one sorted order, so that unique
  // can drop equal neighbours, such as the same missing surface used twice in one cell.
  std::stable_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace quarvel::ops
