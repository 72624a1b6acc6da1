#pragma once

#include "core/readers/fill.hpp"
#include "python/py/object.hpp"
#include "python/py/to.hpp"

namespace quarvel {

// The class Fill; its objects hold a native Fill.
extern py::Class<Fill> fill_class;

// A Fill object given as an argument: `*arg` is its value.
using FillArg = py::Instance<fill_class>;

}  // namespace quarvel

namespace quarvel::py {

// A new Fill object holding a copy of the value.
template <>
struct To<Fill> {
  static Ref convert(Fill fill);
};

}  // namespace quarvel::py
