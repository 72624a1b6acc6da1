#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/model/change.hpp"
#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// NotFound unless `slot` holds a live card, of `kind` when one is asked for.
inline std::expected<void, EditError> card_at(const Model& model, uint32_t slot,
                                              std::optional<CardKind> kind = std::nullopt) {
  const Card* card = model.cst().get(slot);
  if (!card || (kind && card->kind() != *kind)) return std::unexpected(EditError::not_found());
  return {};
}

// Runs `edit` with a change of `model` open, and commits the change when `edit` succeeds:
// refused, or stopped by an exception, it leaves the model as it was.
template <class Edit>
std::invoke_result_t<Edit, Model::Change&> changing(Model& model, Edit&& edit) {
  Model::Change change(model);
  auto result = std::forward<Edit>(edit)(change);
  if (result) change.commit();
  return result;
}

}  // namespace quarvel::edit
