#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/model/error_code.hpp"
#include "core/model/idkind.hpp"
#include "core/model/model.hpp"
#include "ops/mapping.hpp"
#include "ops/remap.hpp"
#include "syntax/rewrites.hpp"

namespace quarvel::ops {

// A reference of a kind that the data-card catalogue cannot read, so renumbering leaves it
// as written. `start` and `end` are bytes of the card's text.
struct Unfollowed {
  std::string card;  // the name word as written; "#" for a card without a head
  Fault reason;
  size_t start = 0;
  size_t end = 0;
  uint32_t slot = 0;

  // "{card}: {reason}".
  std::string text() const;
  friend bool operator==(const Unfollowed&, const Unfollowed&) = default;
};

// The references of `kind` the data cards hold in a form renumbering cannot follow, in
// document order. Reads the model only.
std::vector<Unfollowed> unfollowed(const Model& model, IdKind kind);

// What one pass over the deck finds for a renumbering.
struct RenumberEdits {
  // The rewrites of the cards that change, one list per piece of the document order.
  std::vector<Rewrites> lists;
  // What `unfollowed` gives for the same kind.
  std::vector<Unfollowed> unfollowed;
};

// The edits that move every id of `kind` through the mapping; or the first new id that would
// be refused. Reads the model only, on the pool.
std::expected<RenumberEdits, Refusal> renumber_pass(const Model& model, IdKind kind,
                                                    const IdMapping& mapping);

// The new ids of a cell, surface, material, transform or tally renumbering that cards of two
// ids now share (one moved onto an id another card keeps, or two moved onto one), ascending: a
// parse of the renumbered deck reports each cell, surface, material or transform as a
// duplicate, and MCNP rejects a tally number given twice. Read before the renumbering; an offset
// moves every id alike and gives none.
std::vector<int64_t> doubled_ids(const Model& model, IdKind kind, const IdMapping& mapping);

// Rewrite every id of their kind and every reference to it, then rebuild the kind's index.
// A refused call changes nothing.
std::expected<void, Refusal> renumber(Model& model, IdKind kind, const IdMapping& mapping);
// The same, giving what `unfollowed` gave for the deck as it was before: one pass reads the
// data cards' references for both.
std::expected<std::vector<Unfollowed>, Refusal> renumber_listing(Model& model, IdKind kind,
                                                                 const IdMapping& mapping);
std::expected<void, Refusal> renumber_cells(Model& model, const IdMapping& mapping);
std::expected<void, Refusal> renumber_surfaces(Model& model, const IdMapping& mapping);
std::expected<void, Refusal> renumber_materials(Model& model, const IdMapping& mapping);
std::expected<void, Refusal> renumber_transforms(Model& model, const IdMapping& mapping);
std::expected<void, Refusal> renumber_universes(Model& model, const IdMapping& mapping);
std::expected<void, Refusal> renumber_tallies(Model& model, const IdMapping& mapping);

}  // namespace quarvel::ops
