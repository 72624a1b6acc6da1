#include "edit/wrap.hpp"

#include <algorithm>

#include "core/text/ascii.hpp"
#include "core/text/line_limit.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

using line_limit::advance;
using line_limit::break_line;
using line_limit::is_blank;
using line_limit::kIndent;
using line_limit::kLineColumns;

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

}  // namespace quarvel::edit
