#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Values the module writes in runs go onto lines within 80 columns; the line rule itself is
// line_limit's, kept at the commit of every change.
namespace quarvel::edit {

// Words the module writes in place of the bytes [start, end) of a card's text, joined by single
// blanks; they may also begin or end with a blank. A line breaks only before every `group`-th
// word, so that a group (a ZAID and its fraction) stays on one line.
struct Written {
  size_t start = 0;
  size_t end = 0;
  std::string_view words;
  size_t group = 1;
};

// What to put in place of [pieces.front().start, pieces.back().end) of `text` (pieces in
// ascending order, apart): the bytes between the pieces as they are, and each piece's words
// where they fit; a group that would pass column 80 starts a new line of five blanks in place
// of the blank before it. The last group of a piece counts with the text that follows it on its
// line up to the next piece, which stays after it; a blank that ends the piece may give way to
// a line break before that text. Lines the text held before keep their length.
std::string wrapped(std::string_view text, std::span<const Written> pieces, std::string_view eol);

// The same for one piece.
std::string wrapped(std::string_view text, size_t start, size_t end, std::string_view words,
                    std::string_view eol, size_t group = 1);

}  // namespace quarvel::edit
