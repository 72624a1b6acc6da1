#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The edits of one surface card `[*|+]j [n] A list`; each changes only the bytes that carry
// the value. All the coefficients at once: set_surface_coeffs.
struct SurfaceMut {
  Model* model = nullptr;
  uint32_t slot = 0;

  // Rewrites, inserts or (none) removes the transform number before the mnemonic.
  std::expected<void, EditError> set_transform(std::optional<int64_t> value);
  // The `*` prefix; setting it drops a `+`.
  std::expected<void, EditError> set_reflective(bool on);
  // The `+` prefix; setting it drops a `*`.
  std::expected<void, EditError> set_white(bool on);
  // The surface's own number, its sign kept; references to it elsewhere stay.
  std::expected<void, EditError> set_id(int64_t id);
  // One coefficient: in place when every coefficient is a plain number, else the whole list
  // is written out again.
  std::expected<void, EditError> set_coeff(size_t index, double value);
};

}  // namespace quarvel::edit
