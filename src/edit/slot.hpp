#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The live card in `slot`, of `kind` when one is asked for; NotFound otherwise.
inline std::expected<Card*, EditError> card_at(Model& model, uint32_t slot,
                                               std::optional<CardKind> kind = std::nullopt) {
  Card* card = model.card_mut(slot);
  if (!card || (kind && card->kind() != *kind)) return std::unexpected(EditError::not_found());
  return card;
}

}  // namespace quarvel::edit
