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
#include "core/refs/context.hpp"
#include "edit/line_end.hpp"
#include "ops/universes.hpp"

namespace quarvel::ops {

namespace {

// The cell's U when it is given and reads, as a magnitude.
std::optional<int64_t> universe_of(const Model& model, uint32_t slot) {
  if (!may_name(*model.cst().get(slot), "u")) return std::nullopt;
  auto u = view::Cell{&model, slot}.universe();
  if (!u || !*u) return std::nullopt;
  return wrapping_abs(**u);
}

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

}  // namespace

std::vector<int64_t> universe_ids(const Model& model) {
  std::vector<int64_t> out;
  for (uint32_t slot : cards_of(model.cst(), CardKind::Cell))
    if (std::optional<int64_t> u = universe_of(model, slot)) out.push_back(*u);
  Context context = Context::build(model.cst());
  for (const Card& card : model.cst().cards()) {
    if (card.kind() != CardKind::Data) continue;
    for (const Ref& ref : refs::card_refs(card, context).refs) {
      if (ref.kind != IdKind::Universe || ref.role != Role::Definition) continue;
      if (std::optional<int64_t> id = ref_id(card, ref); id && *id != 0) out.push_back(*id);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Model extract_universe(const Model& model, int64_t u) {
  IdSet cells;
  std::vector<uint32_t> slots = cards_of(model.cst(), CardKind::Cell);
  CellUniverses universes(model, slots);
  for (size_t i = 0; i < slots.size(); ++i) {
    std::optional<int64_t> id = cell::id(*model.cst().get(slots[i]));
    if (id && universes.of(i).value_or(0) == wrapping_abs(u)) cells.insert(*id);
  }
  return extract(model, cells);
}

Model extract_cells(const Model& model, std::span<const int64_t> ids) {
  boost::unordered_flat_map<int64_t, std::vector<int64_t>, FxHash> members;
  std::vector<uint32_t> slots = cards_of(model.cst(), CardKind::Cell);
  CellUniverses universes(model, slots);
  for (size_t i = 0; i < slots.size(); ++i)
    if (std::optional<int64_t> u = universes.of(i))
      if (std::optional<int64_t> id = cell::id(*model.cst().get(slots[i])))
        members[*u].push_back(*id);
  std::vector<int64_t> work(ids.begin(), ids.end());
  IdSet cells;
  // A universe's cells are queued once: a lattice names the same few universes many times.
  IdSet queued;
  while (!work.empty()) {
    int64_t id = work.back();
    work.pop_back();
    if (!cells.insert(id).second) continue;
    auto found = model.index(IdKind::Cell).find(id);
    if (found == model.index(IdKind::Cell).end() || !model.cst().get(found->second)) continue;
    std::vector<int64_t> named = view::Cell{&model, found->second}.cell_refs();
    work.insert(work.end(), named.begin(), named.end());
    std::optional<FillNames> fill = fill_names(model, found->second);
    if (!fill) continue;
    fill->for_each_universe([&](int64_t universe) {
      auto listed = members.find(wrapping_abs(universe));
      if (listed != members.end() && queued.insert(listed->first).second)
        work.insert(work.end(), listed->second.begin(), listed->second.end());
    });
  }
  return extract(model, cells);
}

Model extract(const Model& model, const IdSet& cells) {
  const Cst& cst = model.cst();
  Used used;
  std::vector<uint32_t> kept_cells, kept_data;
  for (uint32_t slot : cards_of(cst, CardKind::Cell)) {
    CellLayout layout = cell::layout(*cst.get(slot));
    if (!layout.id || !cells.contains(*layout.id)) continue;
    kept_cells.push_back(slot);
    note_cell(model, slot, layout, used);
  }
  std::vector<uint32_t> kept_surfaces = keep_surfaces(cst, used);
  // `M0` holds the defaults of every material: it comes along with any material card.
  bool any_material = std::any_of(used.materials.begin(), used.materials.end(), [&](int64_t m) {
    return model.index(IdKind::Material).contains(m);
  });
  for (const Card& card : cst.cards()) {
    if (card.kind() != CardKind::Data) continue;
    std::optional<DataHead> head = data::head(card);
    if (!head || !head->number) continue;
    int64_t n = *head->number;
    if ((head->name == "m" && (n == 0 ? any_material : used.materials.contains(n))) ||
        (head->name == "tr" && used.transforms.contains(n)))
      kept_data.push_back(card.slot());
  }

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
  auto text = std::make_shared<std::string>();
  text->reserve(card_bytes(title_text, end) + block_bytes(kept_cells) + block_bytes(kept_surfaces) +
                block_bytes(kept_data) + 2 * end.size());
  append_card(*text, title_text, end);
  for (uint32_t slot : kept_cells)
    append_card(*text, cst.get(slot)->text(), end);
  *text += end;
  for (uint32_t slot : kept_surfaces)
    append_card(*text, cst.get(slot)->text(), end);
  *text += end;
  for (uint32_t slot : kept_data)
    append_card(*text, cst.get(slot)->text(), end);
  // The new model's cards borrow the text, which it keeps.
  std::string_view view = *text;
  return Model::parse(view, std::move(text));
}

}  // namespace quarvel::ops
