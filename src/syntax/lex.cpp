#include "syntax/lex.hpp"

namespace quarvel::lex {

std::vector<Token> lex(std::string_view text, CardKind kind) {
  std::vector<Token> tokens;
  lex_each(text, kind, [&](size_t start, size_t len, TokenKind k) {
    tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(len), k});
  });
  return tokens;
}

}  // namespace quarvel::lex
