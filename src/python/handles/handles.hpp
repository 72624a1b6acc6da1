#pragma once

// The five card-handle classes as the rest of the Python layer sees them: which cards each one
// takes, and how a handle is made for a slot that a lookup or an add chose.

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/material_mut.hpp"
#include "edit/surface_mut.hpp"
#include "edit/transform_mut.hpp"
#include "python/py/object.hpp"
#include "python/shared.hpp"

namespace quarvel::handles {

// What a handle's repr shows of its card: its id, or (DataCard) its name word.
enum class Shows { Id, Name };

// `Name` in ASCII lower case.
template <py::Name Name>
consteval auto lower_case() {
  py::Name out = Name;
  for (char& c : out.text)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return out;
}

// One tag per class: its Python name, the edit handle and the view of its cards, the card kind
// its check takes. Its file defines what else the card must be (`accepts`) and its class
// object. The classes that show an id read it and tell whether the card is well formed, and
// their messages call them by `word`; DataCard shows its name instead.
template <py::Name Name, class MutT, class ViewT, CardKind Kind, Shows Shown = Shows::Id>
struct Tag {
  static constexpr py::Name name = Name;
  static constexpr py::Name word = lower_case<Name>();
  using Mut = MutT;
  using View = ViewT;
  static constexpr CardKind kind = Kind;
  static bool accepts(const Model& m, uint32_t slot, const Card& card);
  static std::optional<int64_t> id(const Model& m, uint32_t slot)
    requires(Shown == Shows::Id);
  static bool well_formed(const Model& m, uint32_t slot)
    requires(Shown == Shows::Id);
  // The name word as written, none for a card without a head.
  static std::optional<std::string> shown_name(const Model& m, uint32_t slot)
    requires(Shown == Shows::Name);
  static py::Class<CardHandle>& python_class();
};

using CellCard = Tag<"Cell", edit::CellMut, view::Cell, CardKind::Cell>;
using SurfaceCard = Tag<"Surface", edit::SurfaceMut, view::Surface, CardKind::Surface>;
using MaterialCard = Tag<"Material", edit::MaterialMut, view::Material, CardKind::Data>;
using TransformCard = Tag<"Transform", edit::TransformMut, view::Transform, CardKind::Data>;
using DataCardCard =
    Tag<"DataCard", edit::DataCardMut, view::DataCard, CardKind::Data, Shows::Name>;

// Each class's file defines its members; they are declared here, as a specialization must be
// before any use that would instantiate the member, in every file that uses it.
#define QUARVEL_TAG_MEMBERS(K)                                      \
  template <>                                                       \
  bool K::accepts(const Model& m, uint32_t slot, const Card& card); \
  template <>                                                       \
  py::Class<CardHandle>& K::python_class();
#define QUARVEL_ID_TAG_MEMBERS(K)                              \
  QUARVEL_TAG_MEMBERS(K)                                       \
  template <>                                                  \
  std::optional<int64_t> K::id(const Model& m, uint32_t slot); \
  template <>                                                  \
  bool K::well_formed(const Model& m, uint32_t slot);
QUARVEL_ID_TAG_MEMBERS(CellCard)
QUARVEL_ID_TAG_MEMBERS(SurfaceCard)
QUARVEL_ID_TAG_MEMBERS(MaterialCard)
QUARVEL_ID_TAG_MEMBERS(TransformCard)
QUARVEL_TAG_MEMBERS(DataCardCard)
template <>
std::optional<std::string> DataCardCard::shown_name(const Model& m, uint32_t slot);
#undef QUARVEL_ID_TAG_MEMBERS
#undef QUARVEL_TAG_MEMBERS

// The card in `slot` when the class K takes it: present, of K's kind and accepted; the handle
// check.
template <class K>
const Card* accepted(const Model& m, uint32_t slot) {
  const Card* card = m.cst().get(slot);
  return card != nullptr && card->kind() == K::kind && K::accepts(m, slot, *card) ? card : nullptr;
}

// A handle of class K to make, once the model is released.
template <class K>
struct Handle {
  ModelRef model;
  uint32_t slot;
};

}  // namespace quarvel::handles

namespace quarvel::py {

template <class K>
struct To<handles::Handle<K>> {
  static Ref convert(handles::Handle<K> handle) {
    return K::python_class().wrap(CardHandle{std::move(handle.model), handle.slot});
  }
};

}  // namespace quarvel::py
