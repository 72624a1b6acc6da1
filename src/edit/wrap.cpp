#include "edit/wrap.hpp"

#include <algorithm>

#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

// The continuation a line break starts: five blanks, so that the line goes on the card above.
constexpr std::string_view kBreak = "\n     ";
constexpr size_t kIndent = kBreak.size() - 1;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The column after `text` written from column `col`: tabs stop at multiples of 8, a UTF-8
// character takes one column, a line feed starts again at 0.
size_t advance(size_t col, std::string_view text) {
  for (char c : text) {
    if (c == '\n')
      col = 0;
    else if (c == '\t')
      col = (col / 8 + 1) * 8;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++col;
  }
  return col;
}

}  // namespace

std::string wrapped(std::string_view text, std::span<const Written> pieces) {
  std::string out;
  if (pieces.empty()) return out;
  size_t from = pieces.front().start;
  size_t col =
      advance(0, text.substr(lines::line_start(text, from), from - lines::line_start(text, from)));
  // Whether a line break may stand at the end of `out`: after a blank, on a line that already
  // holds more than the indent of a continuation.
  auto before = [&](size_t at) {
    return out.empty() ? at > 0 && is_blank(text[at - 1]) : is_blank(out.back());
  };
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Written& piece = pieces[k];
    std::string_view between = text.substr(from, piece.start - from);
    out += between;
    col = advance(col, between);
    size_t rest_end = lines::line_end(text, piece.end);
    if (rest_end > piece.end && text[rest_end - 1] == '\n') --rest_end;
    if (k + 1 < pieces.size()) rest_end = std::min(rest_end, pieces[k + 1].start);
    size_t rest = advance(0, lines::content(text.substr(piece.end, rest_end - piece.end)));
    std::string_view words = piece.words;
    for (bool first = true;; first = false) {
      size_t cut = std::min(words.find(' '), words.size());
      std::string_view word = words.substr(0, cut);
      bool last = cut == words.size();
      size_t width = word.size() + (last ? rest : 0);
      size_t blank = first ? 0 : 1;
      bool may_break = col > kIndent && (!first || (!word.empty() && before(piece.start)));
      if (may_break && col + blank + width > kLineColumns) {
        out += kBreak;
        col = kIndent;
      } else if (!first) {
        out += ' ';
        ++col;
      }
      out += word;
      col = advance(col, word);
      if (last) break;
      words.remove_prefix(cut + 1);
    }
    from = piece.end;
  }
  return out;
}

std::string wrapped(std::string_view text, size_t start, size_t end, std::string_view words) {
  Written piece{start, end, words};
  return wrapped(text, {&piece, 1});
}

}  // namespace quarvel::edit
