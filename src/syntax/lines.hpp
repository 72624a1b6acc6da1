#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The line rules every part of the card syntax applies. Byte tests on ASCII only; nothing
// here allocates.
namespace quarvel::lines {

// One past the LF that ends the line starting at `pos`, or the end of the text.
inline size_t line_end(std::string_view text, size_t pos) {
  const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
  return lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1 : text.size();
}

// The line without its final LF, then without a CR that ends what remains.
inline std::string_view content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The text without one final LF and a CR just before it: a card's text as a line of content.
inline std::string_view without_break(std::string_view text) {
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  return text;
}

inline bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

// Column after a space or a tab at `column` (1-based; tab stops at 9, 17, 25, ...).
inline size_t advance_column(size_t column, char c) {
  return c == '\t' ? ((column - 1) & ~size_t{7}) + 9 : column + 1;
}

// Offset of the first byte of `line` that is neither space nor tab, and its column.
struct Indent {
  size_t offset;
  size_t column;
};
inline Indent indent(std::string_view line) {
  size_t i = 0, column = 1;
  while (i < line.size() && is_blank_byte(line[i]))
    column = advance_column(column, line[i++]);
  return {i, column};
}

// Empty, or only spaces and tabs, once the terminator is dropped.
inline bool is_blank(std::string_view line) {
  std::string_view c = content(line);
  return indent(c).offset == c.size();
}

// A `c` or `C` at offset `i` of `line`, alone: the line's content ends after it (a LF, a CR
// before a LF or the end, or the end) or goes on after a space or tab.
inline bool is_comment_mark(std::string_view line, size_t i) {
  if (i >= line.size() || (line[i] != 'c' && line[i] != 'C')) return false;
  if (++i == line.size() || line[i] == '\n' || is_blank_byte(line[i])) return true;
  return line[i] == '\r' && (i + 1 == line.size() || line[i + 1] == '\n');
}

// A `c` or `C` at column 5 or less, alone or followed by a space or tab. `line` starts at the
// line's start and may run on past its end: the lexer hands it the rest of the card, so that no
// line end is looked for first. Inline, and the scan of the indent stops past column 5: the
// lexer and the segmenter ask it of every line.
inline bool is_comment_line(std::string_view line) {
  size_t i = 0, column = 1;
  while (i < line.size() && column <= 5 && is_blank_byte(line[i]))
    column = advance_column(column, line[i++]);
  return column <= 5 && is_comment_mark(line, i);
}

// What the line rules make of a line: blank, a comment line, or content whose first byte
// stands at column 5 or less (it may open a card) or beyond (it continues one).
enum class Shape : uint8_t { Blank, Comment, Opening, Indented };

// One scan of the indent for all three tests, which the segmenter asks of every line.
inline Shape shape(std::string_view line) {
  std::string_view c = content(line);
  Indent in = indent(c);
  if (in.offset == c.size()) return Shape::Blank;
  if (in.column > 5) return Shape::Indented;
  return is_comment_mark(line, in.offset) ? Shape::Comment : Shape::Opening;
}

// The content cut at its first `$`, trailing blanks removed, ends with `&`.
bool ends_with_continuation(std::string_view line);

// Where the line holding offset `at` starts: after the last LF in [floor, at), else `floor`.
inline size_t line_start(std::string_view text, size_t at, size_t floor = 0) {
  if (at <= floor) return floor;
  const void* lf = memrchr(text.data() + floor, '\n', at - floor);
  return lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1 : floor;
}

// Where the run of comment lines ending at the line start `at` begins, not before `floor`;
// `at` itself when the line before it is no comment line.
inline size_t comment_run_start(std::string_view text, size_t floor, size_t at) {
  while (at > floor) {
    size_t begin = line_start(text, at - 1, floor);
    if (!is_comment_line(text.substr(begin, at - begin))) break;
    at = begin;
  }
  return at;
}

}  // namespace quarvel::lines
