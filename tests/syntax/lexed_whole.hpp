#pragma once

#include <gtest/gtest.h>

#include <string>

#include "syntax/card.hpp"

namespace quarvel::test {

// The card's tokens and marks against those of a card lexed whole from its text.
inline void expect_as_lexed_whole(const Card& card, const std::string& context) {
  Card whole(card.text(), card.kind());
  ASSERT_EQ(card.tokens().size(), whole.tokens().size()) << context;
  for (size_t i = 0; i < whole.tokens().size(); ++i)
    ASSERT_EQ(card.tokens()[i], whole.tokens()[i]) << context << "\ntoken " << i;
  ASSERT_EQ(card.has_unknown(), whole.has_unknown()) << context;
  ASSERT_EQ(card.has_trivia(), whole.has_trivia()) << context;
}

}  // namespace quarvel::test
