// The live handle onto a `TRn` / `*TRn` transform card.

#include "core/view.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

HandleClass<TransformCard> transform_class("A live handle onto a `TRn` / `*TRn` transform card.");

}  // namespace

bool TransformCard::accepts(const Model& m, uint32_t slot, const Card&) {
  return m.transform_at(slot).has_value();
}

std::optional<int64_t> TransformCard::id(const Model& m, uint32_t slot) {
  return view::Transform{&m, slot}.id();
}

bool TransformCard::well_formed(const Model& m, uint32_t slot) {
  return view::Transform{&m, slot}.well_formed();
}

py::Class<CardHandle>& TransformCard::python_class() {
  return transform_class.get();
}

}  // namespace quarvel::handles
