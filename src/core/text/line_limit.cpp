#include "core/text/line_limit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "syntax/lines.hpp"

namespace quarvel::line_limit {

void break_line(std::string& out, std::string_view eol) {
  out += eol;
  out.append(kIndent, ' ');
}

// Eight bytes at a time for the high bits, and the library's vectorised search for the two
// others.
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

size_t columns(std::string_view content) {
  return plain(content) ? content.size() : advance(0, content);
}

size_t column_limit(size_t width) {
  if (width <= kLineColumns) return kLineColumns;
  return width <= kLongLineColumns ? kLongLineColumns : width;
}

FlatLine flat_line(std::string_view text, size_t start, size_t end) {
  size_t next = end > start && text[end - 1] == '\n' ? end - 1 : end;
  size_t stop = text.substr(start, next - start).find('$');
  return FlatLine{start, next, stop == std::string_view::npos ? stop : start + stop};
}

std::optional<FlatLine> flat_line(std::string_view text, size_t start) {
  size_t end = lines::line_end(text, start);
  if (!plain(lines::content(text.substr(start, end - start)))) return std::nullopt;
  return flat_line(text, start, end);
}

std::optional<FlatLine> after(const FlatLine& line, size_t start, size_t end,
                              std::string_view written) {
  size_t npos = std::string_view::npos;
  if (start > line.next) return line;
  size_t size = end - start;
  if (end < line.start) {
    // Before its line feed: only where it lies moves.
    auto moved = [&](size_t at) { return at == npos ? at : at - size + written.size(); };
    return FlatLine{moved(line.start), moved(line.next), moved(line.stop)};
  }
  // An edit across either end of the line joins it to another.
  if (start < line.start || end > line.next) return std::nullopt;
  size_t feed = written.find('\n');
  std::string_view kept = written.substr(0, feed);
  if (!plain(kept)) return std::nullopt;
  size_t put = kept.find('$');
  FlatLine out = line;
  if (feed != npos) {
    // The line now ends at the first line feed written: what followed is on another line.
    out.next = start + feed;
    if (line.stop == npos || line.stop >= start) out.stop = put == npos ? npos : start + put;
    return out;
  }
  out.next = line.next - size + written.size();
  if (line.stop != npos && line.stop < start) return out;
  if (put != npos) {
    out.stop = start + put;
  } else if (line.stop != npos) {
    // A `$` written over may have had another after it, which only reading the line finds.
    if (line.stop < end) return std::nullopt;
    out.stop = line.stop - size + written.size();
  }
  return out;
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
// `stop`: where its `$` stands (its size: none).
std::optional<Cut> narrowed(std::string_view content, size_t stop, size_t width, size_t now,
                            size_t limit) {
  if (stop == content.size()) return std::nullopt;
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
// `known_stop`: for a line known to take a column a byte, where its `$` stands (its size: none).
void cut_line(std::string_view content, size_t at, size_t width, const GeometryOf& geometry,
              std::vector<Cut>& out, std::optional<size_t> known_stop = std::nullopt) {
  bool flat = known_stop || plain(content);
  size_t limit = column_limit(width), now = flat ? content.size() : advance(0, content);
  if (now <= limit) return;
  size_t stop = known_stop ? *known_stop : std::min(content.find('$'), content.size());
  if (std::optional<Cut> cut = narrowed(content, stop, width, now, limit)) {
    out.push_back({at + cut->start, at + cut->end, false});
    return;
  }
  Breaks breaks{content, at, stop, geometry, {}};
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
                           const GeometryOf& geometry, const std::optional<FlatLine>& known) {
  std::vector<Cut> out;
  for (const Lengthened& line : lines) {
    if (known && known->start == line.start) {
      std::string_view content = lines::content(text.substr(line.start, known->next - line.start));
      size_t stop = std::min(known->stop - line.start, content.size());
      cut_line(content, line.start, line.width, geometry, out, stop);
      continue;
    }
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

}  // namespace quarvel::line_limit
