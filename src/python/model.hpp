#pragma once

#include "python/py/python.hpp"

namespace quarvel {

// The class Model, made on first use.
PyTypeObject* model_type();

}  // namespace quarvel
