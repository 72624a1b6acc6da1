#pragma once

#include "core/model.hpp"
#include "python/py/ref.hpp"
#include "python/shared.hpp"

namespace quarvel {

// The class Model, made on first use.
PyTypeObject* model_type();

// A new Python Model owning `model` in a SharedModel of its own.
py::Ref wrap_model(Model model);

// quarvel.parse(text).
PyMethodDef parse_function();

}  // namespace quarvel
