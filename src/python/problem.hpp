#pragma once

#include "ops/problem.hpp"
#include "python/py/to.hpp"

namespace quarvel::py {

// A new Problem object holding copies of the dangling reference's fields and its message.
template <>
struct To<Problem> {
  static Ref convert(const Problem& problem);
};

}  // namespace quarvel::py
