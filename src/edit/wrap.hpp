#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/model/change.hpp"
#include "syntax/card.hpp"

// Lines the module writes values onto stay within the columns MCNP reads: 80 before version 6.2
// (128 since), and whatever lies past them is dropped without notice. A line break the module
// writes is `eol`, the deck's own line ending, followed by the five blanks that continue the card.
namespace quarvel::edit {

inline constexpr size_t kLineColumns = 80;
inline constexpr size_t kLongLineColumns = 128;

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

// The columns a line's content takes: a tab stops at a multiple of 8, a UTF-8 character takes
// one column.
size_t columns(std::string_view content);

// The most columns a line that took `width` columns may take once the module lengthened it:
// 80 for a line within 80 and 128 for one within 128, which MCNP reads whole, else `width`.
size_t column_limit(size_t width);

// The content of one line broken before tokens onto continuation lines, so that each line
// takes at most `limit` columns (128 at most for a line the break starts) where a blank lets
// it; none when the line fits as it is or no break shortens it. A break stands only before a
// value, never inside a `$` comment or before it or a `&`: what followed on the line stays
// after what comes before it.
std::optional<std::string> broken(std::string_view content, size_t limit, std::string_view eol);

// The lines of a card's text that an edit of the bytes [start, end) changes, taken before it:
// the first and the last, each with its limit. The edit keeps the bytes before `start` and
// after `end`, so each is found again after it.
struct EditedLines {
  size_t first = 0;  // the first line's offset
  size_t first_limit = 0;
  size_t after = 0;  // bytes from `end` to the end of the text
  size_t last_limit = 0;
};
EditedLines edited_lines(std::string_view text, size_t start, size_t end);

// After the edit of the card in `slot`: each of the two lines that now passes its limit is
// broken, and the card lexed again.
void keep_within(Model::Change& change, uint32_t slot, const EditedLines& lines,
                 std::string_view eol);

// The splice, then keep_within for the lines it changed.
void splice_within(Model::Change& change, uint32_t slot, size_t start, size_t end,
                   std::string_view text, std::string_view eol);

}  // namespace quarvel::edit
