#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "core/model/model.hpp"
#include "edit/edit_error.hpp"

namespace quarvel::edit {

// Where a leading message block ends: past its cards, the comment lines among them included;
// 0 for a deck without one.
size_t message_end(const Cst& cst);

// Whether the deck holds a title card.
bool has_title(const Cst& cst);

// Inserts a title card of `line`, which ends with its line break, after a leading message
// block, or at the start of a deck without one. A message block that ends the deck first gets
// the line break and the blank line that close it: a message block runs up to the first blank
// line, and would take in what follows it.
void add_title(Model::Change& change, std::string_view line);

// Replaces the title card's text, or inserts a title card as `add_title` does, so that the
// deck reads back with this title. A text that holds a line break (one ending it aside) is
// refused: the lines after it would write back as cards of their own.
std::expected<void, EditError> set_title(Model& model, std::string_view text);

}  // namespace quarvel::edit
