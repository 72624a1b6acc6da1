#include "ops/extract.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/surface.hpp"
#include "edit/line_end.hpp"
#include "edit/params.hpp"
#include "ops/cell_data.hpp"
#include "ops/universes.hpp"

namespace quarvel::ops {

namespace {

// What the kept cells and surfaces name: surfaces, materials and transforms.
struct Used {
  IdSet surfaces;
  IdSet materials;
  IdSet transforms;
};

// The material of the layout, a MAT parameter, a TRCL number and the transforms of a fill
// are all needed by the kept cell.
void note_cell(const Model& model, uint32_t slot, const CellLayout& layout, Used& used) {
  view::Cell cell{&model, slot};
  for (int64_t s : cell.surface_ids())
    used.surfaces.insert(s);
  if (layout.material && *layout.material != 0) used.materials.insert(*layout.material);
  if (auto mat = cell.material_override(); mat && *mat && **mat != 0) used.materials.insert(**mat);
  for (int64_t t : cell_transforms(model, slot, fill_names(model, slot)))
    used.transforms.insert(t);
}

// The surfaces that the kept cells name, in document order, with those they are periodic with
// and theirs in turn; notes the transforms that the kept surfaces name. Each layout is read
// where it is used rather than kept for the whole deck: a vector of them costs more in fresh
// memory than reading them again, which only a deck with a periodic surface needs.
std::vector<uint32_t> keep_surfaces(const Cst& cst, Used& used) {
  boost::unordered_flat_map<int64_t, std::vector<int64_t>, FxHash> links;
  std::vector<uint32_t> kept;
  auto pass = [&](bool link) {
    kept.clear();
    for (uint32_t slot : cards_of(cst, CardKind::Surface)) {
      SurfaceLayout layout = surface::layout(*cst.get(slot));
      if (!layout.id) continue;
      if (std::optional<int64_t> other = surface::periodic_with(layout); link && other)
        links[*layout.id].push_back(*other);
      if (!used.surfaces.contains(*layout.id)) continue;
      kept.push_back(slot);
      if (std::optional<int64_t> transform = surface::transform_of(layout))
        used.transforms.insert(*transform);
    }
  };
  pass(true);
  if (links.empty()) return kept;
  std::vector<int64_t> work(used.surfaces.begin(), used.surfaces.end());
  while (!work.empty()) {
    auto found = links.find(work.back());
    work.pop_back();
    if (found == links.end()) continue;
    for (int64_t other : found->second)
      if (used.surfaces.insert(other).second) work.push_back(other);
  }
  pass(false);
  return kept;
}

// The text of a card of the new deck; one without a final line break (the last card of its
// deck) gets the source's line ending, so that it does not run into what follows.
void append_card(std::string& out, std::string_view text, std::string_view end) {
  out += text;
  if (!text.ends_with('\n')) out += end;
}

size_t card_bytes(std::string_view text, std::string_view end) {
  return text.size() + (text.ends_with('\n') ? 0 : end.size());
}

// The deck's cells, in document order, with the universes they stand in and the fills that
// data cards give them.
struct DeckCells {
  explicit DeckCells(const Model& model)
      : slots(cards_of(model.cst(), CardKind::Cell)),
        universes(model, slots),
        fills(given_fills(model, slots)) {}

  // The fill a data card gives the cell at `position`, if any.
  const Fill::Single* fill(size_t position) const {
    return fills.empty() || !fills[position] ? nullptr : &*fills[position];
  }

  std::vector<uint32_t> slots;
  CellUniverses universes;
  std::vector<std::optional<Fill::Single>> fills;
};

// The cells `work`, closed over the cells their LIKE n and #n name and over the cells of the
// universes they fill, by a FILL parameter or a FILL data card.
IdSet closed(const Model& model, const DeckCells& deck, std::vector<int64_t> work) {
  boost::unordered_flat_map<int64_t, std::vector<int64_t>, FxHash> members;
  boost::unordered_flat_map<int64_t, int64_t, FxHash> filled;
  for (size_t i = 0; i < deck.slots.size(); ++i) {
    std::optional<int64_t> id = cell::id(*model.cst().get(deck.slots[i]));
    if (!id) continue;
    if (std::optional<int64_t> u = deck.universes.of(i)) members[*u].push_back(*id);
    if (const Fill::Single* fill = deck.fill(i)) filled.emplace(*id, fill->universe);
  }
  IdSet cells;
  // A universe's cells are queued once: a lattice names the same few universes many times.
  IdSet queued;
  auto fill_with = [&](int64_t universe) {
    auto listed = members.find(wrapping_abs(universe));
    if (listed != members.end() && queued.insert(listed->first).second)
      work.insert(work.end(), listed->second.begin(), listed->second.end());
  };
  while (!work.empty()) {
    int64_t id = work.back();
    work.pop_back();
    if (!cells.insert(id).second) continue;
    if (auto found = filled.find(id); found != filled.end()) fill_with(found->second);
    auto found = model.index(IdKind::Cell).find(id);
    if (found == model.index(IdKind::Cell).end() || !model.cst().get(found->second)) continue;
    std::vector<int64_t> named = view::Cell{&model, found->second}.cell_refs();
    work.insert(work.end(), named.begin(), named.end());
    if (std::optional<FillNames> fill = fill_names(model, found->second))
      fill->for_each_universe(fill_with);
  }
  return cells;
}

// Writes on the cells of `out`, the new deck of the cells at `kept`, what the source's data
// cards gave them: their universes as U parameters, their fills as FILL parameters and their
// transforms and lattices as TRCL and LAT, since the new deck has no such data card. A cell
// whose parameters do not read refuses the edit and stays as the source wrote it.
void write_given(Model& out, const Model& model, const DeckCells& deck,
                 const std::vector<size_t>& kept, const std::vector<GivenParams>& given) {
  std::vector<uint32_t> now = cards_of(out.cst(), CardKind::Cell);
  if (now.size() != kept.size()) return;
  for (size_t k = 0; k < kept.size(); ++k) {
    const Card& source = *model.cst().get(deck.slots[kept[k]]);
    if (std::optional<int64_t> u = deck.universes.given(kept[k]); u && *u != 0)
      (void)edit::set_cell_param(out, now[k], "u", std::to_string(*u));
    if (k < given.size()) {
      if (given[k].trcl && !may_name(source, "trcl"))
        (void)edit::set_cell_param(out, now[k], given[k].trcl_starred ? "*trcl" : "trcl",
                                   std::to_string(*given[k].trcl));
      if (given[k].lat && !may_name(source, "lat"))
        (void)edit::set_cell_param(out, now[k], "lat", std::to_string(*given[k].lat));
    }
    const Fill::Single* fill = deck.fill(kept[k]);
    if (!fill || may_name(source, "fill")) continue;
    if (std::optional<std::string> text = Fill{*fill}.to_param())
      (void)edit::set_cell_keyword(out, now[k], "fill", *text);
  }
}

Model extract(const Model& model, const DeckCells& deck, const IdSet& cells) {
  const Cst& cst = model.cst();
  Used used;
  std::vector<size_t> kept_cells;
  std::vector<uint32_t> kept_data;
  for (size_t i = 0; i < deck.slots.size(); ++i) {
    CellLayout layout = cell::layout(*cst.get(deck.slots[i]));
    if (!layout.id || !cells.contains(*layout.id)) continue;
    kept_cells.push_back(i);
    note_cell(model, deck.slots[i], layout, used);
    if (const Fill::Single* fill = deck.fill(i); fill && fill->transform)
      if (const auto* n = std::get_if<TransformSpec::Number>(&fill->transform->form))
        used.transforms.insert(wrapping_abs(n->id));
  }
  std::vector<uint32_t> kept_surfaces = keep_surfaces(cst, used);
  std::vector<uint32_t> kept_cell_slots;
  for (size_t i : kept_cells)
    kept_cell_slots.push_back(deck.slots[i]);
  // `M0` holds the defaults of every material: it comes along with any material card. The
  // cards that describe a material by its number come along with its M card.
  bool any_material = std::any_of(used.materials.begin(), used.materials.end(), [&](int64_t m) {
    return model.index(IdKind::Material).contains(m);
  });
  // The TR and run cards are taken here and dropped below unless a kept card needs them, which
  // is known once every card was read: a TRCL card may follow the TR cards.
  CellData about(model, kept_cell_slots, kept_surfaces);
  for (const Card& card : cst.cards()) {
    if (card.kind() != CardKind::Data) continue;
    std::optional<DataHead> head = data::head(card);
    if (about.read(card, head, kept_data) || !head) continue;
    if (CellData::is_run_card(*head)) kept_data.push_back(card.slot());
    if (!head->number) continue;
    int64_t n = *head->number;
    bool material =
        head->name == "m" || head->name == "mt" || head->name == "mx" || head->name == "mpn";
    if ((material && (n == 0 ? head->name == "m" && any_material : used.materials.contains(n))) ||
        head->name == "tr")
      kept_data.push_back(card.slot());
  }
  about.finish(kept_data);
  for (size_t k = 0; k < about.given().size(); ++k)
    if (std::optional<int64_t> trcl = about.given()[k].trcl;
        trcl && !may_name(*cst.get(kept_cell_slots[k]), "trcl"))
      used.transforms.insert(wrapping_abs(*trcl));
  std::erase_if(kept_data, [&](uint32_t slot) {
    const Card& card = *cst.get(slot);
    std::optional<DataHead> head = data::head(card);
    if (head && head->name == "tr") return !used.transforms.contains(head->number.value_or(0));
    return head && CellData::is_run_card(*head) && !about.needs(card, *head);
  });

  std::string_view end = edit::line_end(cst);
  std::string fallback = "extracted" + std::string(end);
  std::string_view title_text = fallback;
  for (const Card& card : cst.cards())
    if (card.kind() == CardKind::Title) {
      title_text = card.text();
      break;
    }

  auto block_bytes = [&](const std::vector<uint32_t>& slots) {
    size_t n = 0;
    for (uint32_t slot : slots)
      n += card_bytes(cst.get(slot)->text(), end);
    return n;
  };
  size_t data_bytes = 0;
  for (uint32_t slot : kept_data)
    data_bytes += card_bytes(about.text(*cst.get(slot)), end);
  auto text = std::make_shared<std::string>();
  text->reserve(card_bytes(title_text, end) + block_bytes(kept_cell_slots) +
                block_bytes(kept_surfaces) + data_bytes + 2 * end.size());
  append_card(*text, title_text, end);
  for (uint32_t slot : kept_cell_slots)
    append_card(*text, cst.get(slot)->text(), end);
  *text += end;
  for (uint32_t slot : kept_surfaces)
    append_card(*text, cst.get(slot)->text(), end);
  *text += end;
  for (uint32_t slot : kept_data)
    append_card(*text, about.text(*cst.get(slot)), end);
  // The new model's cards borrow the text, which it keeps.
  std::string_view view = *text;
  Model out = Model::parse(view, std::move(text));
  write_given(out, model, deck, kept_cells, about.given());
  return out;
}

}  // namespace

std::vector<int64_t> universe_ids(const Model& model) {
  std::vector<uint32_t> slots = cards_of(model.cst(), CardKind::Cell);
  std::vector<int64_t> out = CellUniverses(model, slots).named();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Model extract_universe(const Model& model, int64_t u) {
  DeckCells deck(model);
  std::vector<int64_t> ids;
  for (size_t i = 0; i < deck.slots.size(); ++i) {
    std::optional<int64_t> id = cell::id(*model.cst().get(deck.slots[i]));
    if (id && deck.universes.of(i).value_or(0) == wrapping_abs(u)) ids.push_back(*id);
  }
  return extract(model, deck, closed(model, deck, std::move(ids)));
}

Model extract_cells(const Model& model, std::span<const int64_t> ids) {
  DeckCells deck(model);
  return extract(model, deck, closed(model, deck, {ids.begin(), ids.end()}));
}

Model extract(const Model& model, const IdSet& cells) {
  return extract(model, DeckCells(model), cells);
}

}  // namespace quarvel::ops
