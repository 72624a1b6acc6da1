#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/card.hpp"
#include "syntax/storage.hpp"

// The split of one block of deck text into cards: continuation by indentation or `&`,
// leading comment lines kept with the card that follows them.
namespace quarvel::segment {

// One top-level piece of a deck: a blank line, the title line, or a run of lines of a block.
struct Segment {
  enum Tag : uint8_t { Blank = 0, Title = 1, Block = 2 };
  Tag tag;
  CardKind kind;  // for a block: Message, Cell, Surface, Data or Trailing
  size_t start;
  size_t end;  // one past its last line's terminator
  friend bool operator==(const Segment&, const Segment&) = default;
};

// Whether the text's first line opens a message block: `message:` in any case after blanks
// (and a byte order mark).
bool opens_message(std::string_view text);

// The top-level split of a deck text at its blank lines: an optional message block, the
// title, the cell, surface and data blocks, then trailing blocks.
std::vector<Segment> segments(std::string_view text);

// Whether the first LF of the text is preceded by a CR.
bool first_line_crlf(std::string_view text);

// Cards cut from a deck text, borrowing that text and the token storage kept here. They are
// appended to `cards`, or, once `place` has been given counted room, written over that room.
struct alignas(64) Cards {
  PageVector<Card> cards;
  TokenArena tokens;
  // Longest card text; a longer stretch is cut into several cards of the same kind so that
  // token offsets never wrap (only a stretch of 4 GiB or more is ever cut).
  size_t limit = kMaxCardBytes;

  // Writes the next cards over `room` instead; std::logic_error for a card beyond it.
  void place(std::span<Card> room) { next_ = room.data(), stop_ = next_ + room.size(); }
  // Appends the card over text[start, end), lexed for `kind`.
  void add(std::string_view text, size_t start, size_t end, CardKind kind);
  // Hands the memory reserved for more cards and tokens back to the kernel.
  void trim();

 private:
  Card* next_ = nullptr;
  Card* stop_ = nullptr;
  // The long token lengths of the card being lexed.
  std::vector<uint32_t> longs_;
};

// The lengths and kinds of the cards the same calls to `add` give, without lexing them.
struct Bounds {
  size_t limit = kMaxCardBytes;
  PageVector<uint32_t> lengths;
  PageVector<CardKind> kinds;

  void add(std::string_view text, size_t start, size_t end, CardKind kind);
};

// Appends the cards of the lines in [start, end), to a Cards or a Bounds.
template <class Out>
void segment_run(std::string_view text, size_t start, size_t end, CardKind kind, Out& out);

// The card starts at which a large block is cut into pieces for parallel splitting; the first
// is `start`, the last `end`.
std::vector<size_t> split_points(std::string_view text, size_t start, size_t end, size_t pieces);

}  // namespace quarvel::segment
