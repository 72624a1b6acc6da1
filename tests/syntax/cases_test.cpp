#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/cases.hpp"
#include "syntax/cst.hpp"
#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

using test::CaseCard;
using test::CaseToken;
using test::SyntaxCase;

std::vector<CaseToken> case_tokens(std::string_view text, const auto& tokens) {
  std::vector<CaseToken> out;
  for (const Token& t : tokens)
    out.push_back({t.kind, std::string(text.substr(t.start, t.len()))});
  return out;
}

TEST(SyntaxCases, CardsLexIntoTheirTokens) {
  for (const SyntaxCase& c : test::syntax_cases()) {
    if (c.deck) continue;
    EXPECT_EQ(case_tokens(c.text, lex::lex(c.text, c.kind)), c.tokens) << test::where(c);
  }
}

TEST(SyntaxCases, DecksSplitIntoTheirCards) {
  for (const SyntaxCase& c : test::syntax_cases()) {
    if (!c.deck) continue;
    Cst cst = Cst::parse(c.text);
    std::vector<CaseCard> cards;
    for (const Card& card : cst.cards())
      cards.push_back(
          {card.kind(), std::string(card.text()), case_tokens(card.text(), card.tokens())});
    EXPECT_EQ(cards, c.cards) << test::where(c);
    EXPECT_EQ(cst.to_source(), c.text) << test::where(c);
  }
}

// Bytes are read in blocks, so every card is lexed at each offset a block can start from, and
// inside a larger buffer whose further bytes would extend its last word or end its line. Left
// out are the cards whose meaning moves with their column: one that opens with a comment line,
// and data cards, whose label lines start in the first columns.
TEST(SyntaxCases, TokensDoNotDependOnWhereBlocksFall) {
  for (const SyntaxCase& c : test::syntax_cases()) {
    if (c.deck || c.kind == CardKind::Data || lines::is_comment_line(c.text)) continue;
    std::vector<Token> at_start = lex::lex(c.text, c.kind);
    for (size_t shift = 1; shift <= 33; ++shift) {
      std::string text = std::string(shift, ' ') + c.text;
      std::vector<Token> shifted = lex::lex(text, c.kind);
      ASSERT_EQ(shifted.size(), at_start.size()) << shift << " " << test::where(c);
      for (size_t i = 0; i < shifted.size(); ++i)
        EXPECT_EQ(shifted[i], Token(static_cast<uint32_t>(at_start[i].start + shift),
                                    at_start[i].len(), at_start[i].kind))
            << shift << " " << test::where(c);
    }
    std::string buffer = c.text + "99\n9999\n99999999999";
    std::vector<Token> inside;
    lex::lex_each(std::string_view(buffer).substr(0, c.text.size()), buffer.size(), c.kind,
                  [&](size_t start, size_t len, TokenKind k) {
                    inside.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(len),
                                        k);
                  });
    EXPECT_EQ(inside, at_start) << test::where(c);
  }
}

}  // namespace
}  // namespace quarvel
