#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/change.hpp"
#include "edit/edit_error.hpp"

// A card's own number, as the edit handles rewrite it.
namespace quarvel::edit {

// Refuses an id that would not read back as this card's own number (`+-3`, a cell `-3`,
// `m0`): "an id must be a positive integer, not {}".
std::optional<EditError> id_problem(int64_t id);

// The sign written before a cell's or surface's number (`+` of `+5`, empty for `5`), when the
// rest of the token reads as a signed 64-bit decimal.
std::optional<std::string_view> sign_prefix(std::string_view token);

// Writes `prefix` and `id` as the text of token `token` of the card in `slot`; the change moves
// the card's entry in its index when it commits (a number written negative is no id).
void write_id(Model::Change& change, uint32_t slot, size_t token, std::string_view prefix,
              int64_t id);

}  // namespace quarvel::edit
