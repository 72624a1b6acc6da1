#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/error_code.hpp"
#include "core/model/idkind.hpp"
#include "core/model/model.hpp"

namespace quarvel {

// One id of one kind that more than one model of a merge gives. Model 0 is the receiving
// model, 1, 2, ... the others in the order given.
struct Collision {
  std::vector<size_t> models;  // strictly ascending, at least two
  int64_t id = 0;
  IdKind kind = IdKind::Cell;

  // "duplicate surface id 10 (models 0, 2)".
  std::string text() const;
  friend bool operator==(const Collision&, const Collision&) = default;
};

// Why a merge was refused: the ids that more than one model gives, or else a merged card that
// would read back as part of the card before it.
struct MergeError {
  std::vector<Collision> collisions;  // ordered by kind, then id
  std::optional<Fault> joined;        // set only when no id collides

  // The collisions' texts joined by "; ", or the message about the joined card.
  std::string text() const;
};

}  // namespace quarvel

namespace quarvel::ops {

// The ids of `kind` (cell, surface, material or transform) that more than one of `models`
// gives by its id index, sorted by id.
std::vector<Collision> shared_ids(std::span<const Model* const> models, IdKind kind);

// Copies the cell, surface and data cards of `others` into `model`, each kind after the
// receiving model's last card of that kind, and enters their ids where the index has none.
// When any cell, surface, material or transform id is given by more than one model, or a
// merged card would read back as part of the card before it (one ending with `&`, or itself
// starting past column 5), nothing changes and the refusal comes back. The others never
// change; any of them may be `model` itself, which then gives every id a second time. Handles
// to the receiving model's cards stay valid.
std::expected<void, MergeError> merge(Model& model, std::span<const Model* const> others);
std::expected<void, MergeError> merge(Model& model, const std::vector<Model>& others);

}  // namespace quarvel::ops
