#pragma once

#include "python/py/python.hpp"

namespace quarvel {

// The module's exception classes, both direct subclasses of ValueError. Each is made on first
// use and kept for the rest of the process; a failure to make one is an internal failure.
PyObject* merge_error_type();
PyObject* read_error_type();

}  // namespace quarvel
