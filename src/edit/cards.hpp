#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/model.hpp"
#include "edit/edit_cache.hpp"
#include "edit/edit_error.hpp"

// Whole-card edits: adding, inserting, replacing and removing cards. A written card is checked
// and the edit undone when it does not read or would not read back as one card where it
// stands. The texts may be views into the model's own cards.
namespace quarvel::edit {

// Where the body of the deck starts: after a leading message block with its blank line, and
// after the title.
size_t body_start(const Cst& cst);

// Where `add_card` puts a card of `kind`: right after the last card of that kind, else at the
// start of its block; an error when the deck lacks the blank lines that open the block.
std::expected<size_t, EditError> placement(const Cst& cst, CardKind kind);

// Adds a card at the end of the block of its kind (the start of that block when the deck has
// none of that kind yet) and gives its slot. A deck that is only a message block first gets
// the blank line that ends it and an empty title, taken away again when the card is refused.
std::expected<uint32_t, EditError> add_card(Model& model, CardKind kind, std::string_view text);

// Adds a data card as add_card does, or right after the data card in slot `after` as
// insert_card_after does, and keeps it only when its head is `mnemonic` (`m`, `tr`) with a
// number; otherwise the deck is left as it was and the text is refused with "`{text}` is not
// {what}".
std::expected<uint32_t, EditError> add_headed_card(Model& model, std::string_view text,
                                                   std::string_view mnemonic, std::string_view what,
                                                   std::optional<uint32_t> after = std::nullopt);

// Inserts a card right after the card in slot `after`, which must stand where a card of
// `kind` belongs and be no comment line of its own, and gives its slot.
std::expected<uint32_t, EditError> insert_card_after(Model& model, uint32_t after, CardKind kind,
                                                     std::string_view text);

// Replaces the whole text of a cell, surface or data card; its kind never changes.
std::expected<void, EditError> replace_card_text(Model& model, uint32_t slot,
                                                 std::string_view text);

// Takes a card out of the deck; a cell or surface first loses its entry in the data cards
// that hold one per cell or per surface. False when the slot holds no card of the deck, or
// the title, a blank line or the message block, which the blocks after them stand on. Refused,
// with nothing changed, when such a data card would be left holding a value no card reads.
// A run of removals that keeps `cache` finds those data cards once.
std::expected<bool, EditError> remove_card(Model& model, uint32_t slot, EditCache* cache = nullptr);

// Why a freshly written card cannot stay: "{message}: `{text}`"; none when it reads.
std::optional<EditError> written_card_problem(const Model& model, uint32_t slot);

// Hands the comment lines that end the card in `slot` (left there when an edit took the content
// line after them) to where a parse of the deck puts them: the front of the card after it, else
// one comment card per line right after it.
void hand_on_trailing_comments(Model::Change& change, uint32_t slot);

}  // namespace quarvel::edit
