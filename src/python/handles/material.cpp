// The live handle onto an `Mn` material card.

#include "core/view.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

HandleClass<MaterialCard> material_class("A live handle onto an `Mn` material card.");

}  // namespace

bool MaterialCard::accepts(const Model& m, uint32_t slot, const Card&) {
  return m.material_at(slot).has_value();
}

std::optional<int64_t> MaterialCard::id(const Model& m, uint32_t slot) {
  return view::Material{&m, slot}.id();
}

bool MaterialCard::well_formed(const Model& m, uint32_t slot) {
  return view::Material{&m, slot}.well_formed();
}

py::Class<CardHandle>& MaterialCard::python_class() {
  return material_class.get();
}

}  // namespace quarvel::handles
