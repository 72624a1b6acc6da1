#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// The edits of any data card: keyword entries against a list the caller gives, read from the
// first token after the card's name, and the words after the name.
struct DataCardMut {
  Model* model = nullptr;
  uint32_t slot = 0;

  std::expected<void, EditError> set_keyword(std::string_view name, std::string_view value,
                                             std::span<const std::string_view> keywords);
  // False when the card has no such keyword.
  std::expected<bool, EditError> remove_keyword(std::string_view name,
                                                std::span<const std::string_view> keywords);
  // Replaces every word after the name (and particle designator) by the given words, trimmed
  // and joined by single blanks; blank words are dropped.
  std::expected<void, EditError> set_words(std::span<const std::string_view> words);
};

}  // namespace quarvel::edit
