#pragma once

#include <cstdint>

namespace quarvel {

// The block a card stands in; never derived from the card's contents.
enum class CardKind : uint8_t {
  Title = 0,
  Cell = 1,
  Surface = 2,
  Data = 3,
  Comment = 4,
  Blank = 5,
  Message = 6,
  Trailing = 7,
};

// Title, blank and message cards are kept as text only.
constexpr bool is_lexed(CardKind kind) {
  return kind != CardKind::Title && kind != CardKind::Blank && kind != CardKind::Message;
}

}  // namespace quarvel
