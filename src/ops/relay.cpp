#include "ops/relay.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "edit/line_end.hpp"
#include "edit/wrap.hpp"
#include "syntax/lines.hpp"

namespace quarvel::ops {

namespace {

// An interpolation written out: one token holding several values, blanks between them.
bool writes_out(const TokenEdit& edit) {
  return edit.view().find(' ') != std::string_view::npos;
}

}  // namespace

void relaid_lines(const Card& card, std::span<const TokenEdit> edits, size_t place,
                  std::vector<RelaidLine>& out) {
  std::string_view text = card.text();
  Tokens tokens = card.tokens();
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
    out.push_back({place, at, limit});
  }
}

void relay(Model& model, const Rewrites& list, std::span<const RelaidLine> lines) {
  std::string_view eol = edit::line_end(model.cst());
  // From the last line to the first, so that the offsets of those before stay.
  for (size_t n = lines.size(); n-- > 0;) {
    const RelaidLine& line = lines[n];
    Card* card = model.card_mut(list.slot(line.place));
    std::string_view text = card->text();
    std::string_view content =
        lines::content(text.substr(line.start, lines::line_end(text, line.start) - line.start));
    // Written back as it is, a line is lexed again.
    std::string laid = edit::broken(content, line.limit, eol).value_or(std::string(content));
    card->splice(line.start, line.start + content.size(), laid);
  }
}

}  // namespace quarvel::ops
