#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/kind.hpp"
#include "syntax/lines.hpp"
#include "syntax/token.hpp"

namespace quarvel::lex {

namespace detail {

// Byte classes, one table lookup per byte in the hot loop.
enum : uint8_t {
  kDelimiter = 1,  // ends a word
  kSkip = 2,       // tab, LF, CR, space
  kDigit = 4,
  kLetter = 8,  // ASCII letter or `_`
  kSign = 16,   // `+`, `-`, `.`
  // A byte of a particle designator: a letter, `,` or one of the symbols MCNP6 names
  // particles with.
  kDesignator = 32,
  kRunEnd = 64,  // ends a designator word: blanks, `=`, `$`, `&`, `(`, `)`, `:`
};

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (char c : std::string_view("\t\n\r #$&()*:<="))
    t[static_cast<uint8_t>(c)] |= kDelimiter;
  for (char c : std::string_view("\t\n\r "))
    t[static_cast<uint8_t>(c)] |= kSkip;
  for (int c = '0'; c <= '9'; ++c)
    t[c] |= kDigit;
  for (int c = 'a'; c <= 'z'; ++c)
    t[c] |= kLetter;
  for (int c = 'A'; c <= 'Z'; ++c)
    t[c] |= kLetter;
  t['_'] |= kLetter;
  t['+'] |= kSign;
  t['-'] |= kSign;
  t['.'] |= kSign;
  for (int c = 0; c < 256; ++c)
    if (t[c] & kLetter) t[c] |= kDesignator;
  for (char c : std::string_view(",/*#|!?%^~@<>+-"))
    t[static_cast<uint8_t>(c)] |= kDesignator;
  for (char c : std::string_view("\t\n\r =$&():"))
    t[static_cast<uint8_t>(c)] |= kRunEnd;
  return t;
}
inline constexpr std::array<uint8_t, 256> kClasses = make_classes();

inline uint8_t cls(char c) {
  return kClasses[static_cast<uint8_t>(c)];
}

constexpr TokenKind single_kind(char c) {
  switch (c) {
    case '#':
      return TokenKind::Hash;
    case '(':
      return TokenKind::LParen;
    case ')':
      return TokenKind::RParen;
    case '*':
      return TokenKind::Star;
    case ':':
      return TokenKind::Colon;
    case '<':
      return TokenKind::Less;
    case '=':
      return TokenKind::Equals;
    default:
      return TokenKind::Ampersand;
  }
}

// SCn / FCn: at least 3 bytes, `s` or `f`, then `c`, then only digits.
inline bool is_label_name(std::string_view w) {
  if (w.size() < 3) return false;
  char a = w[0] | 0x20, b = w[1] | 0x20;
  if ((a != 's' && a != 'f') || b != 'c') return false;
  for (size_t i = 2; i < w.size(); ++i)
    if (!(cls(w[i]) & kDigit)) return false;
  return true;
}

inline TokenKind word_kind(uint8_t first, bool digits) {
  return (first & kDigit) || ((first & kSign) && digits) ? TokenKind::Number
         : (first & kLetter)                             ? TokenKind::Word
                                                         : TokenKind::Other;
}

// Thirty-two bytes of a line, one bit per byte: delimiters, bytes the lexer skips, LFs and digits.
// Bytes past the text count as delimiters the lexer skips.
struct Block {
  uint32_t delim = 0;
  uint32_t skip = 0;
  uint32_t lf = 0;
  uint32_t digit = 0;
};
inline constexpr size_t kBlock = 32;

// The bits of the 16 bytes at `p`, a byte at a time: where SSE2 is missing, and the reference
// the SSE2 form is tested against.
inline Block classify16_bytes(const char* p) {
  Block b;
  for (size_t i = 0; i < 16; ++i) {
    uint8_t k = cls(p[i]);
    uint32_t bit = uint32_t{1} << i;
    b.delim |= k & kDelimiter ? bit : 0;
    b.skip |= k & kSkip ? bit : 0;
    b.lf |= p[i] == '\n' ? bit : 0;
    b.digit |= k & kDigit ? bit : 0;
  }
  return b;
}

// The bits of the 16 bytes at `p`.
inline Block classify16(const char* p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  __m128i lf = eq('\n');
  __m128i skip = _mm_or_si128(_mm_or_si128(lf, eq('\r')), _mm_or_si128(eq(' '), eq('\t')));
  __m128i marks = _mm_or_si128(_mm_or_si128(_mm_or_si128(eq('#'), eq('$')), eq('&')),
                               _mm_or_si128(_mm_or_si128(eq('('), eq(')')), eq('*')));
  marks = _mm_or_si128(marks, _mm_or_si128(_mm_or_si128(eq(':'), eq('<')), eq('=')));
  // '0'..'9' moved to the bottom of the signed range, where one compare finds them.
  __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                 _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  return {bits(_mm_or_si128(skip, marks)), bits(skip), bits(lf), bits(digit)};
#else
  return classify16_bytes(p);
#endif
}

// The bits of the block at `p`, of which `avail` bytes belong to the text and `readable`, no
// fewer, may be read.
inline Block classify(const char* p, size_t avail, size_t readable) {
  char tail[kBlock];
  if (readable < kBlock) {
    std::memset(tail, 0, kBlock);
    p = static_cast<const char*>(std::memcpy(tail, p, readable));
  }
  Block lo = classify16(p), hi = classify16(p + 16);
  Block b = {lo.delim | hi.delim << 16, lo.skip | hi.skip << 16, lo.lf | hi.lf << 16,
             lo.digit | hi.digit << 16};
  if (avail < kBlock) {
    uint32_t past = ~((uint32_t{1} << avail) - 1);
    b.delim |= past;
    b.skip |= past;
  }
  return b;
}

// MCNP6 names particles with symbols as well as letters: `/` and `*` the pions, `#` a heavy
// ion, `|` and `!` the muons, `+`, `-`, `<`, `>`, `?`, `%`, `^`, `_`, `~`, `@` others, `-sf` a
// spontaneous-fission source. Where a designator stands, such a word is one Word token. It runs
// from `pos` to a blank, `=`, `$`, `&`, `(`, `)`, `:` or the text's end, its `end`; or it stops
// at a byte that is no designator byte (a digit, say), its `end` then, and is none.
struct DesignatorRun {
  size_t end;
  bool ok;
};

inline DesignatorRun designator_run(std::string_view text, size_t pos) {
  for (size_t end = pos; end < text.size(); ++end) {
    uint8_t k = cls(text[end]);
    if (k & kRunEnd) return {end, true};
    if (!(k & kDesignator)) return {end, false};
  }
  return {text.size(), true};
}

// Whether the word at `start`, after a `:`, lexes as one Word as it is: it starts with a letter
// and no `#`, `*` or `<` ends it. The usual `IMP:N=` stops here, in a byte or two.
inline bool lexes_whole(std::string_view text, size_t start) {
  if (start == text.size() || !(cls(text[start]) & kLetter)) return false;
  size_t w = start;
  while (w < text.size() && !(cls(text[w]) & kDelimiter))
    ++w;
  return w == text.size() || (cls(text[w]) & kRunEnd);
}

// Whether the word that ends at the `:` at `at` is a keyword (it starts with a letter, or with
// `+` and a letter). Out of line, so that the rare call keeps the hot loop's registers.
[[gnu::noinline]] inline bool keyword_before(std::string_view text, size_t at) {
  size_t i = at;
  while (i > 0 && !(cls(text[i - 1]) & kDelimiter))
    --i;
  if (i == at) return false;
  return (cls(text[i]) & kLetter) || (text[i] == '+' && i + 1 < at && (cls(text[i + 1]) & kLetter));
}

// After a `:` written right after a keyword (`IMP:/`, `F4:N,#`, `+F6:/`) a designator stands:
// the end of the designator word after the `:` at `at`, or 0 when there is none, or when the
// word lexes as one Word anyway. The word after the `:` is looked at first: after a union's `:`
// (`-8:-3`, `1:2`) it fails within a byte or two.
inline size_t colon_designator(std::string_view text, size_t at) {
  size_t start = at + 1;
  DesignatorRun run = designator_run(text, start);
  if (!run.ok || run.end == start || lexes_whole(text, start)) return 0;
  return keyword_before(text, at) ? run.end : 0;
}

// The data cards whose values are designators: MODE, and SI once its option is L.
enum class ListHead : uint8_t { None, Mode, Source };

inline ListHead list_head(std::string_view word) {
  auto is = [&](size_t i, char c) { return i < word.size() && (word[i] | 0x20) == c; };
  if (word.size() == 4 && is(0, 'm') && is(1, 'o') && is(2, 'd') && is(3, 'e'))
    return ListHead::Mode;
  if (word.size() < 3 || !is(0, 's') || !is(1, 'i')) return ListHead::None;
  for (size_t i = 2; i < word.size(); ++i)
    if (!(cls(word[i]) & kDigit)) return ListHead::None;
  return ListHead::Source;
}

// The word from `pos` to the next delimiter, byte by byte; gives where it ends.
template <class Emit>
inline size_t long_word(std::string_view text, size_t pos, Emit& emit) {
  size_t start = pos;
  uint8_t seen = 0;
  while (pos < text.size() && !(cls(text[pos]) & kDelimiter))
    seen |= cls(text[pos++]);
  emit(start, pos - start, word_kind(cls(text[start]), seen & kDigit));
  return pos;
}

// The tokens of the line from `pos`, which is neither a comment line nor a label line; gives one
// past its LF, or the end of the text, of which `readable` bytes may be read. A block of bytes at a
// time: its bits say where words, marks and the line end lie, so no byte is tested one by one and
// the line end is not searched for first. A block never starts inside a word.
// `designators`: whether a designator may follow a keyword's `:` (cell and data cards).
template <class Emit>
inline size_t lex_line(std::string_view text, size_t readable, size_t pos, bool designators,
                       Emit& emit) {
  const char* p = text.data();
  while (pos < text.size()) {
    Block m = classify(p + pos, text.size() - pos, readable - pos);
    uint32_t word = ~m.delim;
    uint32_t starts = word & ~(word << 1);
    uint32_t events = starts | (m.delim & ~m.skip) | m.lf;
    size_t next = pos + kBlock;
    for (; events; events &= events - 1) {
      unsigned i = static_cast<unsigned>(std::countr_zero(events));
      size_t at = pos + i;
      if (m.lf >> i & 1) return at + 1;
      if (starts >> i & 1) {
        uint32_t after = m.delim >> i;
        if (!after) {
          // The word runs past the block: the next block starts with it, or, when it fills the
          // whole block, it is read to its end.
          next = i > 0 ? at : long_word(text, at, emit);
          break;
        }
        unsigned len = static_cast<unsigned>(std::countr_zero(after));
        emit(at, len, word_kind(cls(p[at]), m.digit >> i & ((uint32_t{1} << len) - 1)));
      } else if (p[at] == '$') {
        size_t end = lines::line_end(text, at);
        emit(at, lines::content(text.substr(at, end - at)).size(), TokenKind::Comment);
        return end;
      } else {
        // A designator after a keyword's `:` is emitted whole, and the next block starts
        // after it.
        if (p[at] == ':' && designators) [[unlikely]]
          if (size_t end = colon_designator(text, at)) {
            emit(at, 1, TokenKind::Colon);
            emit(at + 1, end - at - 1, TokenKind::Word);
            next = end;
            break;
          }
        emit(at, 1, single_kind(p[at]));
      }
    }
    pos = next;
  }
  return text.size();
}

// A data card's label line from `pos` (SCn or FCn, then free text kept as one comment): emits
// its tokens and gives one past its end; 0 when the line is no label line.
template <class Emit>
inline size_t label_line(std::string_view text, size_t pos, Emit& emit) {
  char first = text[pos] | 0x20;
  if (first != 's' && first != 'f') return 0;
  size_t end = lines::line_end(text, pos);
  size_t content_end = pos + lines::content(text.substr(pos, end - pos)).size();
  const char* p = text.data();
  size_t w = pos;
  while (w < content_end && !(cls(p[w]) & kDelimiter))
    ++w;
  if (!is_label_name(text.substr(pos, w - pos))) return 0;
  emit(pos, w - pos, TokenKind::Word);
  while (w < content_end && lines::is_blank_byte(p[w]))
    ++w;
  if (w < content_end) emit(w, content_end - w, TokenKind::Comment);
  return end;
}

// Whether the data card whose first line that is not a comment line starts at `pos` is a MODE
// or SI card: its name, after blanks and a `*`. Only a name starting with `m` or `s` is read.
inline bool names_designator_list(std::string_view text, size_t pos) {
  while (pos < text.size() && ((cls(text[pos]) & kSkip) || text[pos] == '*'))
    ++pos;
  if (pos == text.size() || ((text[pos] | 0x20) != 'm' && (text[pos] | 0x20) != 's')) return false;
  size_t end = pos;
  while (end < text.size() && !(cls(text[end]) & kDelimiter))
    ++end;
  return list_head(text.substr(pos, end - pos)) != ListHead::None;
}

// The tokens of a MODE or SI card, its values read as designators. Out of line and into a list
// of its own: the rare card keeps the hot lexing loop small.
std::vector<Token> designator_list(std::string_view text, size_t readable);

// The tokens of a card text. A data card's first line that is not a comment line may be a
// label line, and its name may make it a MODE or SI card, whose values are designators.
template <class Emit>
void lex_card(std::string_view text, size_t readable, CardKind kind, Emit& emit) {
  bool designators = kind == CardKind::Cell || kind == CardKind::Data;
  bool first = kind == CardKind::Data;
  for (size_t pos = 0; pos < text.size();) {
    if (lines::is_comment_line(text.substr(pos))) {
      size_t end = lines::line_end(text, pos);
      emit(pos, lines::content(text.substr(pos, end - pos)).size(), TokenKind::Comment);
      pos = end;
      continue;
    }
    if (std::exchange(first, false)) {
      if (size_t end = label_line(text, pos, emit)) {
        pos = end;
        continue;
      }
      if (names_designator_list(text, pos)) {
        for (const Token& t : designator_list(text, readable))
          if (t.start >= pos) emit(t.start, t.len(), t.kind);
        return;
      }
    }
    pos = lex_line(text, readable, pos, designators, emit);
  }
}

}  // namespace detail

// Whether a card text, as a data card, reads designators among its values on every line
// (MODE, SI): its lines do not lex apart from its name.
inline bool lists_designators(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && lines::is_comment_line(text.substr(pos)))
    pos = lines::line_end(text, pos);
  return detail::names_designator_list(text, pos);
}

// Calls emit(start, len, kind) for each token of a card text, in order. One pass over the
// text: a line's end is found as it is lexed. `readable` bytes from the text's start may be
// read, no fewer than its size: a card inside a deck is read in whole blocks to its end.
template <class Emit>
void lex_each(std::string_view text, size_t readable, CardKind kind, Emit&& emit) {
  if (is_lexed(kind)) detail::lex_card(text, readable, kind, emit);
}

template <class Emit>
void lex_each(std::string_view text, CardKind kind, Emit&& emit) {
  lex_each(text, text.size(), kind, emit);
}

// The tokens of a card text for its kind; never fails.
std::vector<Token> lex(std::string_view text, CardKind kind);

}  // namespace quarvel::lex
