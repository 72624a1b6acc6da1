#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/idkind.hpp"
#include "core/model.hpp"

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

}  // namespace quarvel

namespace quarvel::ops {

// The ids of `kind` (cell, surface, material or transform) that more than one of `models`
// gives by its id index, sorted by id.
std::vector<Collision> shared_ids(std::span<const Model* const> models, IdKind kind);

// Moves the cell, surface and data cards of `others` into `model`, each kind after the
// receiving model's last card of that kind, and enters their ids where the index has none.
// When any cell, surface, material or transform id is given by more than one model, nothing
// changes and the collisions come back, ordered by kind, then id; empty means merged. The
// other models are consumed either way. Handles to the receiving model's cards stay valid.
std::vector<Collision> merge(Model& model, std::vector<Model> others);

}  // namespace quarvel::ops
