#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/model/model.hpp"
#include "core/readers/fill.hpp"

// Which universe each cell stands in and which fills it, wherever the deck says it.
namespace quarvel::ops {

// The universes of a deck's cells, as magnitudes: `u=-1` is universe 1, the sign only saying
// that the cell lies wholly inside. No universe means universe 0.
class CellUniverses {
 public:
  // `cells`: the deck's cell cards, as cards_of lists them.
  CellUniverses(const Model& model, std::span<const uint32_t> cells);

  // The universe of the cell card `cells[position]`: its U parameter when it has one (none when
  // that does not read); else its entry on a U data card or in a U column of a vertical-format
  // table, by its position among the cells (or by a row's key), shortcuts expanded (an entry
  // that is no integer, `2.5` or a word, gives none); else, for `LIKE n BUT`, cell n's, since
  // the cell copies every parameter of n that it does not name.
  std::optional<int64_t> of(size_t position) const;

  // The entry of a data card that gives the cell its universe, sign kept, when one does.
  std::optional<int64_t> given(size_t position) const;

  // Every universe the cells' U parameters and the data cards' entries name, with repeats: a
  // U parameter's 0 among them, a data card's 0 not.
  const std::vector<int64_t>& named() const { return named_; }

 private:
  // Where a cell's universe comes from.
  enum class From : uint8_t { Nowhere, Parameter, DataCard, Like };
  struct Entry {
    std::optional<int64_t> universe;  // as written; none when the value names none
    From from = From::Nowhere;
  };

  void inherit(const Model& model, std::span<const uint32_t> cells,
               const std::vector<std::pair<size_t, int64_t>>& likes);

  std::vector<Entry> at_;
  std::vector<int64_t> named_;
};

// The fill that a FILL (or *FILL) data card or the FILL column of a vertical-format table
// gives each cell of `cells`, by the cell's position (or a row's key): one universe with the
// transform written after it on a FILL card; none for a jumped entry, a 0 or a value that is no
// integer. Empty when nothing gives one, or when a FILL card has more entries than cells.
std::vector<std::optional<Fill::Single>> given_fills(const Model& model,
                                                     std::span<const uint32_t> cells);

}  // namespace quarvel::ops
