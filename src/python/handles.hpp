#pragma once

#include "python/py/python.hpp"

namespace quarvel {

// The live card-handle classes, each made on first use.
PyTypeObject* cell_type();
PyTypeObject* surface_type();
PyTypeObject* material_type();
PyTypeObject* transform_type();
PyTypeObject* data_card_type();

}  // namespace quarvel
