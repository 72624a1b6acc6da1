#include "edit/wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/text/ascii.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

// The blanks a continuation starts with, so that the line goes on the card above.
constexpr size_t kIndent = 5;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Ends the line and starts a continuation.
void break_line(std::string& out, std::string_view eol) {
  out += eol;
  out.append(kIndent, ' ');
}

// The column after `c` written at column `col`: tabs stop at multiples of 8, a UTF-8 character
// takes one column, a line feed starts again at 0.
size_t advance(size_t col, char c) {
  if (c == '\n') return 0;
  if (c == '\t') return (col / 8 + 1) * 8;
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? col + 1 : col;
}

size_t advance(size_t col, std::string_view text) {
  for (char c : text)
    col = advance(col, c);
  return col;
}

// Whether a line holds no tab, line feed or multi-byte character, so that it takes a column a
// byte: true of most lines, and every value setter measures the lines it writes on. Eight bytes
// at a time for the high bits, and the library's vectorised search for the two others.
bool plain(std::string_view s) {
  if (s.empty()) return true;
  if (std::memchr(s.data(), '\t', s.size()) || std::memchr(s.data(), '\n', s.size())) return false;
  uint64_t high = 0;
  size_t i = 0;
  for (uint64_t word; i + sizeof word <= s.size(); i += sizeof word) {
    std::memcpy(&word, s.data() + i, sizeof word);
    high |= word;
  }
  for (; i < s.size(); ++i)
    high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080u) == 0;
}

}  // namespace

std::string wrapped(std::string_view text, std::span<const Written> pieces, std::string_view eol) {
  std::string out;
  if (pieces.empty()) return out;
  size_t from = pieces.front().start;
  size_t line = lines::line_start(text, from);
  size_t col = advance(0, text.substr(line, from - line));
  // Puts `unit` after a separator (`blank`: one of ours, else the text's own), on a new line
  // when the two would pass the last column, with the text `tail` after it; a line that holds
  // no more than the indent of a continuation gains nothing by a break. A tail too long for
  // any line that holds the unit is left out of the count: it gets a line of its own (and
  // after a lone blank, which is all there is to place, the break is that line).
  auto place = [&](std::string_view unit, bool blank, std::string_view tail) {
    bool after_blank =
        blank || (out.empty() ? from > 0 && is_blank(text[from - 1]) : is_blank(out.back()));
    size_t width = (blank ? 1 : 0) + advance(0, unit);
    bool tail_fits = unit.empty() || advance(kIndent + width, tail) <= kLineColumns;
    size_t end = tail_fits ? advance(col + width, tail) : col + width;
    if (after_blank && col > kIndent && end > kLineColumns) {
      break_line(out, eol);
      col = kIndent;
    } else if (blank) {
      out += ' ';
      ++col;
    }
    out += unit;
    col = advance(col, unit);
  };
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Written& piece = pieces[k];
    std::string_view between = text.substr(from, piece.start - from);
    out += between;
    col = advance(col, between);
    from = piece.start;
    // What follows the piece on its line, up to the next piece, stays after its last unit.
    size_t rest_end = std::min(lines::line_end(text, piece.end), text.size());
    if (k + 1 < pieces.size()) rest_end = std::min(rest_end, pieces[k + 1].start);
    std::string_view rest = lines::content(text.substr(piece.end, rest_end - piece.end));
    std::string_view words = piece.words;
    bool lead = words.starts_with(' '), trail = words.ends_with(' ');
    words = words.substr(lead ? 1 : 0, words.size() - (lead ? 1 : 0) - (trail ? 1 : 0));
    for (bool first = true; !words.empty(); first = false) {
      size_t cut = 0;
      for (size_t n = 0; n < piece.group && cut < words.size(); ++n)
        cut = std::min(words.find(' ', cut + (n > 0 ? 1 : 0)), words.size());
      bool last = cut == words.size();
      place(words.substr(0, cut), lead || !first, last && !trail ? rest : std::string_view{});
      words.remove_prefix(std::min(cut + 1, words.size()));
    }
    if (trail) place({}, true, rest);
    from = piece.end;
    // What follows on the line and no longer fits after the words starts a line of its own,
    // its own blanks kept after the break.
    bool starts_apart = from < text.size() && is_blank(text[from]);
    if (starts_apart && !ascii::trim(rest).empty() && col > kIndent &&
        advance(col, rest) > kLineColumns) {
      break_line(out, eol);
      col = kIndent;
    }
  }
  return out;
}

std::string wrapped(std::string_view text, size_t start, size_t end, std::string_view words,
                    std::string_view eol, size_t group) {
  Written piece{start, end, words, group};
  return wrapped(text, {&piece, 1}, eol);
}

size_t columns(std::string_view content) {
  return plain(content) ? content.size() : advance(0, content);
}

size_t column_limit(size_t width) {
  if (width <= kLineColumns) return kLineColumns;
  return width <= kLongLineColumns ? kLongLineColumns : width;
}

std::optional<std::string> broken(std::string_view content, size_t limit, std::string_view eol) {
  // Past a `$` every blank is the comment's own.
  size_t stop = std::min(content.find('$'), content.size());
  std::string out;
  size_t from = 0, col = 0, room = limit;
  while (advance(col, content.substr(from)) > room) {
    // The last break that leaves the line within its room, else the first break: a line that
    // holds no more than a continuation's indent gains nothing by one.
    std::optional<size_t> fits, first;
    for (size_t i = from, c = col; i < stop;) {
      if (!is_blank(content[i])) {
        c = advance(c, content[i++]);
        continue;
      }
      size_t run = i, before = c;
      while (i < stop && is_blank(content[i]))
        c = advance(c, content[i++]);
      if (i == stop || content[i] == '&' || before <= kIndent) continue;
      if (!first) first = run;
      if (before > room) break;
      fits = run;
    }
    std::optional<size_t> at = fits ? fits : first;
    if (!at) break;
    out += content.substr(from, *at - from);
    break_line(out, eol);
    from = *at;
    while (is_blank(content[from]))
      ++from;
    col = kIndent;
    room = std::min(limit, kLongLineColumns);
  }
  if (out.empty()) return std::nullopt;
  out += content.substr(from);
  return out;
}

namespace {

// The content of the line that starts at `start`.
std::string_view line_at(std::string_view text, size_t start) {
  return lines::content(text.substr(start, lines::line_end(text, start) - start));
}

// Breaks the line that starts at `start` when it passes `limit`.
void break_within(Model::Change& change, uint32_t slot, size_t start, size_t limit,
                  std::string_view eol) {
  std::string_view content = line_at(change.card(slot).text(), start);
  if (columns(content) <= limit) return;
  if (std::optional<std::string> laid = broken(content, limit, eol))
    change.splice(slot, start, start + content.size(), *laid);
}

}  // namespace

// An edit within one line measures that line once: on a card of one long line each measure
// reads the whole card.
EditedLines edited_lines(std::string_view text, size_t start, size_t end) {
  size_t first = lines::line_start(text, start), last = lines::line_start(text, end);
  size_t first_limit = column_limit(columns(line_at(text, first)));
  size_t last_limit = last == first ? first_limit : column_limit(columns(line_at(text, last)));
  return {first, first_limit, text.size() - end, last_limit};
}

void keep_within(Model::Change& change, uint32_t slot, const EditedLines& lines,
                 std::string_view eol) {
  // The last line first: a break drops the blanks it stands in, which may lie after the edited
  // bytes, and only the lines after a break move.
  std::string_view text = change.card(slot).text();
  size_t last = lines::line_start(text, text.size() - lines.after);
  if (last != lines.first) break_within(change, slot, last, lines.last_limit, eol);
  break_within(change, slot, lines.first, lines.first_limit, eol);
}

void splice_within(Model::Change& change, uint32_t slot, size_t start, size_t end,
                   std::string_view text, std::string_view eol) {
  EditedLines lines = edited_lines(change.card(slot).text(), start, end);
  change.splice(slot, start, end, text);
  keep_within(change, slot, lines, eol);
}

}  // namespace quarvel::edit
