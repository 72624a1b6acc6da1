#pragma once

#include <string>

#include "core/readers/param.hpp"
#include "python/py/object.hpp"
#include "python/py/to.hpp"

namespace quarvel {

// The class TransformSpec; its objects hold a native TransformSpec.
extern py::Class<TransformSpec> transform_spec_class;

// A TransformSpec object given as an argument: `*arg` is its value.
using TransformSpecArg = py::Instance<transform_spec_class>;

// `TransformSpec(3)`, `TransformSpec.inline([1.0, 0.0, 0.0], degrees=False)`.
std::string transform_spec_repr(const TransformSpec& spec);

}  // namespace quarvel

namespace quarvel::py {

// A new TransformSpec object holding a copy of the value.
template <>
struct To<TransformSpec> {
  static Ref convert(TransformSpec spec);
};

}  // namespace quarvel::py
