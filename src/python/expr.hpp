#pragma once

#include "core/readers/expr.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// A new Expr object holding a copy of the tree.
template <>
struct To<Expr> {
  static Ref convert(Expr expr);
};

}  // namespace quarvel::py
