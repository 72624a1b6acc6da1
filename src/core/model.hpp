#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.hpp"
#include "core/idkind.hpp"
#include "core/idmap.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

// A parsed deck: its cards, the problems found while parsing (spans in document bytes) and the
// four id indices. Parsing never fails; copies are deep and independent.
struct Model {
  Cst cst;
  std::vector<Diagnostic> diagnostics;
  IdMap cell_slots;
  IdMap surface_slots;
  IdMap material_slots;
  IdMap transform_slots;

  // Never fails. With a `keeper`, the cards borrow `text` itself (see Cst::parse).
  static Model parse(std::string_view text, std::shared_ptr<const void> keeper = nullptr);
  // The given text as the data block of a deck with an empty cell and surface block.
  static Model from_data_cards(std::string_view text);

  // Checks every card and fills the diagnostics and the four indices from scratch.
  void build_indices();

  // The index of a cell, surface, material or transform id; std::logic_error for any other kind.
  IdMap& slots_of(IdKind kind);
  const IdMap& slots_of(IdKind kind) const;
};

namespace model {

// Where the per-card check hands each problem; spans are card-relative.
class Emitter {
 public:
  virtual void emit(uint32_t slot, size_t start, size_t end, std::string message,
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

}  // namespace model

}  // namespace quarvel
