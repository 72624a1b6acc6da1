#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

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

// Tokens of one line that is neither a comment line nor a label line.
template <class Emit>
inline void lex_line(const char* text, size_t pos, size_t end, size_t content_end, Emit& emit) {
  while (pos < end) {
    char c = text[pos];
    uint8_t k = cls(c);
    if (k & kSkip) {
      ++pos;
    } else if (k & kDelimiter) {
      if (c == '$') {
        emit(pos, content_end - pos, TokenKind::Comment);
        pos = end;
      } else {
        emit(pos, 1, single_kind(c));
        ++pos;
      }
    } else {
      size_t start = pos;
      uint8_t seen = 0;
      while (pos < end && !(cls(text[pos]) & kDelimiter))
        seen |= cls(text[pos++]);
      TokenKind kind = (k & kDigit) || ((k & kSign) && (seen & kDigit)) ? TokenKind::Number
                       : (k & kLetter)                                  ? TokenKind::Word
                                                                        : TokenKind::Other;
      emit(start, pos - start, kind);
    }
  }
}

}  // namespace detail

// Calls emit(start, len, kind) for each token of a card text, in order. One pass over the
// text; the line ends are found with a vectorised search.
template <class Emit>
void lex_each(std::string_view text, CardKind kind, Emit&& emit) {
  if (!is_lexed(kind)) return;
  const char* p = text.data();
  bool seen_content = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = lines::line_end(text, pos);
    std::string_view line = text.substr(pos, end - pos);
    size_t content_end = pos + lines::content(line).size();
    if (lines::is_comment_line(line)) {
      emit(pos, content_end - pos, TokenKind::Comment);
      pos = end;
      continue;
    }
    bool first = !seen_content;
    seen_content = true;
    if (first && kind == CardKind::Data) {
      size_t w = pos;
      while (w < content_end && !(detail::cls(p[w]) & detail::kDelimiter))
        ++w;
      if (detail::is_label_name(text.substr(pos, w - pos))) {
        emit(pos, w - pos, TokenKind::Word);
        while (w < content_end && lines::is_blank_byte(p[w]))
          ++w;
        if (w < content_end) emit(w, content_end - w, TokenKind::Comment);
        pos = end;
        continue;
      }
    }
    detail::lex_line(p, pos, end, content_end, emit);
    pos = end;
  }
}

// The tokens of a card text for its kind; never fails.
std::vector<Token> lex(std::string_view text, CardKind kind);

}  // namespace quarvel::lex
