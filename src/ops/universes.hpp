#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/model.hpp"

// Which universe each cell stands in, wherever the deck says it.
namespace quarvel::ops {

// The universes of a deck's cells, as magnitudes: `u=-1` is universe 1, the sign only saying
// that the cell lies wholly inside. No universe means universe 0.
class CellUniverses {
 public:
  // `cells`: the deck's cell cards, as cards_of lists them.
  CellUniverses(const Model& model, std::span<const uint32_t> cells);

  // The universe of the cell card `cells[position]`: its U parameter when it has one (none when
  // that does not read), else its entry on a U data card or in a U column of a vertical-format
  // table, by its position among the cells (or by a row's key), shortcuts expanded; a jumped
  // entry, or a value that is no integer, gives none.
  std::optional<int64_t> of(size_t position) const;

 private:
  const Model* model_;
  std::span<const uint32_t> cells_;
  // The data cards' entries by position; empty when no data card gives a universe.
  std::vector<std::optional<int64_t>> given_;
};

}  // namespace quarvel::ops
