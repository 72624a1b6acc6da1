// The live handle onto a cell card: its material and density, its common parameters, any
// parameter by its key, and (cell_geometry.cpp) its geometry.

#include "python/handles/cell.hpp"

#include "edit/params.hpp"
#include "python/convert.hpp"
#include "python/expr.hpp"
#include "python/fill.hpp"
#include "python/small_values.hpp"
#include "python/transform_spec.hpp"

namespace quarvel::handles {
namespace {

// Read from the card's parsed layout, not from view_of, so there is no ReadError path; the result
// is whatever optional the layout holds.
std::optional<int64_t> material(CellRead c) {
  return cell::layout(c.card).material;
}

std::expected<void, EditError> set_material(CellWrite c, int64_t id) {
  return mut_of(c).set_material(id);
}

std::optional<double> density(CellRead c) {
  return cell::layout(c.card).density;
}

std::expected<void, EditError> set_density(CellWrite c, double value) {
  return mut_of(c).set_density(value);
}

// A LIKE n BUT card has no material, so it is not void.
bool is_void(CellRead c) {
  // An empty optional never equals 0. So material 0 gives true, and a LIKE card, whose layout has
  // no material, gives false.
  return cell::layout(c.card).material == 0;
}

std::optional<int64_t> like(CellRead c) {
  return cell::layout(c.card).like;
}

// Unlike the layout reads above, the view reads from here on can fail and return a ReadError.
std::expected<std::optional<int64_t>, ReadError> universe(CellRead c) {
  return view_of(c).universe();
}

std::expected<void, EditError> set_universe(CellWrite c, std::optional<int64_t> value) {
  return mut_of(c).set_universe(value);
}

std::expected<std::optional<uint8_t>, ReadError> lattice(CellRead c) {
  return view_of(c).lattice();
}

std::expected<void, EditError> set_lattice(CellWrite c, std::optional<uint8_t> value) {
  return mut_of(c).set_lattice(value);
}

std::expected<std::optional<int64_t>, ReadError> material_override(CellRead c) {
  return view_of(c).material_override();
}

std::expected<std::optional<double>, ReadError> density_override(CellRead c) {
  return view_of(c).density_override();
}

std::expected<std::optional<double>, ReadError> importance(CellRead c, std::string particle) {
  return view_of(c).importance(particle);
}

std::expected<void, EditError> set_importance(CellWrite c, std::string particle,
                                              std::optional<double> value) {
  return mut_of(c).set_importance(particle, value);
}

std::expected<std::optional<Fill>, ReadError> fill(CellRead c) {
  return view_of(c).fill();
}

// None becomes an empty Fill, which is passed on to set_fill. Otherwise `**value` unwraps the
// optional and then the instance, copying the native Fill before the edit.
std::expected<void, EditError> set_fill(CellWrite c, std::optional<FillArg> value) {
  std::optional<Fill> fill;
  if (value) fill = **value;
  return mut_of(c).set_fill(fill);
}

std::expected<std::optional<TransformSpec>, ReadError> trcl(CellRead c) {
  return view_of(c).trcl();
}

// Works the same as set_fill: None passes an empty spec, and anything else copies the
// TransformSpec held by the argument.
std::expected<void, EditError> set_trcl(CellWrite c, std::optional<TransformSpecArg> value) {
  std::optional<TransformSpec> spec;
  if (value) spec = **value;
  return mut_of(c).set_trcl(spec);
}

// Reads the parameter span recorded in the layout, so parameters come back in card order.
std::vector<CellParam> params(CellRead c) {
  return cell::params(c.card, cell::layout(c.card).params);
}

std::optional<CellParam> param(CellRead c, std::string key) {
  return view_of(c).param(key);
}

// The value becomes card text before the model is borrowed; its TypeError keeps its own
// message, unnamed, as for every card-text value.
std::expected<void, EditError> set_param(CardHandle& handle, std::string key, PyObject* value) {
  // Takes the raw handle, not a CellWrite, so the conversion runs first. Receive checks the handle
  // before the lambda runs, so a removed cell raises ValueError even when the value could not be
  // converted.
  std::expected<std::string, EditError> text = value_text(value);
  return py::Receive<CellWrite>::with(handle, [&](CellWrite c) -> std::expected<void, EditError> {
    if (!text) return std::unexpected(text.error());
    // Edits through the model and slot directly, not through mut_of, so the edit cache carried by
    // CellWrite is not used here.
    return edit::set_cell_param(c.model, c.slot, key, *text);
  });
}

std::expected<void, EditError> add_param(CellWrite c, std::string text) {
  return edit::add_cell_param(c.model, c.slot, text);
}

// The bool comes back as the edit's answer, and the Python caller receives it unchanged.
std::expected<bool, EditError> remove_param(CellWrite c, std::string key) {
  return edit::remove_cell_param(c.model, c.slot, key);
}

// Doc string shown only on set_geometry_term; insert_geometry_term gets none.
constexpr const char* set_geometry_term_doc =
    "`position` accepts a negative index the way `list[-1]` does — resolved\n"
    "against the current term count before the edit. `insert_geometry_term`\n"
    "deliberately does not: \"insert before\" vs. \"insert after\" the resolved\n"
    "term is ambiguous for a negative index in a way replacement is not.";

// The shared frame adds set_id before these methods and append_comment and remove after them. It
// puts id first among the properties, and well_formed, diagnostics, line and text last.
HandleClass<CellCard> cell_class(
    "A live handle onto a cell card. Reads reflect current model state; a handle to\n"
    "a removed cell raises `ValueError` on use.",
    {
        py::method<&importance, "Cell.importance", "particle">(),
        py::method<&set_importance, "Cell.set_importance", "particle, value">(),
        py::method<&param, "Cell.param", "key">(),
        py::method<&set_param, "Cell.set_param", "key, value">(),
        py::method<&add_param, "Cell.add_param", "text">(),
        py::method<&remove_param, "Cell.remove_param", "key">(),
        py::method<&cell_geometry::set_geometry_term, "Cell.set_geometry_term", "position, text">(
            set_geometry_term_doc),
        py::method<&cell_geometry::insert_geometry_term, "Cell.insert_geometry_term",
                   "position, text">(),
    },
    {
        py::property<&material, &set_material>("material"),
        py::property<&density, &set_density>("density"),
        py::property<&is_void>("is_void"),
        py::property<&like>("like"),
        py::property<&universe, &set_universe>("universe"),
        py::property<&lattice, &set_lattice>("lattice"),
        py::property<&material_override>("material_override"),
        py::property<&density_override>("density_override"),
        py::property<&fill, &set_fill>("fill"),
        py::property<&trcl, &set_trcl>("trcl"),
        py::property<&cell_geometry::signed_surfaces>("signed_surfaces"),
        py::property<&cell_geometry::surface_ids>("surface_ids"),
        py::property<&cell_geometry::cell_refs>("cell_refs"),
        py::property<&params>("params"),
        py::property<&cell_geometry::geometry>("geometry"),
        py::property<&cell_geometry::geometry_expr>("geometry_expr"),
        py::property<&cell_geometry::geometry_text, &cell_geometry::set_geometry_text>(
            "geometry_text"),
    });

}  // namespace

// accepted() has already required CardKind::Cell before this is asked, so the only extra rule is
// that the card is not a read card.
template <>
bool CellCard::accepts(const Model&, uint32_t, const Card& card) {
  return !model::is_read_card(card);
}

template <>
std::optional<int64_t> CellCard::id(const Model& m, uint32_t slot) {
  // Reached only after the handle check, or in repr only when the handle is live, so the slot
  // holds a card and the dereference has a target.
  return cell::id(*m.cst().get(slot));
}

template <>
bool CellCard::well_formed(const Model& m, uint32_t slot) {
  return view::Cell{&m, slot}.well_formed();
}

// The class object that To<Handle<CellCard>> wraps new handles with, and that compare uses to
// recognise another Cell.
template <>
py::Class<CardHandle>& CellCard::python_class() {
  return cell_class.get();
}

}  // namespace quarvel::handles
