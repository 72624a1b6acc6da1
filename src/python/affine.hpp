#pragma once

#include "core/readers/affine.hpp"
#include "python/py/object.hpp"
#include "python/py/to.hpp"

namespace quarvel {

// The class Affine; its objects hold a native Affine.
extern py::Class<Affine> affine_class;

// An Affine object given as an argument: `*arg` is its value.
using AffineArg = py::Instance<affine_class>;

}  // namespace quarvel

namespace quarvel::py {

// A new Affine object holding a copy of the map.
template <>
struct To<Affine> {
  static Ref convert(Affine map);
};

}  // namespace quarvel::py
