#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/model/model.hpp"

namespace quarvel::ops {

// What a merge leaves for the caller to mend, read from the models before it: MCNP rejects a
// deck that gives a data card twice, and a per-cell card reads its entries by position.
struct MergeNotes {
  // The data card names (`mode`, `imp:n`, in lower case) and tallies (`tally 4`, whatever the
  // card and its particles) that more than one of the models gives, in the order they first
  // come.
  std::vector<std::string> repeated;
  // The per-cell cards, by name as written and in model order, that give their own model's
  // cells an entry each, and so no longer one for every cell of the merged deck; each name
  // once, as its first model writes it.
  std::vector<std::string> short_of_cells;
};

// The notes for merging models[1...] into models[0].
MergeNotes merge_notes(std::span<const Model* const> models);

}  // namespace quarvel::ops
