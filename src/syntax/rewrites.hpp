#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel {

// The token rewrites of many cards, gathered on one worker for Cst::rewrite_many: each card's
// edits in ascending token order, checked against the card as they come, their texts copied
// into storage of the list's own. A rewrite of a whole deck gathers a million cards' edits:
// flat lists and texts in large chunks cost a few allocations where a list per card cost three.
class Rewrites {
 public:
  // Adds the edits of `card` (its slot is where they go); throws what Card::rewrite_tokens
  // would throw for them, adding nothing.
  void add(const Card& card, std::span<const TokenEdit> edits);

  // Adds the whole new text of `card`, which is lexed again when it is written: a line broken
  // anew moves every token after it. Throws std::length_error for a text of 4 GiB or more.
  void add_text(const Card& card, std::string_view text);

  // The cards given edits, and those given whole texts.
  size_t size() const { return cards_.size() + texts_.size(); }

 private:
  friend class Cst;
  // Card i's edits are edits_[first(i), first(i + 1)); its text is `len` bytes once they are
  // written, reckoned once, as the edits are checked. Whether they are written where the tokens
  // stand is decided when they are written: a copy of the tree made in between shares the card.
  struct Entry {
    uint32_t slot;
    uint32_t first;
    uint32_t len;
  };
  struct Text {
    uint32_t slot;
    std::string_view text;
  };
  // The edits of cards_[i].
  std::span<const TokenText> edits(size_t i) const;
  // `text` copied where it stays while the list lives.
  const char* keep(std::string_view text);

  static constexpr size_t kChunk = size_t{64} << 10;
  std::vector<Entry> cards_;
  std::vector<TokenText> edits_;
  std::vector<Text> texts_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  // The room the rewritten cards take from a fill shared by the list (Card::fill_needed), as
  // they were when their edits were added: the fill grows should they ask for more.
  size_t fill_bytes_ = 0, fill_tokens_ = 0;
};

}  // namespace quarvel
