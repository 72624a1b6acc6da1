#pragma once

#include "syntax/card.hpp"

namespace quarvel::model {

// A vertical-format table (a `#` card) with a U, IMP, LAT, FILL or TRCL column.
bool vertical_names_cell_param(const Card& card);

}  // namespace quarvel::model
