#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/kind.hpp"
#include "syntax/token.hpp"

// The lexer and segmenter cases of tests/syntax_cases.txt, which the Python tests read too; the
// file's head describes its format.
namespace quarvel::test {

struct CaseToken {
  TokenKind kind;
  std::string text;
  friend bool operator==(const CaseToken&, const CaseToken&) = default;
};

struct CaseCard {
  CardKind kind;
  std::string text;
  std::vector<CaseToken> tokens;
  friend bool operator==(const CaseCard&, const CaseCard&) = default;
};

// `lex` cases lex `text` as one card of `kind` into `tokens`; `deck` cases parse `text` as a
// whole deck into `cards`. `line` is where the case starts in the file.
struct SyntaxCase {
  bool deck = false;
  CardKind kind = CardKind::Cell;
  std::string text;
  std::vector<CaseToken> tokens;
  std::vector<CaseCard> cards;
  size_t line = 0;
};

inline constexpr std::string_view kHexDigits = "0123456789abcdef";
inline constexpr std::string_view kTokenLetters = "NW:=*#()<C&?";
inline constexpr std::string_view kCardKindNames[] = {"title",   "cell",  "surface", "data",
                                                      "comment", "blank", "message", "trailing"};

// The text in the file's quoted form.
inline std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else if (byte < 0x20 || byte >= 0x7f) {
      out += std::string("\\x") + kHexDigits[byte >> 4] + kHexDigits[byte & 15];
    } else
      out += c;
  }
  return out + "\"";
}

inline std::ostream& operator<<(std::ostream& os, const CaseToken& t) {
  return os << kTokenLetters[static_cast<size_t>(t.kind)] << escaped(t.text);
}

inline std::ostream& operator<<(std::ostream& os, const CaseCard& c) {
  os << kCardKindNames[static_cast<size_t>(c.kind)] << ' ' << escaped(c.text);
  for (const CaseToken& t : c.tokens)
    os << ' ' << t;
  return os;
}

namespace detail {

// One indented line of a case, read item by item; a malformed line fails the test that reads
// the file.
class CaseLine {
 public:
  explicit CaseLine(std::string_view line) : rest_(line) {}

  bool done() {
    skip_blanks();
    return rest_.empty();
  }

  bool at_text() {
    skip_blanks();
    return rest_.starts_with('"');
  }

  bool at_token() {
    skip_blanks();
    return rest_.size() >= 2 && kTokenLetters.find(rest_[0]) != std::string_view::npos &&
           rest_[1] == '"';
  }

  std::string word() {
    skip_blanks();
    size_t end = rest_.find_first_of(" \"");
    std::string out(rest_.substr(0, end));
    rest_.remove_prefix(out.size());
    return out;
  }

  std::optional<std::string> text() {
    skip_blanks();
    if (!rest_.starts_with('"')) return std::nullopt;
    std::string out;
    for (size_t i = 1; i < rest_.size(); ++i) {
      char c = rest_[i];
      if (c == '"') {
        rest_.remove_prefix(i + 1);
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++i == rest_.size()) return std::nullopt;
      switch (rest_[i]) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x':
          if (i + 2 >= rest_.size()) return std::nullopt;
          if (int high = hex_digit(rest_[i + 1]), low = hex_digit(rest_[i + 2]);
              high >= 0 && low >= 0)
            out += static_cast<char>(high * 16 + low);
          else
            return std::nullopt;
          i += 2;
          break;
        default:
          out += rest_[i];
      }
    }
    return std::nullopt;
  }

  std::optional<CaseToken> token() {
    skip_blanks();
    size_t letter = rest_.empty() ? std::string_view::npos : kTokenLetters.find(rest_[0]);
    if (letter == std::string_view::npos) return std::nullopt;
    rest_.remove_prefix(1);
    std::optional<std::string> t = text();
    if (!t) return std::nullopt;
    return CaseToken{static_cast<TokenKind>(letter), *t};
  }

 private:
  // The value of a lower-case hex digit, -1 for any other byte.
  static int hex_digit(char c) {
    size_t at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }
  void skip_blanks() {
    while (rest_.starts_with(' '))
      rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

inline std::optional<CardKind> card_kind(std::string_view name) {
  for (size_t k = 0; k < std::size(kCardKindNames); ++k)
    if (kCardKindNames[k] == name) return static_cast<CardKind>(k);
  return std::nullopt;
}

inline bool read_tokens(CaseLine& line, std::vector<CaseToken>& out) {
  while (!line.done()) {
    std::optional<CaseToken> t = line.token();
    if (!t) return false;
    out.push_back(std::move(*t));
  }
  return true;
}

// Reads one indented line into `c`: more of its text, a card of a deck, or tokens.
inline bool read_case_line(std::string_view text, SyntaxCase& c) {
  CaseLine line(text);
  if (line.at_text()) {
    std::optional<std::string> more = line.text();
    if (!more || !c.tokens.empty() || !c.cards.empty()) return false;
    c.text += *more;
    return line.done();
  }
  if (c.deck && !line.at_token()) {
    std::optional<CardKind> kind = card_kind(line.word());
    std::optional<std::string> card_text = line.text();
    if (!kind || !card_text) return false;
    c.cards.push_back({*kind, std::move(*card_text), {}});
  } else if (c.deck && c.cards.empty()) {
    return false;
  }
  return read_tokens(line, c.deck ? c.cards.back().tokens : c.tokens);
}

}  // namespace detail

// Every case of the file, in file order. A line the format does not allow fails the calling
// test with its line number and gives the cases read so far.
inline std::vector<SyntaxCase> syntax_cases() {
  std::ifstream in(QUARVEL_SYNTAX_CASES, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << QUARVEL_SYNTAX_CASES;
  std::vector<SyntaxCase> cases;
  size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    bool fits = false;
    if (line.starts_with(' ')) {
      fits = !cases.empty() && detail::read_case_line(line, cases.back());
    } else {
      detail::CaseLine head(line);
      SyntaxCase c;
      c.line = number;
      std::string what = head.word();
      c.deck = what == "deck";
      std::optional<CardKind> kind = c.deck ? CardKind::Cell : detail::card_kind(head.word());
      fits = (c.deck || what == "lex") && kind && head.done();
      c.kind = kind.value_or(CardKind::Cell);
      cases.push_back(std::move(c));
    }
    if (!fits) {
      ADD_FAILURE() << QUARVEL_SYNTAX_CASES << ":" << number << ": not a case line: " << line;
      return cases;
    }
  }
  EXPECT_FALSE(cases.empty()) << "no cases in " << QUARVEL_SYNTAX_CASES;
  return cases;
}

// Where a case stands, for a failure message.
inline std::string where(const SyntaxCase& c) {
  return std::string("syntax_cases.txt:") + std::to_string(c.line) + " " + escaped(c.text);
}

}  // namespace quarvel::test
