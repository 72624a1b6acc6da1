#pragma once

#include <span>

#include "core/diagnostic.hpp"
#include "python/py/ref.hpp"

namespace quarvel {

// The class Diagnostic, made on first use.
PyTypeObject* diagnostic_type();

// A new list of new Diagnostic objects, one per native diagnostic, in order.
py::Ref diagnostic_list(std::span<const Diagnostic> diagnostics);

}  // namespace quarvel
