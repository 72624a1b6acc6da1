#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/model/model.hpp"
#include "core/readers/data.hpp"
#include "ops/reading.hpp"

// What a deck's data cards say about the cells and surfaces an extraction keeps. A card that
// holds an entry per cell (or per surface) goes along with the entries of the kept ones, as
// removing every other cell and surface would leave it; the transform and lattice that such a
// card gives a cell are written on the cell instead, as its universe and fill are.
namespace quarvel::ops {

// What the data cards of the new deck cannot give a kept cell.
struct GivenParams {
  std::optional<int64_t> trcl;  // the number of a TR card
  bool trcl_starred = false;
  std::optional<int64_t> lat;
};

struct CellData {
  // The kept per-cell and per-surface cards by slot, each written with the kept entries only.
  boost::unordered_flat_map<uint32_t, std::string, FxHash> cards;
  // By kept cell, in document order; empty when no data card gives a transform or lattice.
  std::vector<GivenParams> given;
  // The run cards the kept cards read their entries with: lower-case name and particles.
  std::vector<std::pair<std::string, std::string>> runs;

  // Whether the data card goes along as a run card that a kept card needs.
  bool needs(const Card& card, const DataHead& head) const;
};

// `cells` and `surfaces`: the slots of the kept cell and surface cards, in document order.
CellData cell_data(const Model& model, std::span<const uint32_t> cells,
                   std::span<const uint32_t> surfaces);

// The positions of the cards in `kept` (slots in document order) among the live cards of
// `kind`, as a removal counts them.
std::vector<uint64_t> positions_of(const Cst& cst, CardKind kind, std::span<const uint32_t> kept);

// The text of a horizontal per-cell card whose values start at token `first`, holding only the
// entries at `positions` (ascending), words written as they were and the entries of shortcuts
// as values; the card as it is when it holds no values (`NONU` for every cell); none when its
// values do not read, cannot be written or none is left.
std::optional<std::string> with_entries(const Card& card, size_t first,
                                        std::span<const uint64_t> positions, std::string_view eol);

}  // namespace quarvel::ops
