#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/model/card_edit.hpp"
#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// An edit of the live card in `slot`, of `kind` when one is asked for; NotFound otherwise.
inline std::expected<CardEdit, EditError> card_at(Model& model, uint32_t slot,
                                                  std::optional<CardKind> kind = std::nullopt) {
  // Built in place and returned by name: an edit is not small to move.
  std::expected<CardEdit, EditError> card(std::in_place, model, slot);
  if (!*card || (kind && (*card)->kind() != *kind)) card = std::unexpected(EditError::not_found());
  return card;
}

}  // namespace quarvel::edit
