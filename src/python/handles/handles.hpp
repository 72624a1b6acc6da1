#pragma once

// The five card-handle classes as the rest of the Python layer sees them: which cards each one
// takes, and how a handle is made for a slot that a lookup or an add chose.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// One tag per class: its Python name, the word its messages use, the card kind its check takes
// and what else the card must be (`accepts`), and its class object. The classes with an id
// read it, tell whether the card is well formed; DataCard shows its name instead. Each names
// the view that reads its cards and the edit handle that rewrites them.
struct CellCard {
  static constexpr py::Name name{"Cell"};
  using Mut = edit::CellMut;
  using View = view::Cell;
  static constexpr std::string_view word = "cell";
  static constexpr CardKind kind = CardKind::Cell;
  static bool accepts(const Model& m, uint32_t slot, const Card& card);
  static std::optional<int64_t> id(const Model& m, uint32_t slot);
  static bool well_formed(const Model& m, uint32_t slot);
  static py::Class<CardHandle>& python_class();
};

struct SurfaceCard {
  static constexpr py::Name name{"Surface"};
  using Mut = edit::SurfaceMut;
  using View = view::Surface;
  static constexpr std::string_view word = "surface";
  static constexpr CardKind kind = CardKind::Surface;
  static bool accepts(const Model& m, uint32_t slot, const Card& card);
  static std::optional<int64_t> id(const Model& m, uint32_t slot);
  static bool well_formed(const Model& m, uint32_t slot);
  static py::Class<CardHandle>& python_class();
};

struct MaterialCard {
  static constexpr py::Name name{"Material"};
  using Mut = edit::MaterialMut;
  using View = view::Material;
  static constexpr std::string_view word = "material";
  static constexpr CardKind kind = CardKind::Data;
  static bool accepts(const Model& m, uint32_t slot, const Card& card);
  static std::optional<int64_t> id(const Model& m, uint32_t slot);
  static bool well_formed(const Model& m, uint32_t slot);
  static py::Class<CardHandle>& python_class();
};

struct TransformCard {
  static constexpr py::Name name{"Transform"};
  using Mut = edit::TransformMut;
  using View = view::Transform;
  static constexpr std::string_view word = "transform";
  static constexpr CardKind kind = CardKind::Data;
  static bool accepts(const Model& m, uint32_t slot, const Card& card);
  static std::optional<int64_t> id(const Model& m, uint32_t slot);
  static bool well_formed(const Model& m, uint32_t slot);
  static py::Class<CardHandle>& python_class();
};

struct DataCardCard {
  static constexpr py::Name name{"DataCard"};
  using Mut = edit::DataCardMut;
  using View = view::DataCard;
  static constexpr CardKind kind = CardKind::Data;
  static bool accepts(const Model&, uint32_t, const Card&) { return true; }
  // The name word as written, none for a card without a head.
  static std::optional<std::string> shown_name(const Model& m, uint32_t slot);
  static py::Class<CardHandle>& python_class();
};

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
