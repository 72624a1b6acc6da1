#pragma once

#include <span>

#include "python/py/python.hpp"

namespace quarvel {

// The Model methods that add one card given as text and hand back a handle onto it.
std::span<const PyMethodDef> add_methods();

// The Model methods that move every id of one kind: renumber and offset.
std::span<const PyMethodDef> renumber_methods();

// The Model methods over the whole deck: validation, universes, extraction, clearing and
// merging.
std::span<const PyMethodDef> whole_model_methods();

}  // namespace quarvel
