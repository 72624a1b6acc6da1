#pragma once

#include "python/py/python.hpp"

namespace quarvel {

// The value classes, each made on first use.
PyTypeObject* fill_type();
PyTypeObject* transform_spec_type();
PyTypeObject* affine_type();
PyTypeObject* keyword_entry_type();
PyTypeObject* cell_param_type();
PyTypeObject* geometry_term_type();
PyTypeObject* problem_type();
PyTypeObject* expr_type();

}  // namespace quarvel
