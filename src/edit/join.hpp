#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/model/error_code.hpp"
#include "syntax/cst.hpp"

// Whether cards that stand next to each other in a block stay apart when the deck is read
// again: a card whose last line ends with `&` goes on over the next line, and a line that
// starts past column 5 goes on the card before it. Comment lines between them change neither.
namespace quarvel::edit {

// Why a card of `text` placed after `before`, the nearest card before it in its block that is
// not a standalone comment, would read back as part of that card; none when it stays apart.
std::optional<ErrorCode> joins_before(std::string_view before, std::string_view text);

// Whether a card of `text` could read back joined to a card next to it wherever it stands: its
// first line starts past column 5, or its last ends with `&`. The cards of a deck as read
// never join otherwise, so a card rewritten in place needs looking at only then.
bool may_join(std::string_view text);

// Why the card at `position` of the document order would not read back as a card of its own,
// with the cards of its block before and after it; none when it would.
std::optional<ErrorCode> join_problem(const Cst& cst, size_t position);

}  // namespace quarvel::edit
