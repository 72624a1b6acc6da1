#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/model.hpp"
#include "core/readers/cell.hpp"
#include "edit/edit_error.hpp"
#include "syntax/card.hpp"

// Where edits cut and insert inside one card's text. Byte offsets are card-relative.
namespace quarvel::edit {

struct ByteRange {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The offset before the spaces and tabs that end text[0, at), and the one after those that
// start text[at, ...).
size_t blanks_before(std::string_view text, size_t at);
size_t blanks_after(std::string_view text, size_t at);

// What to delete so that the part [start, end) leaves no stray blanks or empty line behind:
// a part alone on its line takes the line with it, and one alone on the card's last line
// also takes a `&` that ends the line before it, so that the card still ends.
ByteRange removal_range(std::string_view text, size_t start, size_t end);

// Whether the byte at `at` belongs to a word (it lies in the text and is no delimiter), so
// that text written right before it would run into that word.
bool word_at(std::string_view text, size_t at);

// Where a `&` that ends the line before offset `line_start` (the start of a line) begins,
// with the blanks before it (and the line break above it when the `&` stands alone on its
// line): deleting from there to the end of that line's content joins the two lines without a
// continuation mark. None when that line does not end in `&`.
std::optional<size_t> continuation_before(std::string_view text, size_t line_start);

// The `&` that ends the last line of the card text that is not a comment line (a `$` comment
// may follow it), with the blanks before it (and the line break above it when the `&` stands
// first on its line); none when that line does not end in `&`.
std::optional<ByteRange> final_mark(std::string_view text);

// Whether the card may hold a comment line or a `&`: a lexed card none of whose tokens is a
// comment or `&` holds neither, and its text, a long line maybe, need not be searched for them.
bool has_line_marks(const Card& card);

// Replaces the bytes of `range` of the card in `slot` by `text` and lexes the card again. When
// `text` is empty and the card did not end in `&` before and does now (the removed line followed a
// mark past a `$` comment or comment lines), the mark goes too, and so does each mark that then
// ends the card, so that the card does not run on into the next one. A `&` that a written text ends
// the card with is the writer's: it stays, for `keep_whole` to refuse. Comment lines a removal
// leaves at the card's end go where a parse puts them (see `hand_on_trailing_comments`).
void replace(Model::Change& change, uint32_t slot, ByteRange range, std::string_view text);

// Puts `text` in place of the bytes [start, end) as `replace` does. An empty text deletes the
// removal range of that part instead, so that no blank line is left to end the block there.
void put(Model::Change& change, uint32_t slot, size_t start, size_t end, std::string_view text);

// The blanks before the card's first line of content when they carry it past column 5, where
// it would read as going on with the card before it.
std::optional<ByteRange> first_line_indent(std::string_view text);

// Where the comment lines that end a card's text start (0 for a text of comment lines only): a
// parse gives such lines to the card after them, or makes them comment cards of their own.
std::optional<size_t> trailing_comments(std::string_view text);

// What a card's text ends with that an edit must not bring: comment lines after its content, a
// `&` that runs it on into the next card. A card without comment lines or `&` ends with
// neither, and its text, a long line maybe, is not searched for them.
struct Ends {
  bool comments = false;
  bool mark = false;
};
Ends ends_of(const Card& card);

// Accepts a change made to `card` when the card still reads back as one card where it stands,
// given how it ended before (`before`); otherwise refuses, and the change, left uncommitted,
// puts the card back. The text a caller passes in (a value, a parameter, a geometry, words)
// may hold line breaks or end in `&`.
std::expected<void, EditError> keep_whole(const Card& card, const Ends& before);

// Writes a number (a finite value as fmt_num writes it, an id) over token `i` of the card in
// `slot`. Over a number it is written in place, as it reads the same; over a token of another
// kind (`x` where the density stands) the line is lexed again, so that the token reads as a
// number, apart from its neighbours. True when written in place: every token keeps its index
// and kind.
bool write_number(Model::Change& change, uint32_t slot, size_t i, std::string_view number);

// `written`, bound for the bytes [start, end) of `text`, with a blank before and after it
// where it would touch a number, word or `#` there: joined, the two would read as one token
// (`-1` and `7` as `-17`) or the `#` would take the number. An empty `written` between two such
// bytes is one blank, so that they stay apart.
std::string apart(std::string_view text, size_t start, size_t end, std::string_view written);

// Refuses caller text bound for a field when it holds `$`: the rest of the line would read
// back as a comment, and whatever followed the field on it would be lost.
std::optional<EditError> comment_in_field(std::string_view text);

// The bytes a parameter covers: from its keyword (or the `*` before it) to the end of its
// value. A parameter without a value ends after its particle designator and its `=`, so
// that a value inserted there or a removal of the span leaves nothing of it behind.
ByteRange param_span(Tokens tokens, const CellParam& param);

// Where text appended to a card goes: after its last real token, so before a trailing `$`
// comment and the final line break.
size_t append_point(const Card& card);

// Where a geometry term goes in front of token `token` ("{} "), or after the card's last
// real token when `token` is past the tokens (" {}"); the offset and the text to insert.
std::pair<size_t, std::string> empty_geometry_anchor(const Card& card, size_t token,
                                                     std::string_view term);

}  // namespace quarvel::edit
