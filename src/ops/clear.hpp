#pragma once

#include "core/model/model.hpp"

namespace quarvel::ops {

// Cuts a deck down to its geometry: removes the data block and every card outside the title,
// cell and surface blocks in place, keeping the first two blank separators (adding them when
// missing) and putting in a title "cleared" when there is none. Kept cards keep their slots.
void clear_data_cards(Model& model);

}  // namespace quarvel::ops
