#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "syntax/card.hpp"

// Lines the module writes values onto stay within the columns MCNP reads: 80 before version 6.2
// (128 since), and whatever lies past them is dropped without notice. A line break the module
// writes is `eol`, the deck's own line ending, followed by the five blanks that continue the card.
namespace quarvel::line_limit {

inline constexpr size_t kLineColumns = 80;
inline constexpr size_t kLongLineColumns = 128;
// The blanks a continuation starts with, so that the line goes on the card above.
inline constexpr size_t kIndent = 5;

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Ends the line and starts a continuation.
void break_line(std::string& out, std::string_view eol);

// The column after `c` (or `text`) written at column `col`: tabs stop at multiples of 8, a UTF-8
// character takes one column, a line feed starts again at 0. Inline: the writers call it for
// every byte they place.
inline size_t advance(size_t col, char c) {
  if (c == '\n') return 0;
  if (c == '\t') return (col / 8 + 1) * 8;
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? col + 1 : col;
}

inline size_t advance(size_t col, std::string_view text) {
  for (char c : text)
    col = advance(col, c);
  return col;
}

// Whether a text holds no tab, line feed or multi-byte character, so that it takes a column a
// byte: true of most lines, and every value setter measures the lines it writes on.
bool plain(std::string_view s);

// Whether writing `written` over `removed`, on one line, can make the line take more columns:
// more bytes, a tab, which may reach the next stop, or more characters than `removed` held, as
// where two ASCII bytes replace one character of two. A tab taken out counts as the one column
// it took at least.
inline bool widens(std::string_view removed, std::string_view written) {
  if (written.size() > removed.size()) return true;
  if (written.empty()) return false;
  auto starts_char = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  size_t put = 0, taken = 0;
  for (char c : written) {
    if (c == '\t') return true;
    put += starts_char(c);
  }
  for (char c : removed)
    taken += starts_char(c);
  return put > taken;
}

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

// A line of a card's text that takes a column a byte (no tab, line feed or multi-byte
// character), as measured once: its bytes [start, next), `next` being its line feed or the
// text's end, and its first `$` at `stop` (npos: none). A run of edits on one long line follows
// it from edit to edit (`after`) rather than reading the line again.
struct FlatLine {
  size_t start = 0;
  size_t next = 0;
  size_t stop = std::string_view::npos;
  friend bool operator==(const FlatLine&, const FlatLine&) = default;
};

// The line `text` holds at `start`, when it takes a column a byte.
std::optional<FlatLine> flat_line(std::string_view text, size_t start);
// The same, for a line known to take a column a byte and to end at `end` (lines::line_end).
FlatLine flat_line(std::string_view text, size_t start, size_t end);

// What `line` is once `written` takes the place of the bytes [start, end) of its text: moved by
// an edit before it, cut at the first line feed written inside it, lengthened or shortened by
// an edit within it; nullopt when that is not known from the edit alone (an edit across its
// ends, bytes that take no column a byte, its `$` written over).
std::optional<FlatLine> after(const FlatLine& line, size_t start, size_t end,
                              std::string_view written);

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
// once, and one that `known` describes only about its breaks: the cost is what the lines hold.
std::vector<Cut> line_cuts(std::string_view text, std::span<const Lengthened> lines,
                           const GeometryOf& geometry = {},
                           const std::optional<FlatLine>& known = std::nullopt);

// Appends the bytes [cuts.front().start, cuts.back().end) of `text` with `cuts` made.
void append_cut(std::string& out, std::string_view text, std::span<const Cut> cuts,
                std::string_view eol);

}  // namespace quarvel::line_limit
