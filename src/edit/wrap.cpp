#include "edit/wrap.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/readers/cell.hpp"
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

namespace {

// Whether `s` written from column `col` passes column `room`; reads no further than that.
bool passes(size_t col, std::string_view s, size_t room) {
  for (char c : s)
    if ((col = advance(col, c)) > room) return true;
  return false;
}

// Whether a geometry written without blanks may break before offset `at` of `s`: after a `:`
// or `)`, before a `(` or a `#` that does not follow a `#`.
bool between_terms(std::string_view s, size_t at) {
  char before = s[at - 1], after = s[at];
  if (is_blank(before) || is_blank(after) || after == '&') return false;
  return before == ':' || before == ')' || ((after == '(' || after == '#') && before != '#');
}

// The cut that takes what a line of `now` columns grew by past `width` from the run of blanks
// before its `$` comment, keeping one blank, when that brings it within `limit`.
std::optional<Cut> narrowed(std::string_view content, size_t width, size_t now, size_t limit) {
  size_t stop = content.find('$');
  if (stop == content.npos) return std::nullopt;
  size_t run = stop;
  while (run > 0 && content[run - 1] == ' ')
    --run;
  size_t blanks = stop - run;
  if (blanks < 2) return std::nullopt;
  size_t take = std::min(now - width, blanks - 1);
  if (advance(advance(0, content.substr(0, stop - take)), content.substr(stop)) > limit)
    return std::nullopt;
  return Cut{stop - take, stop, false};
}

// Where a line's content, at offset `at` of its card's text, may break.
struct Breaks {
  std::string_view content;
  size_t offset;
  size_t stop;  // its `$`: past it every blank is the comment's own
  const GeometryOf& geometry;
  mutable std::optional<Span> terms;  // the geometry, asked for once a break may lie in it

  // The break that starts at offset `p`: a run of blanks that neither the comment nor a `&`
  // follows, or a place between geometry terms.
  std::optional<Cut> at(size_t p) const {
    if (p == 0 || p >= stop) return std::nullopt;
    if (!is_blank(content[p])) {
      if (!between_terms(content, p) || !geometry) return std::nullopt;
      if (!terms) terms = geometry();
      if (offset + p > terms->start && offset + p < terms->end) return Cut{p, p};
      return std::nullopt;
    }
    if (is_blank(content[p - 1])) return std::nullopt;
    size_t end = p;
    while (end < stop && is_blank(content[end]))
      ++end;
    if (end == stop || content[end] == '&') return std::nullopt;
    return Cut{p, end};
  }
};

// Appends the cuts that keep the line `content`, at offset `at` of its card's text, within the
// limit of `width`; `geometry` is in bytes of the card's text.
void cut_line(std::string_view content, size_t at, size_t width, const GeometryOf& geometry,
              std::vector<Cut>& out) {
  bool flat = plain(content);
  size_t limit = column_limit(width), now = flat ? content.size() : advance(0, content);
  if (now <= limit) return;
  if (std::optional<Cut> cut = narrowed(content, width, now, limit)) {
    out.push_back({at + cut->start, at + cut->end, false});
    return;
  }
  Breaks breaks{content, at, std::min(content.find('$'), content.size()), geometry, {}};
  size_t from = 0, col = 0, room = limit;
  while (flat ? col + content.size() - from > room : passes(col, content.substr(from), room)) {
    // The last break that leaves the line within its room, else the first break; none within
    // a continuation's indent, as a line that holds no more gains nothing by one.
    std::optional<Cut> fits, first;
    if (flat) {
      // A column a byte: the last break is looked for back from the room's end.
      size_t indent = from + kIndent + 1 - col, last = from + room - col;
      for (size_t p = std::min(last + 1, breaks.stop); !fits && p-- > indent;)
        fits = breaks.at(p);
      for (size_t p = std::max(indent, last + 1); !fits && !first && p < breaks.stop; ++p)
        first = breaks.at(p);
    } else {
      for (size_t i = from, c = col; i < breaks.stop; c = advance(c, content[i++])) {
        std::optional<Cut> here = c > kIndent ? breaks.at(i) : std::nullopt;
        if (!here) continue;
        if (!first) first = here;
        if (c > room) break;
        fits = here;
      }
    }
    std::optional<Cut> cut = fits ? fits : first;
    if (!cut) break;
    out.push_back({at + cut->start, at + cut->end});
    from = cut->end;
    col = kIndent;
    room = std::min(limit, kLongLineColumns);
  }
}

}  // namespace

std::vector<Cut> line_cuts(std::string_view text, std::span<const Lengthened> lines,
                           const GeometryOf& geometry) {
  std::vector<Cut> out;
  for (const Lengthened& line : lines) {
    size_t end = lines::line_end(text, line.start);
    cut_line(lines::content(text.substr(line.start, end - line.start)), line.start, line.width,
             geometry, out);
  }
  return out;
}

void append_cut(std::string& out, std::string_view text, std::span<const Cut> cuts,
                std::string_view eol) {
  size_t from = cuts.front().start;
  for (const Cut& cut : cuts) {
    out.append(text.substr(from, cut.start - from));
    if (cut.breaks) break_line(out, eol);
    from = cut.end;
  }
}

namespace {

// The content of the line that starts at `start`.
std::string_view line_at(std::string_view text, size_t start) {
  return lines::content(text.substr(start, lines::line_end(text, start) - start));
}

// The bytes of a cell's geometry, where its terms may break without a blank.
Span geometry_of(const Card& card) {
  TokenRange range = cell::layout(card).geometry;
  return token_span(card, range.start, range.end);
}

}  // namespace

// An edit within one line measures that line once: on a card of one long line each measure
// reads the whole card.
EditedLines edited_lines(std::string_view text, size_t start, size_t end) {
  size_t first = lines::line_start(text, start), last = lines::line_start(text, end);
  size_t first_width = columns(line_at(text, first));
  size_t last_width = last == first ? first_width : columns(line_at(text, last));
  return {first, first_width, text.size() - end, last_width};
}

void keep_within(Model::Change& change, uint32_t slot, std::span<const Lengthened> lines,
                 std::string_view eol) {
  const Card& card = change.card(slot);
  std::string_view text = card.text();
  std::vector<Cut> cuts =
      line_cuts(text, lines,
                card.kind() == CardKind::Cell ? [&] { return geometry_of(card); } : GeometryOf());
  if (cuts.empty()) return;
  std::string laid;
  append_cut(laid, text, cuts, eol);
  change.splice(slot, cuts.front().start, cuts.back().end, laid);
}

void keep_within(Model::Change& change, uint32_t slot, const EditedLines& lines,
                 std::string_view eol) {
  std::string_view text = change.card(slot).text();
  size_t last = lines::line_start(text, text.size() - lines.after);
  Lengthened edited[] = {{lines.first, lines.first_width}, {last, lines.last_width}};
  keep_within(change, slot, std::span<const Lengthened>(edited, last == lines.first ? 1 : 2), eol);
}

void splice_within(Model::Change& change, uint32_t slot, size_t start, size_t end,
                   std::string_view text, std::string_view eol) {
  EditedLines lines = edited_lines(change.card(slot).text(), start, end);
  change.splice(slot, start, end, text);
  keep_within(change, slot, lines, eol);
}

}  // namespace quarvel::edit
