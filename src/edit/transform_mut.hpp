#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The edits of one `TRn` or `*TRn` transform card.
struct TransformMut {
  Model* model = nullptr;
  uint32_t slot = 0;

  // In place, keeping what stands between the values, when the card holds as many plain
  // numbers as there are values; otherwise the values written as one run. The count is not
  // checked: a card the reader refuses shows in its diagnostics.
  std::expected<void, EditError> set_values(std::span<const double> values);
  // `TR3` becomes `TR5`; the cards that use the transform keep their number.
  std::expected<void, EditError> set_id(int64_t id);
};

// Adds a transform card at the end of the data block, or right after the data card in slot
// `after`; a text that is no `TRn` card is refused and the deck left as it was.
std::expected<TransformMut, EditError> add_transform(Model& model, std::string_view text,
                                                     std::optional<uint32_t> after = std::nullopt);

}  // namespace quarvel::edit
