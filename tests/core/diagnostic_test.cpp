#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/model/diagnostic.hpp"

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

// The store gives back every field as given, texts long and short (a short one lives inside
// its string), in order, also from a copy that outlives the original and keeps growing. One
// text under two codes stays two messages.
TEST(Diagnostics, KeepEveryFieldThroughCopiesAndAppends) {
  std::string long_text(100, 'x');
  std::vector<Diagnostic> given = {
      {ErrorCode::NoCellId, "short", 3, 1, 2, Severity::Error},
      {ErrorCode::NotANumber, long_text, std::nullopt, 0, 0, Severity::Warning},
      {ErrorCode::NoCellId, "short", std::nullopt, 5, 9, Severity::Warning},
      {ErrorCode::NoSurfaceId, "short", 4, 5, 9, Severity::Warning},
      {ErrorCode::NotANumber, long_text, 0xfffffffeu, size_t{1} << 40, (size_t{1} << 40) + 1,
       Severity::Error},
  };
  auto copy = [&] {
    Diagnostics original;
    for (const Diagnostic& d : given)
      original.push_back(d);
    return Diagnostics(original);
  }();
  copy.push_back(given[0]);
  std::vector<Diagnostic> expected = given;
  expected.push_back(given[0]);
  EXPECT_EQ(std::vector<Diagnostic>(copy.begin(), copy.end()), expected);

  Diagnostics joined;
  joined.add(ErrorCode::DuplicateId, "first", 1, 0, 1, Severity::Error);
  joined.append(std::move(copy), 10);
  EXPECT_TRUE(copy.empty());
  ASSERT_EQ(joined.size(), 1 + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    Diagnostic d = expected[i];
    d.start += 10;
    d.end += 10;
    EXPECT_EQ(joined[i + 1], d) << i;
  }
  EXPECT_EQ(joined.back().message, "short");
  EXPECT_THROW(joined[joined.size()], std::logic_error);
  EXPECT_THROW(joined.add(ErrorCode::DuplicateId, "x", 0xffffffffu, 0, 0, Severity::Error),
               std::logic_error);
}

}  // namespace
}  // namespace quarvel
