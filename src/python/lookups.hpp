#pragma once

#include <span>

#include "python/py/python.hpp"

namespace quarvel {

// The Model methods that find one card by id or name, list the cards of a kind, and list the
// files that READ cards name.
std::span<const PyMethodDef> lookup_methods();

}  // namespace quarvel
