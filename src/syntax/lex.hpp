#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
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
template <class Emit>
inline size_t lex_line(std::string_view text, size_t readable, size_t pos, Emit& emit) {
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

// The lines of a card text from its start, as lex_each reads them.
template <class Emit>
void lex_card(std::string_view text, size_t readable, CardKind kind, Emit& emit) {
  // Only a data card's first line that is not a comment line can be a label line.
  bool label = kind == CardKind::Data;
  for (size_t pos = 0; pos < text.size();) {
    if (lines::is_comment_line(text.substr(pos))) {
      size_t end = lines::line_end(text, pos);
      emit(pos, lines::content(text.substr(pos, end - pos)).size(), TokenKind::Comment);
      pos = end;
      continue;
    }
    if (std::exchange(label, false))
      if (size_t end = label_line(text, pos, emit)) {
        pos = end;
        continue;
      }
    pos = lex_line(text, readable, pos, emit);
  }
}

// MCNP6 names particles with symbols as well as letters: `/` and `*` the pions, `#` a heavy
// ion, `|` and `!` the muons, `+`, `-`, `<`, `>`, `?`, `%`, `^`, `_`, `~`, `@` others, `-sf` a
// spontaneous-fission source. Where a designator stands, such a word is one Word token.
inline bool is_designator_byte(char c) {
  return (cls(c) & kLetter) ||
         std::string_view(",/*#|!?%^~@<>+-").find(c) != std::string_view::npos;
}

// The end of the designator word at `pos`, which runs to a blank, `=`, `$`, `&`, `(`, `)`,
// `:` or the text's end; `pos` when a byte of it is no designator byte (a digit, say).
inline size_t designator_end(std::string_view text, size_t pos) {
  size_t end = pos;
  for (; end < text.size(); ++end) {
    char c = text[end];
    if ((cls(c) & kSkip) || std::string_view("=$&():").find(c) != std::string_view::npos) break;
    if (!is_designator_byte(c)) return pos;
  }
  return end;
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

// Passes a cell or data card's tokens on to `emit`, a designator word in place of the tokens it
// covers: after a `:` written right after a keyword (`IMP:/`, `F4:N,#`, `+F6:/`), and, outside
// parentheses, among the values of a MODE card and of an SI card with option L. Elsewhere these
// bytes keep their meaning (`1:#2` is a union and a complement).
template <class Emit>
class Designators {
 public:
  Designators(std::string_view text, bool data, Emit& emit)
      : text_(text), emit_(emit), head_(data ? Head::Name : Head::Read) {}

  void operator()(size_t start, size_t len, TokenKind kind) {
    if (start < skip_) return;
    if (kind == TokenKind::Comment || kind == TokenKind::Ampersand) {
      emit_(start, len, kind);
      return;
    }
    if (list_) {
      if (kind == TokenKind::LParen) ++depth_;
      if (kind == TokenKind::RParen && depth_ > 0) --depth_;
      if (depth_ == 0 && designator(start)) return;
    }
    emit_(start, len, kind);
    bool after_name = kind == TokenKind::Colon && start == name_end_;
    name_end_ = names(start, len, kind) ? start + len : std::string_view::npos;
    if (after_name) designator(start + 1);
    if (head_ != Head::Read) read_head(start, len, kind);
  }

 private:
  enum class Head : uint8_t { Name, Option, Read };

  // A word that a `:` and a designator may follow: a keyword, or a name such as `+F6`.
  bool names(size_t start, size_t len, TokenKind kind) const {
    return kind == TokenKind::Word || (kind == TokenKind::Number && len > 1 &&
                                       text_[start] == '+' && (cls(text_[start + 1]) & kLetter));
  }

  bool designator(size_t pos) {
    size_t end = designator_end(text_, pos);
    if (end == pos) return false;
    emit_(pos, end - pos, TokenKind::Word);
    skip_ = end;
    return true;
  }

  void read_head(size_t start, size_t len, TokenKind kind) {
    std::string_view word = text_.substr(start, len);
    if (head_ == Head::Name) {
      if (kind == TokenKind::Star) return;
      ListHead list = kind == TokenKind::Word ? list_head(word) : ListHead::None;
      list_ = list == ListHead::Mode;
      head_ = list == ListHead::Source ? Head::Option : Head::Read;
      return;
    }
    list_ = kind == TokenKind::Word && word.size() == 1 && (word[0] | 0x20) == 'l';
    head_ = Head::Read;
  }

  std::string_view text_;
  Emit& emit_;
  Head head_;
  bool list_ = false;
  size_t depth_ = 0;
  size_t skip_ = 0;  // the end of the last designator word: the lexer's tokens inside it go
  size_t name_end_ = std::string_view::npos;
};

}  // namespace detail

// Calls emit(start, len, kind) for each token of a card text, in order. One pass over the
// text: a line's end is found as it is lexed. `readable` bytes from the text's start may be
// read, no fewer than its size: a card inside a deck is read in whole blocks to its end.
template <class Emit>
void lex_each(std::string_view text, size_t readable, CardKind kind, Emit&& emit) {
  if (!is_lexed(kind)) return;
  if (kind != CardKind::Cell && kind != CardKind::Data) {
    detail::lex_card(text, readable, kind, emit);
    return;
  }
  detail::Designators<std::remove_reference_t<Emit>> designators(text, kind == CardKind::Data,
                                                                 emit);
  detail::lex_card(text, readable, kind, designators);
}

template <class Emit>
void lex_each(std::string_view text, CardKind kind, Emit&& emit) {
  lex_each(text, text.size(), kind, emit);
}

// Whether a data card whose first real token is `word` reads designators on every line (MODE,
// SI): its lines do not lex apart from its head.
inline bool lists_designators(std::string_view word) {
  return detail::list_head(word) != detail::ListHead::None;
}

// The tokens of a card text for its kind; never fails.
std::vector<Token> lex(std::string_view text, CardKind kind);

}  // namespace quarvel::lex
