#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/model/idkind.hpp"
#include "core/model/idmap.hpp"
#include "core/model/vector_target.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

namespace view {
struct Material;
struct Transform;
struct DataCard;
}  // namespace view

// One `READ` card: the raw text after `FILE=` up to white space (empty when there is none).
struct ReadFile {
  std::string path;
  uint32_t slot = 0;
  friend bool operator==(const ReadFile&, const ReadFile&) = default;
};

// A parsed deck: its cards, the problems found while parsing (spans in document bytes) and the
// four id indices. Parsing never fails; copies are deep and independent.
struct Model {
  Cst cst;
  Diagnostics diagnostics;
  IdMap cell_slots;
  IdMap surface_slots;
  IdMap material_slots;
  IdMap transform_slots;
  // Per indexed kind (cell, surface, material, transform), the ids that more than one card had
  // when an index met them twice: only these can pass to another card when their card leaves
  // them. Ids that no card repeats any more may stay.
  std::array<IdSet, 4> repeated;
  // What edits made one after another read once and keep, each with the mark of the card text
  // it was read from (Card::mark), so that a run of them does not read a long card once an
  // edit. The last fraction token of the material that last had an entry appended:
  struct EntriesEnd {
    uint32_t slot = 0;
    TextMark mark;
    size_t last_fraction = 0;
  };
  std::optional<EntriesEnd> entries_end;
  // The per-cell and per-surface cards whose value words all read:
  std::vector<std::pair<uint32_t, TextMark>> values_read;
  // The per-cell (0) and per-surface (1) cards of the data block as last found, with the data
  // version of the tree (Cst::data_version) and the count of data cards before the data block
  // they were found at; looked up, not changed, by readers of the model.
  struct FoundTargets {
    uint64_t data_version = 0;
    size_t data_before = 0;
    std::vector<vectors::Target> targets;
  };
  mutable std::array<std::optional<FoundTargets>, 2> vector_targets;

  // Never fails. With a `keeper`, the cards borrow `text` itself (see Cst::parse).
  static Model parse(std::string_view text, std::shared_ptr<const void> keeper = nullptr);
  // The given text as the data block of a deck with an empty cell and surface block.
  static Model from_data_cards(std::string_view text);

  // Checks every card and fills the diagnostics and the four indices from scratch.
  void build_indices();

  // The index of a cell, surface, material or transform id; std::logic_error for any other kind.
  IdMap& slots_of(IdKind kind);
  const IdMap& slots_of(IdKind kind) const;
  IdSet& repeated_of(IdKind kind);
  // Enters the card in `slot` as the one of `id` unless another card holds the id, which is
  // then noted as repeated; answers whether it entered it.
  bool enter_id(IdKind kind, int64_t id, uint32_t slot);

  // Lookups in document order; none of them changes the model, and a slot that is out of
  // range, removed or of another kind gives none. The views are in core/view.hpp.

  // The files the `READ` cards of the cell, surface and data blocks name.
  std::vector<ReadFile> read_files() const;
  // An `Mn` card, or a `TRn` / `*TRn` card.
  std::optional<view::Material> material_at(uint32_t slot) const;
  std::optional<view::Transform> transform_at(uint32_t slot) const;
  // The 1-based line of the card's first real token (its leading comment lines skipped).
  std::optional<size_t> line_of(uint32_t slot) const;
  // The first data card after the cell and surface blocks named `name` (`f4`, `*F4:N`): stars
  // dropped, the particles compared only when given.
  std::optional<view::DataCard> data_card(std::string_view name) const;
  std::vector<view::DataCard> data_cards() const;
  // The data cards that give a cell parameter for every cell: U, FILL, TRCL, IMP, LAT and
  // READ without a number, and vertical-format tables naming one of them.
  std::vector<view::DataCard> cell_parameter_cards() const;
  // The name (as the card writes it, with its particles) of the data card after the cell and
  // surface blocks that gives the cell parameter `key` for every cell; "#" for a
  // vertical-format table.
  std::optional<std::string> data_card_giving(std::string_view key) const;
};

namespace model {

// Where the per-card check hands each problem; spans are card-relative.
class Emitter {
 public:
  virtual void emit(uint32_t slot, size_t start, size_t end, ErrorCode code, std::string message,
                    Severity severity) = 0;

 protected:
  ~Emitter() = default;
};

// An id a card defines.
struct IdRecord {
  IdKind kind;
  int64_t id;
};

// The problems of one card, and the id it defines when it defines one.
std::optional<IdRecord> inspect(const Card& card, uint32_t slot, Emitter& emit);

// The problems of one card alone, spans relative to its text; no duplicate ids.
std::vector<Diagnostic> card_diagnostics(const Card& card, uint32_t slot);

// A card whose first real token is the word `read`.
bool is_read_card(const Card& card);

// A vertical-format table (a `#` card) with a U, IMP, LAT, FILL or TRCL column.
bool vertical_names_cell_param(const Card& card);

}  // namespace model

}  // namespace quarvel
