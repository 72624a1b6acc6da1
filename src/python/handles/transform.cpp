// The live handle onto a `TRn` / `*TRn` transform card.

#include "core/model/view.hpp"
#include "core/readers/values.hpp"
#include "edit/transform_mut.hpp"
#include "python/affine.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

using TransformRead = Read<TransformCard>;
using TransformWrite = Write<TransformCard>;

// The handle check has read the head once already; a live card always has one.
DataHead head_of(TransformRead t) {
  std::optional<DataHead> head = data::head(t.card);
  if (!head) throw std::logic_error("a live transform card has a head");
  return *std::move(head);
}

bool degrees(TransformRead t) {
  return head_of(t).starred;
}

// The values as written, shortcuts expanded and a jumped position as None; no defaults.
std::expected<Expanded, ReadError> values(TransformRead t) {
  return Values{&t.card, head_of(t).body_start, t.card.tokens().size()}.expand();
}

std::expected<void, EditError> set_values(TransformWrite t, std::vector<double> values) {
  return mut_of(t).set_values(values);
}

std::expected<Affine, ReadError> affine(TransformRead t) {
  return view_of(t).affine();
}

HandleClass<TransformCard> transform_class(
    "A live handle onto a `TRn` / `*TRn` transform card.", {},
    {
        py::property<&degrees>("degrees"),
        py::property<&values, &set_values, "values">("values"),
        py::property<&affine>("affine"),
    });

}  // namespace

template <>
bool TransformCard::accepts(const Model& m, uint32_t slot, const Card&) {
  return m.transform_at(slot).has_value();
}

template <>
std::optional<int64_t> TransformCard::id(const Model& m, uint32_t slot) {
  return view::Transform{&m, slot}.id();
}

template <>
bool TransformCard::well_formed(const Model& m, uint32_t slot) {
  return view::Transform{&m, slot}.well_formed();
}

template <>
py::Class<CardHandle>& TransformCard::python_class() {
  return transform_class.get();
}

}  // namespace quarvel::handles
