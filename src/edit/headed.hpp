#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/model.hpp"
#include "core/readers/data.hpp"
#include "edit/edit_error.hpp"

// What the data-card handles (material, transform, any data card) share.
namespace quarvel::edit {

// The head of the live data card in `slot`; NotFound for no data card, `no_head` for one
// without a head.
std::expected<DataHead, EditError> data_card_at(const Model& model, uint32_t slot,
                                                ErrorCode no_head);

// The head of the live data card in `slot` when it is `mnemonic` (`m`, `tr`) with a number;
// NotFound otherwise. A card of the cell or surface block that reads like one is no material or
// transform: the indices hold data cards only.
std::expected<DataHead, EditError> headed_at(const Model& model, uint32_t slot,
                                             std::string_view mnemonic);

// Writes `id` in place of the number of the card's name word (`M1` becomes `M7`, `*TR3` keeps
// its star), which moves the card's entry in its index.
std::expected<void, EditError> set_head_id(Model& model, uint32_t slot, std::string_view mnemonic,
                                           int64_t id);

// The tokens from `start` to the card's end that are neither comments nor `&`.
std::vector<uint32_t> value_tokens(const Card& card, size_t start);

// Writes `text` over the values `words` of the card in `slot` (as `value_tokens` gives them
// after `head`), or after the head when there are none. A first value that touched the word
// before it (`tr2*0`) leaves the text apart from that word: joined to the name, the values would
// rename the card.
void put_values(Model::Change& change, uint32_t slot, const DataHead& head,
                std::span<const uint32_t> words, std::string_view text);

// Whether `text` lexes, on its own, as one number or word covering all of it: a text that can
// stand as one token of a card without changing the tokens around it.
bool is_one_word(std::string_view text);

}  // namespace quarvel::edit
