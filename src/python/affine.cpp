/*
 * Exposes the native Affine map to Python as the class quarvel.Affine. Each free function below
 * adapts one native operation to a method, static method, property or slot, and the tables
 * methods, properties and slots gather them into affine_class. Points and vectors cross as arrays
 * of three doubles, and the rotation's nine stored values are handed out three at a time.
 * To<Affine> wraps a native map in a new object through affine_class, so other bindings can return
 * one.
 */
#include "python/affine.hpp"

#include <optional>
#include <vector>

#include "core/text/numtext.hpp"
#include "python/convert.hpp"
#include "python/py/adapt.hpp"

namespace quarvel {
namespace {

using Point = std::array<double, 3>;

Affine identity() {
  return {};
}

// Every value is marked present, so from_values never sees a blank entry; its ReadError is thrown
// as quarvel.ReadError. degrees is False when the caller leaves it out.
Affine from_mcnp(std::vector<double> values, py::Defaulted<bool, false> degrees) {
  std::vector<std::optional<double>> present(values.begin(), values.end());
  std::expected<Affine, ReadError> map = Affine::from_values(present, degrees.value);
  if (!map) throw read_error(map.error());
  return *map;
}

std::array<Point, 3> rotation(const Affine& a) {
  const std::array<double, 9>& r = a.rotation;
  // Consecutive triples of the nine values become the outer entries: r[0..2] is the first, r[3..5]
  // the second, r[6..8] the third.
  return {Point{r[0], r[1], r[2]}, Point{r[3], r[4], r[5]}, Point{r[6], r[7], r[8]}};
}

Point translation(const Affine& a) {
  return a.translation;
}

bool is_reflection(const Affine& a) {
  return a.is_reflection();
}

Point apply(const Affine& a, Point point) {
  return a.apply(point);
}

Point apply_inverse(const Affine& a, Point point) {
  return a.apply_inverse(point);
}

Point rotate(const Affine& a, Point vector) {
  return a.rotate(vector);
}

// outer must be an Affine object; *outer is the native map it holds, copied into nothing before
// the call.
Affine then(const Affine& a, AffineArg outer) {
  return a.then(*outer);
}

Affine inverse(const Affine& a) {
  return a.inverse();
}

// `[x, y, z]` in the plain number form.
std::string row(const double* v) {
  return "[" + numtext::plain(v[0]) + ", " + numtext::plain(v[1]) + ", " + numtext::plain(v[2]) +
         "]";
}

std::string repr(const Affine& a) {
  // row reads three values from the pointer it gets, so stepping by three hands it each triple of
  // the rotation in turn.
  const double* r = a.rotation.data();
  return "Affine(rotation=[" + row(r) + ", " + row(r + 3) + ", " + row(r + 6) +
         "], translation=" + row(a.translation.data()) + ")";
}

PyMethodDef methods[] = {
    py::static_method<&identity, "Affine.identity">(),
    py::static_method<&from_mcnp, "Affine.from_mcnp", "values, degrees=False">(
        "The transform MCNP builds from the values of a `TR` card."),
    py::method<&apply, "Affine.apply", "point">(),
    py::method<&apply_inverse, "Affine.apply_inverse", "point">(),
    py::method<&rotate, "Affine.rotate", "vector">(),
    py::method<&then, "Affine.then", "outer">(),
    py::method<&inverse, "Affine.inverse">(),
    {},
};

PyGetSetDef properties[] = {
    py::property<&rotation>("rotation"),
    py::property<&translation>("translation"),
    py::property<&is_reflection>("is_reflection"),
    {},
};

// Equality compares the held Affine values, not object identity.
const PyType_Slot slots[] = {
    py::repr<&repr>(),
    py::richcompare<&py::compare_values<affine_class, Affine>>(),
};

}  // namespace

py::Class<Affine> affine_class({
    .name = "quarvel.Affine",
    .doc = "The map from an auxiliary frame to the main one:\n"
           "`main = rotation \u00b7 aux + translation`. Column `k` of `rotation` is\n"
           "auxiliary axis `k` in main coordinates.",
    .methods = methods,
    .getset = properties,
    .slots = slots,
});

}  // namespace quarvel

namespace quarvel::py {

Ref To<Affine>::convert(Affine map) {
  return affine_class.wrap(std::move(map));
}

}  // namespace quarvel::py
