#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "core/model/model.hpp"
#include "core/readers/fill.hpp"
#include "core/readers/param.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The edits of one cell card. Each lays the card out afresh and changes the smallest piece of
// text that carries the value; the card is not checked afterwards, so a value that makes it
// unreadable shows in its diagnostics.
struct CellMut {
  Model* model = nullptr;
  uint32_t slot = 0;

  std::expected<void, EditError> set_density(double value);
  // Turns the cell void (`0` in place of material and density) or non-void (`{id} 0`).
  std::expected<void, EditError> set_material(int64_t id);
  // LAT 0, 1 or 2; none removes it.
  std::expected<void, EditError> set_lattice(std::optional<uint8_t> value);
  std::expected<void, EditError> set_universe(std::optional<int64_t> value);
  std::expected<void, EditError> set_fill(const std::optional<Fill>& fill);
  // `*trcl` for inline values in degrees, `trcl` otherwise.
  std::expected<void, EditError> set_trcl(const std::optional<TransformSpec>& spec);
  // The IMP of one particle; an IMP naming several particles is left to set_param.
  std::expected<void, EditError> set_importance(std::string_view particle,
                                                std::optional<double> value);
  std::expected<void, EditError> set_geometry(std::string_view text);
  std::expected<void, EditError> set_geometry_term(size_t position, std::string_view text);
  // Before term `position`, or after the last term when `position` is the term count.
  std::expected<void, EditError> insert_geometry_term(size_t position, std::string_view text);
  // The cell's own number; references to it elsewhere stay.
  std::expected<void, EditError> set_id(int64_t id);
};

}  // namespace quarvel::edit
