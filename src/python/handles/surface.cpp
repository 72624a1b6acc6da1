// The live handle onto a surface card.

#include "core/readers/surface.hpp"
#include "core/model/view.hpp"
#include "edit/surface_mut.hpp"
#include "python/handles/frame.hpp"

namespace quarvel::handles {
namespace {

using SurfaceRead = Read<SurfaceCard>;
using SurfaceWrite = Write<SurfaceCard>;

// An absent mnemonic becomes None; a present one is copied out of the card's text into an owned
// string.
std::optional<std::string> mnemonic(SurfaceRead s) {
  std::optional<std::string_view> written = view_of(s).mnemonic();
  if (!written) return std::nullopt;
  return std::string(*written);
}

// Coefficients are read from the token where the layout says they start, and a failed read comes
// back as a ReadError rather than a list.
std::expected<std::vector<double>, ReadError> coeffs(SurfaceRead s) {
  return surface::coeffs(s.card, surface::layout(s.card).coeff_start);
}

// Replacing the whole list goes through the model-level edit by slot, while the other setters use
// the card's mutator.
std::expected<void, EditError> set_coeffs(SurfaceWrite s, std::vector<double> values) {
  return edit::set_surface_coeffs(s.model, s.slot, values);
}

std::expected<void, EditError> set_coeff(SurfaceWrite s, uint64_t index, double value) {
  return mut_of(s).set_coeff(index, value);
}

// None when the layout found no transform number on the card.
std::optional<int64_t> transform(SurfaceRead s) {
  return surface::layout(s.card).transform;
}

std::expected<void, EditError> set_transform(SurfaceWrite s, std::optional<int64_t> value) {
  return mut_of(s).set_transform(value);
}

bool reflective(SurfaceRead s) {
  return surface::layout(s.card).reflective;
}

std::expected<void, EditError> set_reflective(SurfaceWrite s, bool on) {
  return mut_of(s).set_reflective(on);
}

bool white(SurfaceRead s) {
  return surface::layout(s.card).white;
}

std::expected<void, EditError> set_white(SurfaceWrite s, bool on) {
  return mut_of(s).set_white(on);
}

// The Python class has one method, set_coeff, and five properties; mnemonic is read-only and the
// other four have setters.
HandleClass<SurfaceCard> surface_class(
    "A live handle onto a surface card.",
    {
        py::method<&set_coeff, "Surface.set_coeff", "index, value">(),
    },
    {
        py::property<&mnemonic>("mnemonic"),
        py::property<&coeffs, &set_coeffs, "values">("coeffs"),
        py::property<&transform, &set_transform>("transform"),
        py::property<&reflective, &set_reflective>("reflective"),
        py::property<&white, &set_white>("white"),
    });

}  // namespace

// Only the card itself decides: anything but a READ card is accepted, whatever the model or slot.
template <>
bool SurfaceCard::accepts(const Model&, uint32_t, const Card& card) {
  return !model::is_read_card(card);
}

template <>
std::optional<int64_t> SurfaceCard::id(const Model& m, uint32_t slot) {
  // The slot is dereferenced unchecked, so it must still hold a card.
  return surface::layout(*m.cst().get(slot)).id;
}

// A sound layout whose coefficients read and come in a count the mnemonic takes.
template <>
bool SurfaceCard::well_formed(const Model& m, uint32_t slot) {
  const Card& card = *m.cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  return layout.well_formed && !surface::coeff_problem(card, layout);
}

template <>
py::Class<CardHandle>& SurfaceCard::python_class() {
  // Hands out the class object built once at namespace scope.
  return surface_class.get();
}

}  // namespace quarvel::handles
