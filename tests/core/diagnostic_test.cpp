#include <gtest/gtest.h>

#include "core/diagnostic.hpp"

namespace quarvel {
namespace {

TEST(TokenSpan, RangesBecomeByteSpans) {
  Card card("10 0 -1 2 -3 4 5 6 7 8 ", CardKind::Cell);  // ten tokens
  ASSERT_EQ(card.tokens().size(), 10u);
  struct {
    size_t first, last;
    Span span;
  } cases[] = {
      {2, 4, {5, 9}},      // token 2 through token 3
      {3, 3, {8, 8}},      // empty, at the start of token 3
      {5, 3, {13, 13}},    // backwards is empty too
      {9, 50, {21, 22}},   // cut at the last token
      {10, 12, {23, 23}},  // past the tokens: at the end of the text
      {0, 10, {0, 22}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(token_span(card, c.first, c.last), c.span);
  EXPECT_EQ(token_span(Card("t", CardKind::Title), 0, 1), (Span{1, 1}));
}

TEST(Severity, Words) {
  EXPECT_EQ(severity_word(Severity::Error), "error");
  EXPECT_EQ(severity_word(Severity::Warning), "warning");
  EXPECT_EQ(severity_word(static_cast<Severity>(7)), "warning");
}

}  // namespace
}  // namespace quarvel
