#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/diagnostic.hpp"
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

// A line that an edit lengthened: where it starts in the card's text as written, and the
// columns it took before, which set its limit (column_limit).
struct Lengthened {
  size_t start = 0;
  size_t width = 0;
};

// What keeping a line within its limit changes: the bytes [start, end) give way to a line
// break (`eol` and the five blanks of a continuation), or are dropped.
struct Cut {
  size_t start = 0;
  size_t end = 0;
  bool breaks = true;
};

// Gives the bytes a cell's geometry takes in its text.
using GeometryOf = std::function<Span()>;

// The cuts, in order, that keep each of `lines` (ascending, apart) of `text` within its limit
// where it passes it. A line breaks before a value, at the last blank that keeps it within its
// limit (128 at most for a line a break starts), else at the first; never inside a `$` comment
// or before it or a `&`: what followed on the line stays after what comes before it. Inside
// a cell's geometry (`geometry`, asked for only once such a break is looked at), a line may
// also break between tokens written without a blank (after a `:` or `)`, before a `(` or `#`), as a
// line break stands for a blank. A line that grew by no more than the run of blanks before its `$`
// comment takes the growth from that run, keeping one blank, and does not break. Reads each line
// once: the cost is what the lines hold.
std::vector<Cut> line_cuts(std::string_view text, std::span<const Lengthened> lines,
                           const GeometryOf& geometry = {});

// Appends the bytes [cuts.front().start, cuts.back().end) of `text` with `cuts` made.
void append_cut(std::string& out, std::string_view text, std::span<const Cut> cuts,
                std::string_view eol);

// The lines of a card's text that an edit of the bytes [start, end) changes, taken before it:
// the first and the last, each with its width. The edit keeps the bytes before `start` and
// after `end`, so each is found again after it.
struct EditedLines {
  size_t first = 0;  // the first line's offset
  size_t first_width = 0;
  size_t after = 0;  // bytes from `end` to the end of the text
  size_t last_width = 0;
};
EditedLines edited_lines(std::string_view text, size_t start, size_t end);

// Each of `lines` of the card in `slot` (ascending, apart) that passes its limit is broken, in
// one splice; the card is lexed again where it changed.
void keep_within(Model::Change& change, uint32_t slot, std::span<const Lengthened> lines,
                 std::string_view eol);

// After the edit of the card in `slot`: each of the two lines that now passes its limit is
// broken.
void keep_within(Model::Change& change, uint32_t slot, const EditedLines& lines,
                 std::string_view eol);

// The splice, then keep_within for the lines it changed.
void splice_within(Model::Change& change, uint32_t slot, size_t start, size_t end,
                   std::string_view text, std::string_view eol);

}  // namespace quarvel::edit
