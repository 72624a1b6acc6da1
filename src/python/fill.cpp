/*
 * Exposes the native Fill value to Python as quarvel.Fill. A Fill is either a single universe with
 * an optional transform or a lattice array. The constructor builds the single form and the static
 * Fill.array builds the array form. Every getter picks the form with std::get_if through single or
 * lattice and returns None for the other form. spec_of copies TransformSpec objects into native
 * values on the way in. To<Fill> wraps a native Fill in a new object.
 */
#include "python/fill.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "python/convert.hpp"
#include "python/py/adapt.hpp"
#include "python/transform_spec.hpp"

namespace quarvel {
namespace {

// Copies the transform out of its Python object.
std::optional<TransformSpec> spec_of(const std::optional<TransformSpecArg>& arg) {
  if (!arg) return std::nullopt;
  // The first * opens the optional and the second reads the native TransformSpec held by the
  // Python object, which is copied out.
  return **arg;
}

// Called as Fill(universe, transform=None); no check is made on the universe number.
Fill construct(int64_t universe, std::optional<TransformSpecArg> transform) {
  return {Fill::Single{universe, spec_of(transform)}};
}

using RangeArg = std::tuple<int32_t, int32_t>;
using EntryArg = std::tuple<int64_t, std::optional<TransformSpecArg>>;

// Neither the entry count nor the order of the bounds is checked: the array holds what it
// was given.
Fill array(std::array<RangeArg, 3> ranges, std::vector<EntryArg> entries) {
  Fill::Array a;
  for (size_t i = 0; i < 3; ++i)
    a.ranges[i] = {std::get<0>(ranges[i]), std::get<1>(ranges[i])};
  a.entries.reserve(entries.size());
  for (const EntryArg& e : entries)
    a.entries.push_back({std::get<0>(e), spec_of(std::get<1>(e))});
  return {std::move(a)};
}

const Fill::Single* single(const Fill& f) {
  return std::get_if<Fill::Single>(&f.form);
}
const Fill::Array* lattice(const Fill& f) {
  return std::get_if<Fill::Array>(&f.form);
}

bool is_array(const Fill& f) {
  return lattice(f) != nullptr;
}

std::optional<int64_t> universe(const Fill& f) {
  if (const Fill::Single* s = single(f)) return s->universe;
  return std::nullopt;
}

std::optional<TransformSpec> transform(const Fill& f) {
  if (const Fill::Single* s = single(f)) return s->transform;
  return std::nullopt;
}

// Each range comes back as a [lo, hi] pair in stored order; a single fill gives None.
std::optional<std::array<std::array<int32_t, 2>, 3>> ranges(const Fill& f) {
  const Fill::Array* a = lattice(f);
  if (a == nullptr) return std::nullopt;
  std::array<std::array<int32_t, 2>, 3> out;
  for (size_t i = 0; i < 3; ++i)
    out[i] = {a->ranges[i].lo, a->ranges[i].hi};
  return out;
}

using Entry = std::tuple<int64_t, std::optional<TransformSpec>>;

// The entries come out as (universe, transform or None) tuples in stored order, each transform
// copied.
std::optional<std::vector<Entry>> entries(const Fill& f) {
  const Fill::Array* a = lattice(f);
  if (a == nullptr) return std::nullopt;
  std::vector<Entry> out;
  out.reserve(a->entries.size());
  for (const FillEntry& e : a->entries)
    out.emplace_back(e.universe, e.transform);
  return out;
}

std::vector<int64_t> universes(const Fill& f) {
  if (const Fill::Single* s = single(f)) return {s->universe};
  std::vector<int64_t> out;
  // Reached only when the fill is not single, so the array form is taken as given without a null
  // check.
  for (const FillEntry& e : lattice(f)->entries)
    out.push_back(e.universe);
  return out;
}

std::string repr(const Fill& f) {
  if (const Fill::Single* s = single(f)) {
    // A single fill of universe 5 with no transform gives "Fill(5)"; with a transform its repr
    // follows after ", ".
    std::string out = "Fill(" + std::to_string(s->universe);
    if (s->transform) out += ", " + transform_spec_repr(*s->transform);
    return out + ")";
  }
  const Fill::Array& a = *lattice(f);
  std::string out = "Fill.array([";
  for (size_t i = 0; i < 3; ++i) {
    // Ranges (-1, 1), (0, 0), (0, 2) with 9 entries give "Fill.array([(-1, 1), (0, 0), (0, 2)], <9
    // entries>)"; the entries themselves are not listed.
    out += (i == 0 ? "(" : ", (") + std::to_string(a.ranges[i].lo) + ", " +
           std::to_string(a.ranges[i].hi) + ")";
  }
  return out + "], <" + std::to_string(a.entries.size()) + " entries>)";
}

PyMethodDef methods[] = {
    py::static_method<&array, "Fill.array", "ranges, entries">(
        "A lattice array: three inclusive `(lo, hi)` index ranges and one\n"
        "`(universe, transform or None)` per element, i fastest."),
    {},
};

PyGetSetDef properties[] = {
    py::property<&is_array>("is_array"),
    py::property<&universe>("universe", "The filled universe; `None` for an array."),
    py::property<&transform>("transform",
                             "The single fill's transform; `None` for an array or no transform."),
    py::property<&ranges>("ranges"),
    py::property<&entries>("entries"),
    py::property<&universes>("universes", "Every universe named, in order, sign as written."),
    {},
};

// Equality compares the held Fill values, form and contents, not object identity.
const PyType_Slot slots[] = {
    py::repr<&repr>(),
    py::richcompare<&py::compare_values<fill_class, Fill>>(),
};

}  // namespace

py::Class<Fill> fill_class({
    .name = "quarvel.Fill",
    .doc = "A cell's `FILL` value: one universe, or a lattice array.",
    .constructor = py::constructor<&construct, "universe, transform=None">(),
    .methods = methods,
    .getset = properties,
    .slots = slots,
});

}  // namespace quarvel

namespace quarvel::py {

Ref To<Fill>::convert(Fill fill) {
  return fill_class.wrap(std::move(fill));
}

}  // namespace quarvel::py
