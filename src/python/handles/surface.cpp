// The live handle onto a surface card.

#include "core/surface.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

HandleClass<SurfaceCard> surface_class("A live handle onto a surface card.");

}  // namespace

bool SurfaceCard::accepts(const Model&, uint32_t, const Card& card) {
  return !model::is_read_card(card);
}

std::optional<int64_t> SurfaceCard::id(const Model& m, uint32_t slot) {
  return surface::layout(*m.cst.get(slot)).id;
}

// A sound layout whose coefficients read and come in a count the mnemonic takes.
bool SurfaceCard::well_formed(const Model& m, uint32_t slot) {
  const Card& card = *m.cst.get(slot);
  SurfaceLayout layout = surface::layout(card);
  return layout.well_formed && !surface::coeff_problem(card, layout);
}

py::Class<CardHandle>& SurfaceCard::python_class() {
  return surface_class.get();
}

}  // namespace quarvel::handles
