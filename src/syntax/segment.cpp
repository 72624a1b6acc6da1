#include "syntax/segment.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"
#include "syntax/pool.hpp"

namespace quarvel::segment {

namespace {

// The card open while a block is walked: from `start` to the end of its last line.
struct Open {
  bool open = false;
  size_t start = 0;
  size_t end = 0;
};

// Comment lines seen since the last content line, from `start`.
struct Comments {
  bool pending = false;
  size_t start = 0;
};

// Cards larger than this are lexed twice (count, then fill) so a reservation never exceeds
// what the card needs by much.
constexpr size_t kCountFirst = size_t{1} << 16;

// The longest prefix of [start, end) no longer than `limit`, ending after a LF when one lies
// inside it, else on a UTF-8 character boundary.
size_t cut(std::string_view text, size_t start, size_t end, size_t limit) {
  if (end - start <= limit) return end;
  size_t stop = start + limit;
  const void* lf = memrchr(text.data() + start, '\n', limit);
  if (lf) return static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  while (stop > start + 1 && (static_cast<unsigned char>(text[stop]) & 0xC0) == 0x80)
    --stop;
  return stop;
}

size_t count_tokens(std::string_view text, size_t readable, CardKind kind) {
  size_t n = 0;
  lex::lex_each(text, readable, kind, [&](size_t, size_t, TokenKind) { ++n; });
  return n;
}

// Whether the nearest earlier line of `pos` that is neither a comment nor blank ends with the
// continuation mark; a blank line or `floor` ends the search.
bool continues_previous(std::string_view text, size_t floor, size_t pos) {
  while (pos > floor) {
    size_t ls = lines::line_start(text, pos - 1, floor);
    std::string_view line = text.substr(ls, pos - ls);
    if (lines::is_blank(line)) return false;
    if (!lines::is_comment_line(line)) return lines::ends_with_continuation(line);
    pos = ls;
  }
  return false;
}

// The first card start at or after `cand` in [start, end), its leading comments included;
// `end` when there is none.
size_t next_card_start(std::string_view text, size_t start, size_t end, size_t cand) {
  Comments run;
  for (size_t pos = cand; pos < end;) {
    size_t le = std::min(lines::line_end(text, pos), end);
    lines::Shape shape = lines::shape(text.substr(pos, le - pos));
    if (shape == lines::Shape::Blank) {
      run.pending = false;
    } else if (shape == lines::Shape::Comment) {
      if (!run.pending) run = {true, pos};
    } else if (shape == lines::Shape::Indented || continues_previous(text, start, pos)) {
      run.pending = false;
    } else {
      return run.pending ? run.start : pos;
    }
    pos = le;
  }
  return end;
}

// The end of the line at `pos`, as lines::line_end gives it, and whether an `&` stands in the
// line: only such a line can ask for a continuation, and most lines hold none. Sixteen bytes at
// a time, the two searches in one.
struct LineEnd {
  size_t end;
  bool amp;
};
LineEnd scan_line(std::string_view text, size_t pos) {
  const char* p = text.data();
  bool amp = false;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), mark = _mm_set1_epi8('&');
  for (; pos + 16 <= text.size(); pos += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
    auto lfs = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    auto marks = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark)));
    if (lfs) {
      auto i = static_cast<unsigned>(std::countr_zero(lfs));
      return {pos + i + 1, amp || (marks & ((uint32_t{1} << i) - 1)) != 0};
    }
    amp |= marks != 0;
  }
#endif
  size_t end = lines::line_end(text, pos);
  return {end, amp || std::memchr(p + pos, '&', end - pos) != nullptr};
}

}  // namespace

void Cards::add(std::string_view text, size_t start, size_t end, CardKind kind) {
  while (start < end) {
    size_t stop = cut(text, start, end, limit);
    std::string_view body = text.substr(start, stop - start);
    size_t readable = text.size() - start;
    size_t room = body.size() > kCountFirst ? count_tokens(body, readable, kind) : body.size();
    PackedToken* out = is_lexed(kind) ? tokens.reserve(room) : nullptr;
    size_t n = 0;
    TokenMarks marks;
    longs_.clear();
    lex::lex_each(body, readable, kind, [&](size_t s, size_t len, TokenKind k) {
      new (out + n++)
          PackedToken(Token(static_cast<uint32_t>(s), static_cast<uint32_t>(len), k), longs_);
      marks.see(k);
    });
    std::span<PackedToken> toks = out ? tokens.commit(n) : std::span<PackedToken>();
    Card card = Card::borrowing(body, toks, longs_, kind, marks);
    if (!next_) {
      cards.push_back(std::move(card));
    } else if (next_ == stop_) {
      throw std::logic_error("more cards than the room counted for them");
    } else {
      *next_++ = std::move(card);
    }
    start = stop;
  }
}

void Cards::trim() {
  tokens.trim();
  pages::trim(cards.data(), cards.capacity() * sizeof(Card), cards.size() * sizeof(Card));
}

void Bounds::add(std::string_view text, size_t start, size_t end, CardKind kind) {
  while (start < end) {
    size_t stop = cut(text, start, end, limit);
    lengths.push_back(static_cast<uint32_t>(stop - start));
    kinds.push_back(kind);
    start = stop;
  }
}

namespace {

// Appends each line of the pending comment run, up to `end`, as its own comment card.
template <class Out>
void flush_comments(std::string_view text, Comments& run, size_t end, Out& out) {
  if (!run.pending) return;
  for (size_t pos = run.start; pos < end;) {
    size_t le = std::min(lines::line_end(text, pos), end);
    out.add(text, pos, le, CardKind::Comment);
    pos = le;
  }
  run.pending = false;
}

// Appends the open card, if any, lexed for `kind`, and closes it.
template <class Out>
void close(std::string_view text, Open& card, CardKind kind, Out& out) {
  if (!card.open) return;
  out.add(text, card.start, card.end, kind);
  card.open = false;
}

}  // namespace

template <class Out>
void segment_run(std::string_view text, size_t start, size_t end, CardKind kind, Out& out) {
  Open card;
  Comments run;
  bool continuation = false;
  for (size_t pos = start; pos < end;) {
    auto [le, amp] = scan_line(text, pos);
    le = std::min(le, end);
    std::string_view line = text.substr(pos, le - pos);
    lines::Shape shape = lines::shape(line);
    if (shape == lines::Shape::Blank) {
      close(text, card, kind, out);
      flush_comments(text, run, pos, out);
      out.add(text, pos, le, CardKind::Blank);
      continuation = false;
    } else if (shape == lines::Shape::Comment) {
      if (!run.pending) run = {true, pos};
    } else {
      if (!(card.open && (shape == lines::Shape::Indented || continuation))) {
        close(text, card, kind, out);
        card = {true, run.pending ? run.start : pos, le};
      }
      run.pending = false;
      card.end = le;
      continuation = amp && lines::ends_with_continuation(line);
    }
    pos = le;
  }
  close(text, card, kind, out);
  flush_comments(text, run, end, out);
}

template void segment_run(std::string_view, size_t, size_t, CardKind, Cards&);
template void segment_run(std::string_view, size_t, size_t, CardKind, Bounds&);

std::vector<size_t> split_points(std::string_view text, size_t start, size_t end, size_t pieces) {
  std::vector<size_t> points{start};
  size_t chunk = (end - start) / pieces;
  for (size_t i = 1; i < pieces; ++i) {
    size_t cand = std::min(lines::line_end(text, start + i * chunk), end);
    cand = lines::comment_run_start(text, start, cand);
    size_t point = next_card_start(text, start, end, cand);
    if (point < end && point > points.back()) points.push_back(point);
  }
  points.push_back(end);
  return points;
}

}  // namespace quarvel::segment

namespace quarvel::segment {

namespace {

// Calls f(q + 1) for each LF at q in [from, to) that is followed by a byte no greater than a
// space: the only lines after the first that can be blank. Sixteen bytes at a time where the
// text allows, so that the many lines that open with anything else cost nothing more.
template <class F>
void each_blank_opening(std::string_view text, size_t from, size_t to, F&& f) {
  const char* p = text.data();
  size_t q = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' ');
  for (; q + 16 < std::min(to, text.size()); q += 16) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q + 1));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(next, space), next);
    auto hits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lf), low)));
    for (; hits; hits &= hits - 1)
      f(q + static_cast<size_t>(std::countr_zero(hits)) + 1);
  }
#endif
  for (; q < to && q + 1 < text.size(); ++q)
    if (p[q] == '\n' && static_cast<unsigned char>(p[q + 1]) <= ' ') f(q + 1);
}

// One past the end of the line at `pos` when it is blank (spaces and tabs, then a LF, a CR
// that ends the line or the text, or the end), else 0; most lines are told by their first bytes.
size_t blank_line_end(std::string_view text, size_t pos) {
  size_t i = pos;
  while (i < text.size() && lines::is_blank_byte(text[i]))
    ++i;
  if (i < text.size() && text[i] == '\r') ++i;
  if (i == text.size()) return i;
  if (text[i] == '\n') return i + 1;
  return 0;
}

// Blank-line ranges of the text, in order. A line holding the byte-order mark is never blank.
// Large texts are scanned in parallel pieces, each taking the lines that start inside it.
std::vector<std::pair<size_t, size_t>> blank_lines(std::string_view text) {
  auto scan = [&](size_t a, size_t b, std::vector<std::pair<size_t, size_t>>& out) {
    auto take = [&](size_t pos) {
      if (size_t end = blank_line_end(text, pos)) out.emplace_back(pos, end);
    };
    if (a == 0) take(0);
    // A line starts inside [a, b) after a LF in [a - 1, b - 1).
    each_blank_opening(text, a == 0 ? 0 : a - 1, b - 1, take);
  };
  std::vector<std::pair<size_t, size_t>> out;
  if (text.size() < (size_t{1} << 20)) {
    scan(0, text.size(), out);
  } else {
    std::vector<std::vector<std::pair<size_t, size_t>>> parts(pool::pieces(text.size()));
    pool::for_each_range(text.size(), [&](size_t i, size_t a, size_t b) { scan(a, b, parts[i]); });
    for (auto& p : parts)
      out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

}  // namespace

bool opens_message(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view c = lines::content(text.substr(0, lines::line_end(text, 0)));
  c.remove_prefix(lines::indent(c).offset);
  if (c.size() < 8) return false;
  constexpr std::string_view kMessage = "message:";
  for (size_t i = 0; i < 8; ++i)
    if ((c[i] | (c[i] >= 'A' && c[i] <= 'Z' ? 0x20 : 0)) != kMessage[i]) return false;
  return true;
}

std::vector<Segment> segments(std::string_view text) {
  std::vector<Segment> out;
  if (text.empty()) return out;
  std::vector<std::pair<size_t, size_t>> blanks = blank_lines(text);
  size_t title = 0;
  auto blank = blanks.begin();
  if (opens_message(text)) {
    if (blank == blanks.end()) return {{Segment::Block, CardKind::Message, 0, text.size()}};
    out.push_back({Segment::Block, CardKind::Message, 0, blank->first});
    out.push_back({Segment::Blank, CardKind::Blank, blank->first, blank->second});
    title = blank->second;
  }
  if (title >= text.size()) return out;
  size_t pos = lines::line_end(text, title);
  out.push_back({Segment::Title, CardKind::Title, title, pos});
  while (blank != blanks.end() && blank->first < pos)
    ++blank;

  constexpr CardKind kNamed[] = {CardKind::Cell, CardKind::Surface, CardKind::Data};
  for (size_t block = 0; pos < text.size(); ++block) {
    CardKind kind = block < 3 ? kNamed[block] : CardKind::Trailing;
    size_t stop = blank == blanks.end() ? text.size() : blank->first;
    if (stop > pos) out.push_back({Segment::Block, kind, pos, stop});
    if (blank == blanks.end()) break;
    out.push_back({Segment::Blank, CardKind::Blank, blank->first, blank->second});
    pos = blank->second;
    ++blank;
  }
  return out;
}

bool first_line_crlf(std::string_view text) {
  size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r';
}

}  // namespace quarvel::segment
