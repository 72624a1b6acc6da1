#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model.hpp"

// Which universe each cell stands in, wherever the deck says it.
namespace quarvel::ops {

// A cell card, its id when it reads, and its universe as a magnitude: `u=-1` is universe 1,
// the sign only saying that the cell lies wholly inside. No universe means universe 0.
struct CellUniverse {
  uint32_t slot = 0;
  std::optional<int64_t> id;
  std::optional<int64_t> universe;
};

// The cell cards, in the order of cards_of, with their universes: the cell's U parameter when
// it has one (none when it does not read), else its entry on a U data card or in a U column of
// a vertical-format table, by its position among the cells (or by a row's key), shortcuts
// expanded; a jumped entry, or a value that is no integer, gives none.
std::vector<CellUniverse> cell_universes(const Model& model);

}  // namespace quarvel::ops
