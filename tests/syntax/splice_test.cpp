// A splice lexes again only the lines it touches; the card must come out exactly as a card
// lexed whole from the same text.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "corpus.hpp"
#include "lexed_whole.hpp"
#include "syntax/card.hpp"
#include "syntax/cst.hpp"

namespace quarvel {
namespace {

using test::Corpus;
using test::expect_as_lexed_whole;

std::string describe(std::string_view text, size_t start, size_t end, std::string_view with) {
  return "text `" + std::string(text) + "`, [" + std::to_string(start) + ", " +
         std::to_string(end) + ") by `" + std::string(with) + "`";
}

// Edits where lexing only the changed line would go wrong if done carelessly: a line break
// made or lost, a comment or label line made or unmade, a `$` that swallows the rest of a
// line, CR LF endings and a text without a final line break.
TEST(Splice, LexesAsTheWholeCardWould) {
  struct Case {
    std::string_view text;
    CardKind kind;
    size_t start, end;
    std::string_view with;
  };
  const Case cases[] = {
      {"1 0 -1 2\n", CardKind::Cell, 3, 3, "\n     "},
      {"1 0 -1 &\n     2 -3\n", CardKind::Cell, 6, 9, ""},
      {"1 0 -1 2 3\n", CardKind::Cell, 4, 4, "$ "},
      {"1 0 -1\n  2 3\n  4 5\n", CardKind::Cell, 7, 7, "c "},
      {"1 0 -1\nc 2 3\n  4 5\n", CardKind::Cell, 7, 9, ""},
      {"1 0 -1\r\n  2 3\r\n", CardKind::Cell, 7, 8, ""},
      {"1 0 -1\r\n  2 3\r\n", CardKind::Cell, 6, 6, "\r\n 7"},
      {"1 0 -1 (2:3)", CardKind::Cell, 12, 12, " !x"},
      {"1 0 -1 !x 4\n", CardKind::Cell, 7, 9, "5"},
      {"1 so 2\n", CardKind::Surface, 2, 4, "px"},
      // A data card's first line that is not a comment line may be a label line.
      {"c note\nfc4 my tally\n", CardKind::Data, 7, 10, "f4:n"},
      {"c note\nf4:n 1 2\n", CardKind::Data, 7, 11, "sc4"},
      {"c note\nsc4 a b\n", CardKind::Data, 0, 0, "m1 1001 1\n"},
      {"c note\nsc4 a b\n", CardKind::Data, 0, 1, "m"},
      {"sc4 a b\n     c d\n", CardKind::Data, 8, 8, "fc5 e\n"},
      {"imp:n 1 1\n      1 1\nc x\n      1 1\n", CardKind::Data, 20, 23, ""},
      {"imp:n 1 1\n      1 1\n", CardKind::Data, 10, 20, ""},
      {"vol 1 2 3", CardKind::Data, 6, 9, ""},
      // The lists of MODE and SI L cards read as designators on every line.
      {"mode n\n     p\n", CardKind::Data, 12, 13, "/"},
      {"si3 L 1\n     2 3\n", CardKind::Data, 13, 14, "-sf"},
      {"si3 L 1\n     2 /\n", CardKind::Data, 15, 16, "#"},
      {"mode n p\n", CardKind::Data, 7, 8, "/"},
      // A designator after a keyword's `:` reads past the word an edit touches.
      {"1 0 -1 imp:n=1\n", CardKind::Cell, 11, 12, "/"},
      {"1 0 -1 imp:/=1\n", CardKind::Cell, 7, 10, "1"},
      {"1 0 -1 imp:n,/=1\n", CardKind::Cell, 13, 14, "#"},
      {"1 0 -1 imp:n,#=1\n", CardKind::Cell, 11, 12, "/"},
      // Changes inside one line lex again only the words they touch: words joined, split,
      // grown, cut, and a first word that makes a label line.
      {"vol 1 2 3\n", CardKind::Data, 4, 6, ""},
      {"1 0 -1 2 3\n", CardKind::Cell, 8, 9, ""},
      {"1 0 -1 23 4\n", CardKind::Cell, 8, 8, " "},
      {"1 0 -1 2 $ c\n", CardKind::Cell, 8, 8, "x(y)"},
      {"1 0 -1 2:3", CardKind::Cell, 10, 10, "=4"},
      {"vol 1 2\n", CardKind::Data, 0, 3, "fc1"},
      {"m1 1001 1 nlib=80c\n", CardKind::Data, 9, 9, " 8016 2"},
      {"c only comments\nc here\n", CardKind::Comment, 2, 6, "x"},
      // A line break in place of blanks lexes again only the line it starts, whatever that
      // line now reads as.
      {"1 0 -1 -2 -3\n", CardKind::Cell, 9, 10, "\n     "},
      {"1 0 -1 imp:n=1 u=2\n", CardKind::Cell, 14, 15, "\r\n     "},
      {"1 0 -1 2 c\n", CardKind::Cell, 8, 9, "\n"},
      {"1 0 -1 2 &\n", CardKind::Cell, 8, 9, "\n  "},
      {"1 0 -1 2 $ c\n", CardKind::Cell, 8, 9, "\n     "},
      {"c x\nf4 1 2\n", CardKind::Data, 8, 9, "\n     "},
      {"si3 L 1 2 3\n", CardKind::Data, 9, 10, "\n     "},
      {"f4:n (1 < 2 < 3)\n", CardKind::Data, 10, 11, "\n     "},
  };
  for (const Case& c : cases) {
    Card card(c.text, c.kind);
    card.splice(c.start, c.end, c.with);
    expect_as_lexed_whole(card, describe(c.text, c.start, c.end, c.with));
  }
}

// Random cards of every lexed kind, each given a run of random splices.
TEST(Splice, RandomEditsLexAsTheWholeCardWould) {
  constexpr std::array<std::string_view, 27> pieces = {
      "1", " ", "  ",    "\n", "\r\n", "\t", "c ", "C",       "$ x",  "&",   "sc4", "m1", "(", ")",
      ":", "=", "imp:n", "-2", "1.5",  "3r", "!x", "\n     ", "mode", "si3", "L",   "/",  "#",
  };
  constexpr CardKind kinds[] = {CardKind::Cell, CardKind::Surface, CardKind::Data,
                                CardKind::Comment, CardKind::Trailing};
  std::mt19937 rng(21);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto random_text = [&](size_t parts) {
    std::string out;
    for (size_t i = 0; i < parts; ++i)
      out += pieces[pick(pieces.size())];
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    Card card(random_text(1 + pick(24)), kinds[pick(std::size(kinds))]);
    for (int edit = 0; edit < 8; ++edit) {
      std::string before(card.text());
      size_t a = pick(before.size() + 1), b = pick(before.size() + 1);
      std::string with = random_text(pick(4));
      card.splice(std::min(a, b), std::max(a, b), with);
      expect_as_lexed_whole(card, describe(before, std::min(a, b), std::max(a, b), with));
    }
  }
}

// A long line whose entries go one at a time from its front, as a per-cell card's do when its
// cells go first to last, with words added at its end, tokens rewritten and copies taken on the
// way: the card keeps reading as a card lexed whole from its text.
TEST(Splice, EntriesTakenFromTheFrontOneAtATime) {
  std::string text = "c per cell\nvol";
  for (int i = 1; i <= 300; ++i)
    text += " " + std::to_string(i);
  Card card(text + " $ end\n", CardKind::Data);
  for (int step = 0; step < 290; ++step) {
    card.splice(card.tokens()[2].start, card.tokens()[3].start, "");
    size_t comment = card.tokens().back().start;
    if (step % 7 == 0) card.splice(comment, comment, "9 ");
    if (step % 11 == 0) card.set_token_text(3, std::to_string(step));
    if (step % 13 == 0) card = Card(card);
    expect_as_lexed_whole(card, "step " + std::to_string(step) + ": " + std::string(card.text()));
  }
  EXPECT_EQ(card.token_text(1), "vol");
}

// A card edited on its own grows its block by half again when its text or its tokens run out of
// room, so 2000 appends copy the card a few dozen times, not at every append; a copy that shares
// the block costs one copy more, at its first edit.
TEST(Splice, AppendsCopyTheCardAFewTimes) {
  auto moves = [](Card& card, int appends) {
    int moved = 0;
    for (int i = 0; i < appends; ++i) {
      const char* before = card.text().data();
      card.splice(card.text().size() - 1, card.text().size() - 1, " " + std::to_string(i));
      moved += card.text().data() != before;
    }
    return moved;
  };
  Card card("vol 1\n", CardKind::Data);
  EXPECT_LE(moves(card, 2000), 50);
  Card copy(card);
  EXPECT_LE(moves(copy, 2000), 51);
  EXPECT_EQ(card.tokens().size(), 2002u);
}

// Every card of the corpus, cut and written into at random places.
TEST_F(Corpus, SplicedCardsLexAsTheWholeCardWould) {
  constexpr std::string_view inserts[] = {"", " 7", "\n      1 2", "$ note", "c ", "&\n  3", "sc1"};
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  for (const std::filesystem::path& path : files) {
    Cst cst = Cst::parse(test::read_file(path));
    for (const Card& parsed : cst.cards()) {
      if (!is_lexed(parsed.kind())) continue;
      Card card(parsed);
      for (int edit = 0; edit < 3; ++edit) {
        std::string before(card.text());
        size_t a = pick(before.size() + 1);
        size_t b = std::min(before.size(), a + pick(12));
        std::string_view with = inserts[pick(std::size(inserts))];
        card.splice(a, b, with);
        expect_as_lexed_whole(card, path.string() + ": " + describe(before, a, b, with));
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
