#include "ops/relay.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "edit/wrap.hpp"
#include "syntax/lines.hpp"

namespace quarvel::ops {

namespace {

// An interpolation written out: one token holding several values, blanks between them.
bool writes_out(const TokenEdit& edit) {
  return edit.view().find(' ') != std::string_view::npos;
}

// A line to write again: `start` is its offset in the rewritten text.
struct Relaid {
  size_t start = 0;
  size_t limit = 0;
};

// The lines of `card` that `edits` write values out onto or lengthen past their limit, in
// order.
std::vector<Relaid> relaid_lines(const Card& card, std::span<const TokenEdit> edits) {
  std::vector<Relaid> out;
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
    if (!written_out && content.size() + static_cast<size_t>(grown) <= edit::kLineColumns &&
        !std::memchr(content.data(), '\t', content.size()))
      continue;
    size_t limit = edit::column_limit(edit::columns(content));
    if (!written_out) {
      std::string line;
      size_t from = start;
      for (size_t e = first; e < k; ++e) {
        const Token& t = tokens[edits[e].token];
        line.append(text.substr(from, t.start - from)).append(edits[e].view());
        from = t.end();
      }
      line.append(text.substr(from, start + content.size() - from));
      if (edit::columns(line) <= limit) continue;
    }
    out.push_back({at, limit});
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

}  // namespace

std::optional<std::string> relaid(const Card& card, std::span<const TokenEdit> edits,
                                  std::string_view eol) {
  std::vector<Relaid> lines = relaid_lines(card, edits);
  if (lines.empty()) return std::nullopt;
  std::string text = written(card, edits);
  // From the last line to the first, so that the offsets of those before stay.
  for (size_t n = lines.size(); n-- > 0;) {
    const Relaid& line = lines[n];
    std::string_view content = lines::content(
        std::string_view(text).substr(line.start, lines::line_end(text, line.start) - line.start));
    if (std::optional<std::string> laid = edit::broken(content, line.limit, eol))
      text.replace(line.start, content.size(), *laid);
  }
  return text;
}

}  // namespace quarvel::ops
