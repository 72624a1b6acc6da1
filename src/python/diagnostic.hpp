#pragma once

#include "core/diagnostic.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// A new Diagnostic object holding a copy of the native diagnostic.
template <>
struct To<Diagnostic> {
  static Ref convert(Diagnostic diagnostic);
};

}  // namespace quarvel::py
