#pragma once

#include "core/fill.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// A new Fill object holding a copy of the value.
template <>
struct To<Fill> {
  static Ref convert(Fill fill);
};

}  // namespace quarvel::py
