#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/model.hpp"

namespace quarvel::edit {

// The deck's line ending: CR LF when its first line ends so, else LF.
inline std::string_view line_end(const Cst& cst) {
  return cst.crlf() ? "\r\n" : "\n";
}

// New card text with the deck's line ending: one trailing LF (and a CR before it) dropped,
// then CR LF when `crlf` is set, else LF.
std::string terminate(bool crlf, std::string_view text);

// Whether a written card text holds a blank line: read again, the deck would end the card's
// block there, and the cards after it would fall into the next block.
bool holds_blank_line(std::string_view text);

// Whether a written card text holds the start of a second card: a content line after the first
// that starts within the first five columns while the content line before it does not end with
// `&` would read back as a card of its own.
bool holds_second_card(std::string_view text);

// The line break to end a card with when its text has none (the last card of a deck written
// without one), so that a card placed after it starts a line of its own; empty when it has one.
std::string_view missing_break(const Cst& cst, const Card& card);

// Ends the text of the card in `slot` with that break: through `change`, or for good.
void end_with_break(Model::Change& change, uint32_t slot);
void end_with_break(Model& model, uint32_t slot);

}  // namespace quarvel::edit
