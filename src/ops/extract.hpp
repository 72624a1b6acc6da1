#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model/model.hpp"
#include "ops/reading.hpp"

// Cutting a deck down to chosen cells or to one universe. The extractions leave the source
// model as it was and give an independent model.
namespace quarvel::ops {

// The universe numbers the cells' U values and the U data cards give, as magnitudes (`u=-1`
// is universe 1), ascending, without repeats, the cards read as CellUniverses reads them. A
// cell's U=0 gives 0; a data card's 0 gives nothing.
std::vector<int64_t> universe_ids(const Model& model);

// The cells `ids`, closed over the cells their LIKE n and #n name and over the cells of the
// universes they fill (by a FILL parameter or a FILL data card), with what they need.
Model extract_cells(const Model& model, std::span<const int64_t> ids);

// The cells of universe `u`, by magnitude, as CellUniverses gives them (0 for cells without
// one), closed as extract_cells closes its cells, with what they need.
Model extract_universe(const Model& model, int64_t u);

// A new deck of the cells whose ids are in `cells`, the surfaces they use, and the M and TR
// cards those name with the MT, MX and MPN cards of the same materials: the source's title
// (else "extracted"), the cells, a blank line, the surfaces, a blank line, the data cards. The
// cards that hold an entry per cell or per surface come along with the entries of the kept
// ones, and with the run cards they are read with; a universe, fill, transform or lattice that
// a data card gives a kept cell is written on the cell. Tallies, sources and the cards that
// describe the run stay behind.
Model extract(const Model& model, const IdSet& cells);

}  // namespace quarvel::ops
