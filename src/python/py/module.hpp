#pragma once

#include "python/py/ref.hpp"

namespace quarvel::py {

// Adds an attribute to a module and appends its name to the module's `__all__`, which is made
// as an empty list on the first addition.
void add(PyObject* module, const char* name, Ref value);

// Adds an attribute that `__all__` does not list.
void add_private(PyObject* module, const char* name, Ref value);

}  // namespace quarvel::py
