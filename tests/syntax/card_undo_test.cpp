// A change of a card made with an undo is put back exactly: text, tokens and marks, whether the
// card read its tree's storage, a block of its own with room to spare, or a block it shares.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "lexed_whole.hpp"
#include "syntax/card.hpp"
#include "syntax/cst.hpp"

namespace quarvel {
namespace {

struct Seen {
  std::string text;
  std::vector<Token> tokens;
  bool unknown, trivia;

  explicit Seen(const Card& c)
      : text(c.text()),
        tokens(c.tokens().begin(), c.tokens().end()),
        unknown(c.has_unknown()),
        trivia(c.has_trivia()) {}
  friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
  *out << testing::PrintToString(s.text) << " in " << s.tokens.size() << " tokens";
}

constexpr std::array<std::string_view, 16> kPieces = {
    "1",  " ", "  ", "\n", "\n     ", "c ", "$ x", "&",
    "m1", "(", ")",  ":",  "imp:n",   "-2", "3r",  "#",
};

// Random changes, each with its undo, kept or put back at random; those kept are put back at
// the end, the last first, and the card reads as it did before all of them.
TEST(CardUndo, PutsBackEveryChangeExactly) {
  std::mt19937 rng(49);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_text = [&](size_t parts) {
    std::string out;
    for (size_t i = 0; i < parts; ++i)
      out += kPieces[pick(kPieces.size())];
    return out;
  };
  constexpr CardKind kinds[] = {CardKind::Cell, CardKind::Surface, CardKind::Data,
                                CardKind::Comment};
  for (int round = 0; round < 1500; ++round) {
    CardKind kind = kinds[pick(std::size(kinds))];
    std::string text = random_text(1 + pick(30)) + "\n";
    // The card reads the tree's storage, a block of its own, or a block a copy shares.
    Cst tree = Cst::from_cards({}, false);
    Card card(text, kind);
    std::unique_ptr<Card> copy;
    if (round % 3 == 1)
      for (int i = 0; i < 4; ++i)
        card.splice(card.text().size() - 1, card.text().size() - 1, " 5");
    if (round % 3 == 2) copy = std::make_unique<Card>(card);
    Seen first(card);
    std::vector<std::unique_ptr<CardUndo>> kept;
    std::vector<Seen> before;
    // Tokens written without a lexing keep their kinds: from then on the card need not lex as
    // a whole card would.
    bool lexed = true;
    for (int step = 0; step < 6; ++step) {
      Seen now(card);
      auto undo = std::make_unique<CardUndo>();
      size_t a = pick(card.text().size() + 1), b = pick(card.text().size() + 1);
      std::string with = random_text(pick(3));
      std::string what =
          now.text + " at " + std::to_string(a) + ".." + std::to_string(b) + " by `" + with + "`";
      if (pick(3) == 0 && !card.tokens().empty()) {
        card.set_token_text(pick(card.tokens().size()), with.substr(0, 3), *undo);
        lexed = false;
      } else if (pick(4) == 0 && !card.tokens().empty()) {
        TokenEdit edit(static_cast<uint32_t>(pick(card.tokens().size())), "77");
        card.rewrite_tokens({&edit, 1}, *undo);
        lexed = false;
      } else {
        card.splice(std::min(a, b), std::max(a, b), with, *undo);
        if (lexed) test::expect_as_lexed_whole(card, what);
      }
      if (pick(2) == 0) {
        card.undo(*undo);
        ASSERT_EQ(Seen(card), now) << what;
      } else {
        kept.push_back(std::move(undo));
        before.push_back(now);
      }
    }
    while (!kept.empty()) {
      card.undo(*kept.back());
      ASSERT_EQ(Seen(card), before.back());
      kept.pop_back();
      before.pop_back();
    }
    ASSERT_EQ(Seen(card), first);
    if (copy) ASSERT_EQ(Seen(*copy), first);
    // The card put back edits as any other.
    card.splice(0, 0, "x ");
    test::expect_as_lexed_whole(card, "after the undo");
  }
}

// A parsed card reads its tree's bytes: a change moves it to a block, and its undo lets that
// block go, the card reading the tree's bytes again.
TEST(CardUndo, APutBackCardReadsItsTreeAgain) {
  Cst cst = Cst::parse("t\n1 0 -1 imp:n=1\n\n1 so 1\n\n");
  Card card = cst.cards().begin().operator*().share();
  for (const Card& c : cst.cards())
    if (c.kind() == CardKind::Cell) card = c.share();
  const char* bytes = card.text().data();
  CardUndo undo;
  card.splice(4, 6, "-12", undo);
  EXPECT_NE(card.text().data(), bytes);
  card.undo(undo);
  EXPECT_EQ(card.text().data(), bytes);
  EXPECT_EQ(card.text(), "1 0 -1 imp:n=1\n");
}

// Writing one token in place saves that token's bytes only, however long the card.
TEST(CardUndo, ATokenWrittenInPlaceStaysInPlace) {
  std::string text = "vol";
  for (int i = 0; i < 2000; ++i)
    text += " 1";
  Card card(text + "\n", CardKind::Data);
  card.splice(0, 0, "");
  const char* bytes = card.text().data();
  for (int i = 1; i <= 2000; i += 7) {
    CardUndo undo;
    card.set_token_text(static_cast<size_t>(i), "2", undo);
    EXPECT_EQ(card.text().data(), bytes);
  }
}

}  // namespace
}  // namespace quarvel
