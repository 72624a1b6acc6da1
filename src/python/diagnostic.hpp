#pragma once

#include "core/model/diagnostic.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// A list of new Diagnostic objects, one per diagnostic in order; the diagnostics with the same
// text share one str.
template <>
struct To<Diagnostics> {
  static Ref convert(const Diagnostics& diagnostics);
};

}  // namespace quarvel::py
