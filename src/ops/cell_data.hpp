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
// holds an entry per cell (or per surface), horizontal or a vertical-format table, goes along
// with the entries of the kept ones, as removing every other cell and surface would leave it
// but for entries that belong to no card of the deck (past the last one, or keyed by an id
// that names none), which MCNP refuses; the transform and lattice that such a card gives a
// cell are written on the cell instead, as its universe and fill are.
namespace quarvel::ops {

// What the data cards of the new deck cannot give a kept cell.
struct GivenParams {
  std::optional<int64_t> trcl;  // the number of a TR card
  bool trcl_starred = false;
  std::optional<int64_t> lat;
};

class CellData {
 public:
  // `cells` and `surfaces`: the slots of the kept cell and surface cards, in document order.
  CellData(const Model& model, std::span<const uint32_t> cells, std::span<const uint32_t> surfaces);

  // Reads the data cards of the source, one at a time in document order. True when the card is
  // a per-cell or per-surface card or a card of a vertical-format table: the slots of those
  // that go into the new deck are added to `kept`, in document order (a table's once it ends),
  // and text() writes them.
  bool read(const Card& card, const std::optional<DataHead>& head, std::vector<uint32_t>& kept);
  // Ends the reading: the cards of a table that ends the deck are added.
  void finish(std::vector<uint32_t>& kept);

  // The text a kept card goes into the new deck with.
  std::string_view text(const Card& card) const;
  // Whether a data card is one that kept cards are read with (WWE for WWN, ...), and, once
  // every card is read, whether a kept card needs it.
  static bool is_run_card(const DataHead& head);
  bool needs(const Card& card, const DataHead& head) const;
  // By kept cell, in document order; empty when no data card gives a transform or lattice.
  const std::vector<GivenParams>& given() const { return given_; }

 private:
  // A vertical-format table: its columns, from the `#` line, and its rows, a line each.
  struct Table {
    struct Column {
      std::string name;  // the mnemonic, lower case, without its number
      // The tokens of the header card it is written with, first and last.
      size_t from = 0, last = 0;
      bool starred = false;
    };
    struct Row {
      size_t card = 0;  // among the table's cards
      std::vector<size_t> tokens;
      std::optional<int64_t> key;
    };
    std::vector<Column> columns;
    std::vector<size_t> header_line;
    std::vector<Row> rows;
    bool per_surface = false;
  };
  using IdIndex = boost::unordered_flat_map<int64_t, size_t, FxHash>;

  // The positions of the kept cells (or surfaces) among the cards of their kind.
  const std::vector<uint64_t>& positions(bool surfaces);
  // The kept cell (or surface) of this id, by its place among the kept ones.
  std::optional<size_t> kept_index(bool surfaces, int64_t id);
  void horizontal(const Card& card, const DataHead& head, std::vector<uint32_t>& kept);
  std::optional<Table> read_table(std::span<const uint32_t> cards) const;
  void end_table(std::vector<uint32_t>& kept);
  // Notes the TRCL or LAT entry that a card gives the kept cell at `cell`.
  void given_entry(size_t cell, std::string_view name, bool starred,
                   const std::optional<double>& value);

  const Model& model_;
  std::span<const uint32_t> cells_, surfaces_;
  std::optional<std::vector<uint64_t>> cell_positions_, surface_positions_;
  std::optional<IdIndex> kept_cell_ids_, kept_surface_ids_;
  boost::unordered_flat_map<uint32_t, std::string, FxHash> texts_;
  std::vector<GivenParams> given_;
  // Lower-case name and particles of the run cards the kept cards need.
  std::vector<std::pair<std::string, std::string>> runs_;
  // The cards of the table being read, header first.
  std::vector<uint32_t> table_;
};

// The positions of the cards in `kept` (slots in document order) among the live cards of
// `kind`, as a removal counts them.
std::vector<uint64_t> positions_of(const Cst& cst, CardKind kind, std::span<const uint32_t> kept);

}  // namespace quarvel::ops
