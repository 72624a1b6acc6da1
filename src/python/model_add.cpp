// Model.add_cell and its sisters: one card added as text, at the end of its block or right
// after a card the caller names, and a live handle onto it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/refs/refs.hpp"
#include "edit/cards.hpp"
#include "edit/material_mut.hpp"
#include "edit/transform_mut.hpp"
#include "edit/vectors.hpp"
#include "python/convert.hpp"
#include "python/handles/frame.hpp"
#include "python/handles/handles.hpp"
#include "python/model_members.hpp"
#include "python/py/adapt.hpp"
#include "python/shared.hpp"
#include "python/warned.hpp"

namespace quarvel {
namespace {

using handles::CellCard;
using handles::DataCardCard;
using handles::Handle;
using handles::MaterialCard;
using handles::SurfaceCard;
using handles::TransformCard;

// What an add method receives: the model, borrowed exclusively, its edit cache and the
// reference each new handle keeps.
struct AddTarget {
  const ModelRef& ref;
  Model& model;
  edit::EditCache& cache;
};

}  // namespace
}  // namespace quarvel

template <>
struct quarvel::py::Receive<quarvel::AddTarget> {
  using Value = ModelRef;
  template <class Call>
  static decltype(auto) with(ModelRef& model, Call&& call) {
    auto borrowed = model->write();
    return call(AddTarget{model, *borrowed, borrowed.cache()});
  }
};

namespace quarvel {
namespace {

// The per-cell (cell) or per-surface (surface) cards by name as written, a vertical table by
// its header alone.
std::vector<std::string> entry_cards(const Model& m, edit::EditCache& cache, CardKind kind) {
  std::vector<std::string> names;
  for (const vectors::Target& target :
       edit::vector_cards(m, kind == CardKind::Surface ? 1 : 0, &cache)) {
    const auto* row = std::get_if<vectors::Target::Vertical>(&target.form);
    if (row != nullptr && !row->header) continue;
    uint32_t slot =
        row != nullptr ? row->slot : std::get<vectors::Target::Horizontal>(target.form).slot;
    names.emplace_back(refs::card_name(*m.cst().get(slot)));
  }
  return names;
}

// The warning owed for the data cards that hold one entry per cell (or per surface) by position,
// which a new cell or surface has none in.
std::optional<std::string> unfilled(const Model& m, edit::EditCache& cache, CardKind kind,
                                    std::string_view word) {
  std::vector<std::string> names = entry_cards(m, cache, kind);
  if (names.empty()) return std::nullopt;
  std::string w(word);
  return "the new " + w + " has no entry in " + listed(names) + ", which hold one per " + w +
         " by position; add its entries (the " + w + "s after it now read their neighbour's)";
}

// The warnings an added card owes, in the order they go out.
std::vector<std::string> added_warnings(std::initializer_list<std::optional<std::string>> owed) {
  std::vector<std::string> out;
  for (const std::optional<std::string>& warning : owed)
    if (warning) out.push_back(*warning);
  return out;
}

uint32_t placed(std::expected<uint32_t, EditError> slot) {
  if (!slot) throw edit_err(std::move(slot.error()));
  return *slot;
}

// How a card of the class K is placed: right after the card in slot `after`, else at the end of
// its block. A material or a transform is refused unless it reads as one.
template <class K>
std::expected<uint32_t, EditError> place(Model& m, std::string_view text,
                                         std::optional<uint32_t> after) {
  if (after) return edit::insert_card_after(m, *after, K::kind, text);
  return edit::add_card(m, K::kind, text);
}

template <class Mut>
std::expected<uint32_t, EditError> slot_of(std::expected<Mut, EditError> added) {
  if (!added) return std::unexpected(std::move(added.error()));
  return added->slot;
}

template <>
std::expected<uint32_t, EditError> place<MaterialCard>(Model& m, std::string_view text,
                                                       std::optional<uint32_t> after) {
  return slot_of(edit::add_material(m, text, after));
}

template <>
std::expected<uint32_t, EditError> place<TransformCard>(Model& m, std::string_view text,
                                                        std::optional<uint32_t> after) {
  return slot_of(edit::add_transform(m, text, after));
}

// A card of the class K, after the card of that class whose id is `after`, else at the end of
// its block. A cell or a surface comes with a warning naming the cards it has no entry in.
template <class K, IdKind Kind>
Warned<Handle<K>> add(AddTarget t, Utf8 text, std::optional<int64_t> after) {
  std::optional<uint32_t> anchor;
  if (after) {
    const IdMap& index = t.model.index(Kind);
    auto found = index.find(*after);
    if (found == index.end() || t.model.cst().get(found->second) == nullptr) {
      throw py::Raise{PyExc_ValueError, "no " + std::string(K::word.view()) + " " +
                                            std::to_string(*after) + " to add after"};
    }
    anchor = found->second;
  }
  uint32_t slot = placed(place<K>(t.model, text.text, anchor));
  std::optional<std::string> missing;
  if constexpr (K::kind != CardKind::Data)
    missing = unfilled(t.model, t.cache, K::kind, K::word.view());
  return {{t.ref, slot}, added_warnings({missing, reused_id(t.model, slot, true)})};
}

// The slot of the data card that the handle `after` is on: a DataCard, Material or Transform
// of this model whose slot still holds a data card, whatever it reads as now.
uint32_t data_card_after(ModelRef& self, PyObject* after) {
  if (!DataCardCard::python_class().holds(after) && !MaterialCard::python_class().holds(after) &&
      !TransformCard::python_class().holds(after)) {
    throw py::Raise{PyExc_TypeError,
                    "after= takes a DataCard, Material or Transform of this model"};
  }
  const CardHandle& anchor = py::value<CardHandle>(after);
  if (anchor.model != self) throw py::Raise{PyExc_ValueError, "after= is a card of another model"};
  auto m = self->read();
  const Card* card = m->cst().get(anchor.slot);
  if (card == nullptr || card->kind() != CardKind::Data) throw handles::removed();
  return anchor.slot;
}

Warned<Handle<DataCardCard>> add_data_card(ModelRef& self, Utf8 text,
                                           std::optional<PyObject*> after) {
  std::optional<uint32_t> anchor;
  if (after) anchor = data_card_after(self, *after);
  auto m = self->write();
  uint32_t slot = placed(place<DataCardCard>(*m, text.text, anchor));
  return {{self, slot}, added_warnings({reused_id(*m, slot, true)})};
}

}  // namespace
}  // namespace quarvel

namespace quarvel {

std::span<const PyMethodDef> add_methods() {
  static const PyMethodDef methods[] = {
      py::method<&add<CellCard, IdKind::Cell>, "Model.add_cell", "text, after=None">(),
      py::method<&add<SurfaceCard, IdKind::Surface>, "Model.add_surface", "text, after=None">(),
      py::method<&add<MaterialCard, IdKind::Material>, "Model.add_material", "text, after=None">(),
      py::method<&add<TransformCard, IdKind::Transform>, "Model.add_transform",
                 "text, after=None">(),
      py::method<&add_data_card, "Model.add_data_card", "text, after=None">(),
  };
  return methods;
}

}  // namespace quarvel
