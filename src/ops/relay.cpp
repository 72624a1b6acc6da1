#include "ops/relay.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/readers/cell.hpp"
#include "core/text/line_limit.hpp"
#include "syntax/lines.hpp"

namespace quarvel::ops {

namespace {

// An interpolation written out: one token holding several values, blanks between them.
bool writes_out(const TokenEdit& edit) {
  return edit.view().find(' ') != std::string_view::npos;
}

// The lines of `card` that `edits` write values out onto or lengthen past their limit, in
// order, with their offsets in the rewritten text.
std::vector<line_limit::Lengthened> relaid_lines(const Card& card,
                                                 std::span<const TokenEdit> edits) {
  std::vector<line_limit::Lengthened> out;
  std::string_view text = card.text();
  Tokens tokens = card.tokens();
  // Most renumberings lengthen no token of most cards: no line of theirs grows.
  if (std::none_of(edits.begin(), edits.end(), [&](const TokenEdit& e) {
        return e.text.size() > tokens[e.token].len() || writes_out(e);
      }))
    return out;
  // What the edits before a line add to its offset.
  size_t shift = 0;
  for (size_t k = 0; k < edits.size();) {
    size_t start = lines::line_start(text, tokens[edits[k].token].start);
    size_t end = lines::line_end(text, start);
    size_t first = k, at = start + shift;
    ptrdiff_t grown = 0;
    bool written_out = false;
    for (; k < edits.size() && tokens[edits[k].token].start < end; ++k) {
      grown += static_cast<ptrdiff_t>(edits[k].text.size()) -
               static_cast<ptrdiff_t>(tokens[edits[k].token].len());
      written_out = written_out || writes_out(edits[k]);
    }
    shift += grown;
    if (grown <= 0 && !written_out) continue;
    std::string_view content = lines::content(text.substr(start, end - start));
    // A byte takes at most one column but for a tab.
    if (!written_out && content.size() + static_cast<size_t>(grown) <= line_limit::kLineColumns &&
        !std::memchr(content.data(), '\t', content.size()))
      continue;
    size_t width = line_limit::columns(content);
    if (!written_out) {
      std::string line;
      size_t from = start;
      for (size_t e = first; e < k; ++e) {
        const Token& t = tokens[edits[e].token];
        line.append(text.substr(from, t.start - from)).append(edits[e].view());
        from = t.end();
      }
      line.append(text.substr(from, start + content.size() - from));
      if (line_limit::columns(line) <= line_limit::column_limit(width)) continue;
    }
    out.push_back({at, width});
  }
  return out;
}

// The card's text with `edits` written.
std::string written(const Card& card, std::span<const TokenEdit> edits) {
  std::string_view text = card.text();
  std::string out;
  size_t from = 0;
  for (const TokenEdit& e : edits) {
    const Token& t = card.tokens()[e.token];
    out.append(text.substr(from, t.start - from)).append(e.view());
    from = t.end();
  }
  out.append(text.substr(from));
  return out;
}

// The bytes of a cell's geometry in its text once `edits` are written.
Span written_geometry(const Card& card, std::span<const TokenEdit> edits) {
  TokenRange range = cell::layout(card).geometry;
  Span bytes = token_span(card, range.start, range.end);
  Tokens tokens = card.tokens();
  Span out = bytes;
  for (const TokenEdit& e : edits) {
    const Token& t = tokens[e.token];
    size_t len = e.view().size();
    if (t.start < bytes.start) out.start = out.start + len - t.len();
    if (t.start < bytes.end) out.end = out.end + len - t.len();
  }
  return out;
}

}  // namespace

std::optional<std::string> relaid(const Card& card, std::span<const TokenEdit> edits,
                                  std::string_view eol) {
  std::vector<line_limit::Lengthened> lines = relaid_lines(card, edits);
  if (lines.empty()) return std::nullopt;
  std::string text = written(card, edits);
  std::vector<line_limit::Cut> cuts = line_limit::line_cuts(
      text, lines,
      card.kind() == CardKind::Cell ? [&] { return written_geometry(card, edits); }
                                    : line_limit::GeometryOf());
  if (cuts.empty()) return text;
  std::string out;
  out.reserve(text.size() + cuts.size() * (eol.size() + 5));
  out.append(text, 0, cuts.front().start);
  line_limit::append_cut(out, text, cuts, eol);
  out.append(text, cuts.back().end);
  return out;
}

}  // namespace quarvel::ops
