#include "ops/validate.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/idmap.hpp"
#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/surface.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "ops/id_table.hpp"
#include "ops/interpolate.hpp"
#include "ops/reading.hpp"
#include "ops/stretches.hpp"
#include "ops/universes.hpp"

namespace quarvel::ops {

namespace {

// `read` (slot, part) of every slot, in order, into the parts of consecutive pieces, each read
// on the pool from kParallelFrom slots on.
template <class Part, class Read>
std::vector<Part> read_chunks(std::span<const uint32_t> slots, const Read& read) {
  std::vector<Part> parts(pieces_for(slots.size()));
  walk_pieces(slots.size(), [&](size_t piece, size_t begin, size_t end) {
    for (uint32_t slot : slots.subspan(begin, end - begin))
      read(slot, parts[piece]);
  });
  return parts;
}

// `check` (slot, problems) of every slot, joined in slot order.
template <class Check>
std::vector<Problem> check_each(std::span<const uint32_t> slots, const Check& check) {
  return joined(read_chunks<std::vector<Problem>>(slots, check));
}

// An id that a data card uses; the name points into the card's text.
struct UsedId {
  std::string_view card;
  IdKind kind;
  int64_t id;
};

// The ids that a linear interpolation between two ids a data card uses stands for, as
// magnitudes.
struct UsedStretch {
  std::string_view card;
  IdKind kind;
  Stretch ids;
};

// What the data cards of one chunk say, in card order: the ids they use, one by one and by
// stretch, and the tallies they define (materials and transforms are known from the model's
// indices, universes from the cells').
struct DataPart {
  std::vector<UsedId> used;
  std::vector<UsedStretch> stretches;
  std::vector<int64_t> tallies;
};

// The stretches of ids that the interpolations of a run stand for between their ends; an
// interpolation that lands on no whole ids stands for none.
struct Interiors final : IdWalk {
  std::string_view card;
  IdKind kind;
  std::vector<UsedStretch>& out;
  Interiors(std::string_view c, IdKind k, std::vector<UsedStretch>& o) : card(c), kind(k), out(o) {}

  void interpolation(size_t, int64_t n, int64_t a, int64_t b) override {
    __int128 parts = static_cast<__int128>(n) + 1, diff = static_cast<__int128>(b) - a;
    if (n <= 0 || diff == 0 || diff % parts != 0) return;
    auto step = static_cast<int64_t>(diff / parts);
    for (const Stretch& s : magnitudes(a + step, step, static_cast<uint64_t>(n)))
      out.push_back({card, kind, s});
  }
  void multiplied(size_t, int64_t, int64_t, int64_t) override {}
};

void read_data_card(const Card& card, const Context& context, DataPart& out) {
  CardRefs refs = refs::card_refs(card, context);
  std::optional<std::string_view> name;
  for (const Ref& ref : refs.refs) {
    std::optional<int64_t> id = ref_id(card, ref);
    if (!id || *id == 0) continue;
    if (ref.role == Role::Reference) {
      if (!name) name = refs::card_name(card);
      out.used.push_back({*name, ref.kind, *id});
    } else if (ref.role == Role::Definition && ref.kind == IdKind::Tally) {
      out.tallies.push_back(*id);
    }
  }
  for (const Run& run : refs.runs) {
    if (run.role != Role::Reference) continue;
    if (!name) name = refs::card_name(card);
    Interiors interiors(*name, run.kind, out.stretches);
    walk_ids(card, run.start, run.end, run.skip_parens, false, interiors);
  }
}

// The tallies every part defines, as a set.
IdSet tallies_of(const std::vector<DataPart>& parts) {
  size_t size = 0;
  for (const DataPart& part : parts)
    size += part.tallies.size();
  IdSet out;
  out.reserve(size);
  for (const DataPart& part : parts)
    out.insert(part.tallies.begin(), part.tallies.end());
  return out;
}

// What the cell checks and the data cards' used ids are looked up in: one id at a time, or
// a stretch of them in the ids of its kind in order.
struct Known {
  IdTable surfaces;
  IdTable cells;
  IdSet universes;
  std::array<SortedIds, 6> in_order;

  const SortedIds& ordered(IdKind kind) const { return in_order[static_cast<size_t>(kind)]; }
};

// A stretch of missing ids that an interpolation names, as a problem names it.
Problem::Through through(const Stretch& s) {
  return {s.hi, s.step};
}

void check_cell(const Model& model, const Known& known, uint32_t slot, std::vector<Problem>& out) {
  const Card& card = *model.cst().get(slot);
  CellLayout layout = cell::layout(card);
  int64_t id = layout.id.value_or(0);
  auto check_cell_ref = [&](int64_t c) {
    if (!known.cells.contains(c)) out.push_back({Problem::CellCell{id, c}});
  };
  // One walk for surfaces and cells: the problems are sorted at the end.
  cell::visit_geometry(card, layout.geometry, [&](const cell::TermAt& t) {
    if (std::optional<SurfaceRef> ref = cell::term_surface(card, t)) {
      if (!known.surfaces.contains(ref->id)) out.push_back({Problem::CellSurface{id, ref->id}});
    } else if (std::optional<int64_t> c = cell::term_cell(card, t)) {
      check_cell_ref(*c);
    }
  });
  auto check_material = [&](int64_t m) {
    if (m != 0 && !model.index(IdKind::Material).contains(m))
      out.push_back({Problem::CellMaterial{id, m}});
  };
  if (layout.material) check_material(*layout.material);
  // Only the parameters name MAT, FILL or TRCL; the geometry before them is most of the card.
  if (may_name(card, "mat", layout.params))
    if (auto mat = view::Cell{&model, slot}.material_override(); mat && *mat) check_material(**mat);
  if (layout.like) check_cell_ref(*layout.like);
  // The array's runs, not its elements: a short lattice card can stand for millions of them,
  // and an interpolation is looked up by the universes defined within it.
  std::optional<FillNames> fill = fill_names(model, slot, layout.params);
  IdSet missing;
  if (fill)
    for (const UniverseRun& run : fill->runs) {
      if (run.step != 0 && run.count > 1) {
        for (const Stretch& s : magnitudes(run.first, run.step, run.count))
          known.ordered(IdKind::Universe).each_missing(s, [&](const Stretch& m) {
            out.push_back({Problem::CellUniverse{id, m.lo, through(m)}});
          });
        continue;
      }
      int64_t u = wrapping_abs(run.first);
      if (run.count > 0 && u != 0 && !known.universes.contains(u) && missing.insert(u).second)
        out.push_back({Problem::CellUniverse{id, u}});
    }
  for (int64_t t : cell_transforms(model, slot, fill, layout.params))
    if (!model.index(IdKind::Transform).contains(t)) out.push_back({Problem::CellTransform{id, t}});
}

void check_surface(const Model& model, const Known& known, uint32_t slot,
                   std::vector<Problem>& out) {
  const Card& card = *model.cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  int64_t id = layout.id.value_or(0);
  if (std::optional<int64_t> transform = surface::transform_of(layout))
    if (!model.index(IdKind::Transform).contains(*transform))
      out.push_back({Problem::SurfaceTransform{id, *transform}});
  if (std::optional<int64_t> other = surface::periodic_with(layout))
    if (!known.surfaces.contains(*other)) out.push_back({Problem::SurfaceSurface{id, *other}});
}

bool defined(const Model& model, const Known& known, const IdSet& tallies, const UsedId& used) {
  switch (used.kind) {
    case IdKind::Cell:
      return known.cells.contains(used.id);
    case IdKind::Surface:
      return known.surfaces.contains(used.id);
    case IdKind::Universe:
      return known.universes.contains(used.id);
    case IdKind::Tally:
      return tallies.contains(used.id);
    default:
      return model.index(used.kind).contains(used.id);
  }
}

}  // namespace

std::vector<Problem> validate(const Model& model) {
  Context context = Context::build(model.cst());
  // The data cards are read in chunks like the checks; their used ids stay in their chunks'
  // lists, walked in order at the end.
  std::vector<DataPart> data = read_chunks<DataPart>(
      cards_of(model.cst(), CardKind::Data), [&](uint32_t slot, DataPart& part) {
        read_data_card(*model.cst().get(slot), context, part);
      });
  std::vector<uint32_t> cells = cards_of(model.cst(), CardKind::Cell);
  size_t questions = cells.size();
  for (const DataPart& part : data)
    questions += part.used.size();
  // Cells define universes with their U values, a negative one included, wherever the deck
  // gives them.
  std::vector<int64_t> named = CellUniverses(model, cells).named();
  IdSet tallies = tallies_of(data);
  auto indexed = [&](IdKind kind) {
    return SortedIds([&, kind] { return ids_of(model.index(kind)); });
  };
  Known known{IdTable(model.index(IdKind::Surface), questions),
              IdTable(model.index(IdKind::Cell), questions),
              IdSet(named.begin(), named.end()),
              {indexed(IdKind::Cell), indexed(IdKind::Surface), indexed(IdKind::Material),
               indexed(IdKind::Transform), SortedIds([&] {
                 std::vector<int64_t> out;
                 for (int64_t u : named)
                   out.push_back(wrapping_abs(u));
                 return out;
               }),
               SortedIds([&] { return std::vector<int64_t>(tallies.begin(), tallies.end()); })}};
  std::vector<Problem> out = check_each(cells, [&](uint32_t slot, std::vector<Problem>& problems) {
    check_cell(model, known, slot, problems);
  });
  std::vector<Problem> surfaces = check_each(cards_of(model.cst(), CardKind::Surface),
                                             [&](uint32_t slot, std::vector<Problem>& problems) {
                                               check_surface(model, known, slot, problems);
                                             });
  out.insert(out.end(), std::make_move_iterator(surfaces.begin()),
             std::make_move_iterator(surfaces.end()));
  for (const DataPart& part : data) {
    for (const UsedId& used : part.used)
      if (!defined(model, known, tallies, used))
        out.push_back({Problem::DataCard{std::string(used.card), used.kind, used.id}});
    for (const UsedStretch& used : part.stretches)
      known.ordered(used.kind).each_missing(used.ids, [&](const Stretch& m) {
        out.push_back({Problem::DataCard{std::string(used.card), used.kind, m.lo, through(m)}});
      });
  }
  std::stable_sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  join_stretches(out);
  return out;
}

}  // namespace quarvel::ops
