#pragma once

#include <vector>

#include "core/model/model.hpp"
#include "ops/problem.hpp"

namespace quarvel::ops {

// The dangling references of a deck: ids that cells, surfaces and data cards use and nothing
// in the deck defines, sorted and without repeats. Reads the model only; never fails.
// Unreadable parts of cards are passed over (an unreadable cell or surface id counts as 0).
std::vector<Problem> validate(const Model& model);

}  // namespace quarvel::ops
