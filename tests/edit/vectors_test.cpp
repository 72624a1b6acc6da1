#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "core/model/view.hpp"
#include "core/readers/values.hpp"
#include "core/text/numtext.hpp"
#include "doc_order.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "edit/vectors.hpp"

namespace quarvel {
namespace {

// Three cells 1, 2, 3 (or as many as `cells` writes), one surface and the given data block.
Model deck(const std::string& data, const std::string& cells = "1 0 -1\n2 0 -1\n3 0 -1\n") {
  return Model::parse("t\n" + cells + "\n1 so 1\n\n" + data);
}

std::string source_after_removing(const std::string& data, int64_t cell,
                                  const std::string& cells = "1 0 -1\n2 0 -1\n3 0 -1\n") {
  Model m = deck(data, cells);
  EXPECT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(cell)), true);
  std::string source = m.cst().to_source();
  return source.substr(source.find("1 so 1\n\n") + 8);
}

TEST(VectorUpkeep, HorizontalCardsLoseTheRemovedCellsEntry) {
  struct {
    std::string data;
    int64_t cell;
    std::string after;
  } cases[] = {
      {"imp:n 1 2 3\n", 2, "imp:n 1 3\n"},
      {"imp:n 1 2 3\n", 3, "imp:n 1 2\n"},
      {"imp:n 1 2R\n", 1, "imp:n 1 1R\n"},
      {"imp:n 1 2R\n", 3, "imp:n 1 1R\n"},
      {"imp:n 1 R 4\n", 2, "imp:n 1 4\n"},
      {"imp:n 1 R 4\n", 1, "imp:n 1 4\n"},
      {"imp:n 1 2J\n", 2, "imp:n 1 1J\n"},
      {"imp:n 1 J 3\n", 2, "imp:n 1 3\n"},
      // An interpolation next to the entry gives its value next to the entry in its place.
      {"imp:n 1 1I 0.00001\n", 1, "imp:n 0.500005 0.00001\n"},
      {"imp:n 1 &\n  1I 3 $ c\n", 3, "imp:n 1 &\n  2 $ c\n"},
      {"vol 1 J 2 1I 4\n", 3, "vol 1 J 3 4\n"},
      {"vol 1 J 1I 4\n", 3, "vol 1 J 1I 4\n"},
      // A multiple of the entry takes its place as the number it is.
      {"imp:n 2 2M 3\n", 1, "imp:n 4 3\n"},
      {"imp:n 2 2M 1J 3\n", 1, "imp:n 4 1J 3\n"},
      // A parenthesised group goes with its value.
      {"fill 1 2 (3) 4\n", 2, "fill 1 4\n"},
      // A value alone on a continuation line takes the line; the last value of a line keeps
      // the break; a `&` is never left ending the card.
      {"imp:n 1\n     2\n     3\n", 2, "imp:n 1\n     3\n"},
      {"imp:n 1\n     2 3\n", 1, "imp:n\n     2 3\n"},
      {"imp:n 1 2 &\n     3\nnps 1\n", 3, "imp:n 1 2\nnps 1\n"},
      {"imp:n 1 2 &\r\n     3\r\nnps 1\r\n", 3, "imp:n 1 2\r\nnps 1\r\n"},
      {"imp:n 1 2 & $ c\n     3\nnps 1\n", 3, "imp:n 1 2 $ c\nnps 1\n"},
      {"imp:n 1 2 &\nc note\n     3\nnps 1\n", 3, "imp:n 1 2\nc note\nnps 1\n"},
      {"imp:n 1 2\n     & $ c\n     3\nnps 1\n", 3, "imp:n 1 2 $ c\nnps 1\n"},
      {"imp:n 1 2 & $ a\n     & $ b\n     3\nnps 1\n", 3, "imp:n 1 2 $ a $ b\nnps 1\n"},
      {"imp:n 1 2 &\nc note\n     &\n3\nnps 1\n", 3, "imp:n 1 2\nc note\nnps 1\n"},
      // Words after the entry read too; a comment among them is no word.
      {"imp:n 1\t2\n     3 $ 4 x\n", 1, "imp:n 2\n     3 $ 4 x\n"},
      // Unreadable, or too short: unchanged, whatever stands between the entry and the word
      // that does not read.
      {"imp:n 1 x 3\n", 2, "imp:n 1 x 3\n"},
      {"imp:n 1 2 3 4 5 6 7 8 9 10 11 12 x\n", 1, "imp:n 1 2 3 4 5 6 7 8 9 10 11 12 x\n"},
      {"imp:n 1 2 3 4 5 6 7 8 9 10 11 12 (13\n", 1, "imp:n 1 2 3 4 5 6 7 8 9 10 11 12 (13\n"},
      {"imp:n 1 (2\n", 2, "imp:n 1 (2\n"},
      {"imp:n 1 2\n", 3, "imp:n 1 2\n"},
      {"imp:n\n", 1, "imp:n\n"},
      // `NO` switches the volume calculation off; the entries after it are still one per cell.
      {"vol no 10 20 30\n", 2, "vol no 10 30\n"},
      {"vol NO 2J 1\n", 1, "vol NO 1J 1\n"},
      {"vol no\n", 1, "vol no\n"},
      // Cards of other layouts are not touched.
      {"nps 1 2 3\nmode n p e\n", 2, "nps 1 2 3\nmode n p e\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source_after_removing(c.data, c.cell), c.after) << c.data << " - cell " << c.cell;
}

// Cells removed one after another: each removal finds the per-cell cards again once a data
// card came or changed in between, and reads a card's words again once it changed, so a word
// made unreadable keeps that card as it is and a card that no longer holds an entry per cell
// is left alone.
TEST(VectorUpkeep, RemovalsInARowSeeChangesBetweenThem) {
  Model m = deck("imp:n 1 2 3 4 5\n", "1 0 -1\n2 0 -1\n3 0 -1\n4 0 -1\n5 0 -1\n");
  edit::EditCache cache;
  auto rewrite_imp = [&](std::string_view text) {
    std::optional<view::DataCard> imp = m.data_card("imp:n");
    ASSERT_TRUE(imp);
    ASSERT_TRUE(edit::replace_card_text(m, imp->slot, text));
  };
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(1), &cache), true);
  ASSERT_TRUE(edit::add_card(m, CardKind::Data, "vol 2 3 4 5"));
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(2), &cache), true);
  auto data_block = [&] {
    std::string source = m.cst().to_source();
    return source.substr(source.find("1 so 1\n\n") + 8);
  };
  rewrite_imp("imp:n 3 4 x");
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(3), &cache), true);
  EXPECT_EQ(data_block(), "imp:n 3 4 x\nvol 4 5\n");
  rewrite_imp("nps 4 5");
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(4), &cache), true);
  EXPECT_EQ(data_block(), "nps 4 5\nvol 5\n");
}

// Values written in place of a shortcut after a removal go onto lines of five blanks where they
// would pass column 80; what followed them stays after them.
TEST(VectorUpkeep, WrittenValuesKeepWithinEightyColumns) {
  std::string cells;
  for (int i = 1; i <= 40; ++i)
    cells += std::to_string(i) + " 0 -1\n";
  std::string values;
  for (int i = 10; i < 30; ++i)
    values += std::to_string(i) + " ";
  EXPECT_EQ(source_after_removing("vol " + values + "1 2I 2 $ volumes\nnps 1\n", 22, cells),
            "vol " + values + "1 \n     1.6666666666666667 2 $ volumes\nnps 1\n");
}

std::string cells_up_to(int n) {
  std::string cells;
  for (int i = 1; i <= n; ++i)
    cells += std::to_string(i) + " 0 -1\n";
  return cells;
}

// An EXT card's `S` (the stretch of the cell's own cross sections) and `aVn` or `SVn` (a
// stretch towards vector n) are one cell's entry each, like the numbers and shortcuts next to
// them: they go with their cell, and every entry after them moves up as written.
TEST(VectorUpkeep, StretchEntriesGoWithTheirCell) {
  struct {
    std::string data;
    int64_t cell;
    std::string after;
  } cases[] = {
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 1, "ext:n S 0.7V1 -0.5 SV2 4\n"},
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 2, "ext:n 0.3 0.7V1 -0.5 SV2 4\n"},
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 3, "ext:n 0.3 S -0.5 SV2 4\n"},
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 4, "ext:n 0.3 S 0.7V1 SV2 4\n"},
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 5, "ext:n 0.3 S 0.7V1 -0.5 4\n"},
      {"ext:n 0.3 S 0.7V1 -0.5 SV2 4\n", 6, "ext:n 0.3 S 0.7V1 -0.5 SV2\n"},
      // Repeated, the entry stays and its repeat counts one fewer.
      {"ext:n S 2R 0.7V1 R 0\n", 2, "ext:n S 1R 0.7V1 R 0\n"},
      {"ext:n S 2R 0.7V1 R 0\n", 4, "ext:n S 2R 0.7V1 0\n"},
      {"ext:n S 2R 0.7V1 R 0\n", 6, "ext:n S 2R 0.7V1 R\n"},
      // Next to an interpolation and a jump, in any case, with a comment and a continuation.
      {"ext:p 0 1I 0.6 s 1J -0.7v1\n", 2, "ext:p 0 0.6 s 1J -0.7v1\n"},
      {"ext:p 0 1I 0.6 s 1J -0.7v1\n", 3, "ext:p 0 0.3 s 1J -0.7v1\n"},
      {"ext:p 0 1I 0.6 s 1J -0.7v1\n", 4, "ext:p 0 1I 0.6 1J -0.7v1\n"},
      {"ext:p 0 1I 0.6 s 1J -0.7v1\n", 5, "ext:p 0 1I 0.6 s -0.7v1\n"},
      {"ext:n 1 S $ own\n     0.7V1 2 3 4\n", 2, "ext:n 1 $ own\n     0.7V1 2 3 4\n"},
      {"ext:n 1 S $ own\n     0.7V1 2 3 4\n", 3, "ext:n 1 S $ own\n     2 3 4\n"},
      // A word that is neither an entry nor a shortcut still leaves the card as it is.
      {"ext:n 1 S 0.7V 4 5 6\n", 2, "ext:n 1 S 0.7V 4 5 6\n"},
      {"ext:n 1 S V1 4 5 6\n", 2, "ext:n 1 S V1 4 5 6\n"},
      // In a vertical table the row goes whatever it holds.
      {"#  imp:n  ext:n\n      1  S\n      1  0.7V1\n      1  -0.5\n", 2,
       "#  imp:n  ext:n\n      1  S\n      1  -0.5\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source_after_removing(c.data, c.cell, cells_up_to(6)), c.after)
        << c.data << " - cell " << c.cell;
}

// An interpolation that holds the removed entry, or ends at it, is split around it: its
// value next to the entry is written, and the words around count what is left on each side.
TEST(VectorUpkeep, InterpolationsSplitAroundTheRemovedEntry) {
  struct {
    std::string data;
    int64_t cell;
    std::string after;
  } cases[] = {
      {"vol 1 8i 10\n", 4, "vol 1 2 3 5 4i 10\n"},
      {"vol 1 8i 10\n", 5, "vol 1 2i 4 6 3i 10\n"},
      {"vol 1 8i 10\n", 2, "vol 1 3 6i 10\n"},
      {"vol 1 8i 10\n", 9, "vol 1 6i 8 10\n"},
      {"vol 1 8i 10\n", 1, "vol 2 7i 10\n"},
      {"vol 1 8i 10\n", 10, "vol 1 7i 9\n"},
      {"vol 1 1I 3\n", 2, "vol 1 3\n"},
      {"vol 1 2i 4 2i 7\n", 4, "vol 1 2 3 5 6 7\n"},
      {"vol 1 3i 5 3i 9\n", 5, "vol 1 2i 4 6 2i 9\n"},
      {"vol 1 7ilog 256\n", 5, "vol 1 2ilog 8 32 2ilog 256\n"},
      // A start that is a shortcut: its value is found from the words before it.
      {"vol 1 2M 2I 5\n", 3, "vol 1 2M 4 5\n"},
      {"vol 1 2 2R 2I 5\n", 5, "vol 1 2 2R 4 5\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source_after_removing(c.data, c.cell, cells_up_to(10)), c.after)
        << c.data << " - cell " << c.cell;

  // The most entries a card may hold: the text stays short.
  std::string huge = source_after_removing("vol 1 67108862i 5\n", 2);
  EXPECT_EQ(huge, "vol 1 " + numtext::plain(values::interpolated(1, 5, 67108862, 2, false)) +
                      " 67108860i 5\n");
}

// Random value lists of interpolations, repeats and numbers: after a removal the card reads as
// the entries it held without the removed one (the written values as the reading gave them).
TEST(VectorUpkeep, SplitInterpolationsReadAsBefore) {
  std::mt19937 random(40);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 400; ++round) {
    std::string values = std::to_string(pick(1, 9));
    for (int words = pick(1, 4); words > 0; --words) {
      int form = pick(0, 3);
      if (form == 0) values += " " + std::to_string(pick(0, 4)) + "i";
      if (form == 1) values += " " + std::to_string(pick(1, 3)) + "ilog";
      if (form == 2) values += " " + std::to_string(pick(1, 2)) + "r";
      values += " " + std::to_string(pick(1, 99));
    }
    Model before = deck("vol " + values + "\n", cells_up_to(40));
    std::optional<view::DataCard> card = before.data_card("vol");
    ASSERT_TRUE(card);
    std::expected<Expanded, ReadError> old = card->values().expand();
    if (!old || old->size() > 40) continue;
    int cell = pick(1, static_cast<int>(old->size()));
    Model after =
        deck(source_after_removing("vol " + values + "\n", cell, cells_up_to(40)), cells_up_to(40));
    std::expected<Expanded, ReadError> now = after.data_card("vol")->values().expand();
    ASSERT_TRUE(now) << values << " - cell " << cell;
    old->erase(old->begin() + (cell - 1));
    ASSERT_EQ(now->size(), old->size()) << values << " - cell " << cell;
    for (size_t i = 0; i < old->size(); ++i)
      EXPECT_NEAR(*(*now)[i], *(*old)[i], 1e-9 * std::abs(*(*old)[i]))
          << values << " - cell " << cell << " entry " << i;
  }
}

// Every entry of cards of each shortcut shape removed in turn: the card then reads as the
// entries it held without the removed one, and only the words next to the entry change, so the
// card never gains more than a few words (written out in full, these would gain many).
TEST(VectorUpkeep, RemovalsFromEveryShapeReadAsTheOtherEntries) {
  const char* shapes[] = {
      "1 2 3",
      "1 3R 5",
      "1 J 3 2J 4",
      "1 4I 6 2R",
      "1 2ILOG 100 2R",
      "2 2M 3",
      "2 2M 3M 4R",
      "2 2M 12R",
      "1 2 2M 3R",
      "1 J 2 2M 3R",
      "1 3I 5 2M 2R",
      "2 2M 2I 8 0.5M",
      "1 2R 2M 1I 9 3R",
      "1 2R 3I 9 0.5M J 4",
      "3 2M 2M 2M",
      "1 1ILOG 4 2M 2ILOG 64",
      "4 0I 6 3M 2R",
      "1 3I 5 3I 9",
      "-2 1.5M 3R 2J 7 1I 9",
  };
  auto words = [](const std::string& text) {
    return std::count(text.begin(), text.end(), ' ') + 1;
  };
  for (const std::string shape : shapes) {
    std::string card = "vol " + shape + "\n";
    std::expected<Expanded, ReadError> old = deck(card).data_card("vol")->values().expand();
    ASSERT_TRUE(old) << shape;
    for (size_t k = 0; k < old->size(); ++k) {
      std::string after = source_after_removing(card, static_cast<int64_t>(k + 1), cells_up_to(20));
      std::expected<Expanded, ReadError> now = deck(after).data_card("vol")->values().expand();
      ASSERT_TRUE(now) << shape << " - entry " << k << ": " << after;
      Expanded expected = *old;
      expected.erase(expected.begin() + static_cast<ptrdiff_t>(k));
      ASSERT_EQ(now->size(), expected.size()) << shape << " - entry " << k << ": " << after;
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ((*now)[i].has_value(), expected[i].has_value()) << shape << " - entry " << k;
        if (expected[i]) {
          EXPECT_NEAR(*(*now)[i], *expected[i], 1e-12 * std::abs(*expected[i]))
              << shape << " - entry " << k << ": " << after;
        }
      }
      EXPECT_LE(words(after), words(card) + 3) << shape << " - entry " << k << ": " << after;
    }
  }
}

// The entry a long repeat's multiple builds on: the multiple takes its place, and the repeat
// stays a word, on a per-cell card and on the per-surface one.
TEST(VectorUpkeep, TheEntryALongRepeatBuildsOnGoesAlone) {
  struct {
    std::string data;
    int64_t cell;
    std::string after;
  } cases[] = {
      {"imp:n 1 2 2m 67108860r\n", 2, "imp:n 1 4 67108860r\n"},
      {"imp:n 2 2m 3m 67108860r\n", 2, "imp:n 2 12 67108860r\n"},
      {"vol 1 2i 4 2m 67108859r\n", 4, "vol 1 2 3 8 67108859r\n"},
  };
  for (const auto& c : cases) {
    std::string after = source_after_removing(c.data, c.cell, cells_up_to(4));
    // Written out in full, the card would take a hundred megabytes: not worth showing.
    ASSERT_LT(after.size(), 100u) << c.data;
    EXPECT_EQ(after, c.after) << c.data << " - cell " << c.cell;
  }
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n2 so 2\n3 so 3\n\narea 1 2 2m 67108860r\n");
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Surface).at(2)), true);
  std::string source = m.cst().to_source();
  ASSERT_LT(source.size(), 100u);
  EXPECT_TRUE(source.ends_with("\narea 1 4 67108860r\n")) << source;

  // The multiple overflows: refused, and the card stays as it was.
  Model huge = deck("imp:n 1 1e308 2m 67108860r\n");
  source = huge.cst().to_source();
  std::expected<bool, EditError> removed = edit::remove_card(huge, huge.index(IdKind::Cell).at(2));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(),
            "removing cell 2 would write `imp:n` with inf, and MCNP reads only finite numbers");
  EXPECT_EQ(huge.cst().to_source(), source);
}

// Cells removed in random order from per-cell cards of plain numbers (found by position without
// reading the words before them) and of other words: each card keeps the entries of the cells
// left, in their order.
TEST(VectorUpkeep, RemovalsInAnyOrderKeepTheEntriesOfTheCellsLeft) {
  std::string vol = "vol", pwt = "pwt";
  for (int i = 1; i <= 40; ++i) {
    vol += " " + std::to_string(100 + i) + (i % 7 ? "" : "\n    ");
    pwt += " " + std::to_string(i) + (i % 9 ? ".5" : ".5 $ c\n    ");
  }
  Model m = deck(vol + "\n" + pwt + "\n", cells_up_to(40));
  std::vector<int64_t> ids(40);
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(40));
  std::vector<int64_t> left(ids.begin(), ids.end());
  std::sort(left.begin(), left.end());
  edit::EditCache cache;
  for (int64_t id : ids) {
    ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(id), &cache), true);
    left.erase(std::find(left.begin(), left.end(), id));
    Expanded volumes, weights;
    for (int64_t kept : left) {
      volumes.push_back(static_cast<double>(100 + kept));
      weights.push_back(static_cast<double>(kept) + 0.5);
    }
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(again.data_card("vol")->values().expand(), volumes) << m.cst().to_source();
    EXPECT_EQ(again.data_card("pwt")->values().expand(), weights) << m.cst().to_source();
  }
}

// A running total of huge counts saturates, so the entry past it is still found.
TEST(VectorUpkeep, CoversSaturate) {
  EXPECT_EQ(source_after_removing("imp:n 1 18446744073709551615R\n", 2, "1 0 -1\n2 0 -1\n"),
            "imp:n 1 18446744073709551614R\n");
}

// A removal that would write a card's values out with one no card reads back (the deck's own
// multiple overflows) is refused: no card changes, the per-cell card before it included.
TEST(VectorUpkeep, RemovalThatWouldWriteAnInfinityIsRefused) {
  Model m = deck("imp:n 1 2 3\nvol 1 1e308 10m\n");
  std::string source = m.cst().to_source();
  std::expected<bool, EditError> removed = edit::remove_card(m, m.index(IdKind::Cell).at(2));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(),
            "removing cell 2 would write `vol` with inf, and MCNP reads only finite numbers");
  EXPECT_EQ(m.cst().to_source(), source);
  EXPECT_TRUE(m.index(IdKind::Cell).contains(2));
  EXPECT_EQ(source_after_removing("vol 1 1e308 10m\n", 3), "vol 1 1e308\n");
  // A logarithmic interpolation whose ends' ratio overflows gives infinities too.
  Model split = deck("vol 1e-300 1ilog 1e300\n");
  removed = edit::remove_card(split, split.index(IdKind::Cell).at(1));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().text(),
            "removing cell 1 would write `vol` with inf, and MCNP reads only finite numbers");
}

TEST(VectorUpkeep, VerticalTables) {
  struct {
    std::string data;
    int64_t cell;
    std::string after;
  } cases[] = {
      // Every row keyed: the row of the removed cell's id goes.
      {"#  imp:n  vol\n 3  1  5\n 1  2  6\n 2  3  7\n", 1, "#  imp:n  vol\n 3  1  5\n 2  3  7\n"},
      // A row without its key: by position.
      {"#  imp:n  vol\n 3  1  5\n 1  2\n 2  3  7\n", 1, "#  imp:n  vol\n 1  2\n 2  3  7\n"},
      {"#  imp:n  vol\n 3  1  5\n 1  2\n 2  3  7\n", 3, "#  imp:n  vol\n 3  1  5\n 1  2\n"},
      // A keyed table without the id: unchanged.
      {"#  imp:n\n 7  1\n 8  1\n 9  1\n", 2, "#  imp:n\n 7  1\n 8  1\n 9  1\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source_after_removing(c.data, c.cell), c.after) << c.data << " - cell " << c.cell;

  // A row card of one line leaves the deck whole; the table ends at the first other card.
  Model m = deck("#  imp:n\n 1  1\n");
  ASSERT_TRUE(edit::add_card(m, CardKind::Data, "2  1"));
  ASSERT_TRUE(edit::add_card(m, CardKind::Data, "imp:p 1 2 3"));
  size_t before = m.cst().size();
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(2)), true);
  EXPECT_EQ(m.cst().size(), before - 2);
  EXPECT_TRUE(m.cst().to_source().ends_with("\n\n#  imp:n\n 1  1\nimp:p 1 3\n"));

  // The first row of a card gone, the row on its next line starts the card: left past column 5
  // it would read as part of the card before it.
  Model rows = deck("#  imp:n\n 1  1\n");
  ASSERT_TRUE(edit::add_card(rows, CardKind::Data, "2  1\n       3  1"));
  ASSERT_EQ(edit::remove_card(rows, rows.index(IdKind::Cell).at(2)), true);
  EXPECT_TRUE(rows.cst().to_source().ends_with("\n\n#  imp:n\n 1  1\n3  1\n"));
  EXPECT_EQ(test::card_texts(Model::parse(rows.cst().to_source())), test::card_texts(rows));
}

// A row that goes with its card leaves the cards found as they were: the next removal finds its
// row without reading the table's cards again.
TEST(VectorUpkeep, RowCardsGoneKeepTheTableFound) {
  Model m = deck("#  imp:n  vol\n 3  1  5\n 1  2  6\n 2  3  7\n");
  edit::EditCache cache;
  ASSERT_EQ(edit::vector_cards(m, 0, &cache).size(), 4u);
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(1), &cache), true);
  const auto& found = cache.vector_targets[0];
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data_version, m.cst().data_version());
  EXPECT_EQ(edit::vector_cards(m, 0, &cache).size(), 3u);
  ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(3), &cache), true);
  EXPECT_EQ(cache.vector_targets[0]->data_version, m.cst().data_version());
  std::string source = m.cst().to_source();
  EXPECT_TRUE(source.ends_with("\n\n#  imp:n  vol\n 2  3  7\n")) << source;
}

// A row cut out of a card of several rows leaves the cards found as they were too, keyed or not:
// the next removal finds its row where it moved without reading the table's rows again.
TEST(VectorUpkeep, RowsCutOutOfACardKeepTheTableFound) {
  struct {
    std::string rows;
    std::string left;
  } cases[] = {
      {"      3  1  5\n      1  2  6\n      2  3  7\n", "      2  3  7\n"},
      {"      1  5\n      2  6\n      3  7\n", "      2  6\n"},
  };
  for (const auto& c : cases) {
    Model m = deck("#  imp:n  vol\n" + c.rows);
    edit::EditCache cache;
    ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(1), &cache), true);
    ASSERT_TRUE(cache.vector_targets[0]);
    EXPECT_EQ(cache.vector_targets[0]->data_version, m.cst().data_version()) << c.rows;
    ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(3), &cache), true);
    EXPECT_EQ(cache.vector_targets[0]->data_version, m.cst().data_version()) << c.rows;
    std::string source = m.cst().to_source();
    EXPECT_TRUE(source.ends_with("\n\n#  imp:n  vol\n" + c.left)) << source;
  }
}

// The texts of the per-cell cards found, a table's header marked.
std::vector<std::string> found_texts(const Model& m) {
  std::vector<std::string> out;
  for (const vectors::Target& target : edit::vector_cards(m, 0)) {
    const auto* row = std::get_if<vectors::Target::Vertical>(&target.form);
    uint32_t slot = row ? row->slot : std::get<vectors::Target::Horizontal>(target.form).slot;
    out.push_back((row && row->header ? "header " : "") + std::string(m.cst().get(slot)->text()));
  }
  return out;
}

// Tables of every shape (keyed rows, rows without a key, a key twice, rows in the header card
// and in cards of several lines, comments between them), cells removed in random order: each
// removal writes what the same removal writes on the deck just parsed, whose cards nothing
// has read yet.
TEST(VectorUpkeep, TableRemovalsMatchAFreshRead) {
  const char* tables[] = {
      "#  imp:n  vol\n 4  1  5\n 2  2  6\n 9  3  7\n 1  4  8\n 3  5  9\n 6  6  1\n",
      "#  imp:n  vol\n 4  1  5\n 2  2\n 9  3  7\n 1  4  8\n 3  5  9\n 6  6  1\n",
      "#  imp:n  vol\n 4  1  5\n 2  2  6\n 4  3  7\n 1  4  8\n 3  5  9\n 6  6  1\n",
      "#  imp:n  vol\n      4  1  5\n      2  2  6\n 9  3  7\n 1  4  8\n      3  5  9\n",
      "#  imp:n\n 1  1\nc note\n 2  1 $ two\n 3  1\n      4  1\n 5  1\n#  area\n 1  2\n",
      "imp:n 1 2 3 4 5 6\n#  imp:n\n 1 1\n 2 1\nvol 1 2 3 4 5 6\n#  vol\n 5 2\n 6 3\n 7 4\n 8 5\n",
      "#  imp:n  vol\n      1  5\n      2  6 $ b\nc note\n      3  7\n      4  8 &\n      5  9\n"
      "      6  1\n",
      "#  imp:n  vol\r\n      4  1  5\r\n      2  2  6\r\n      9  3  7\r\n      1  4  8\r\n"
      "      3  5  9\r\n      6  6  1\r\n",
      "#  imp:n  vol\n      4  4  8\n 1  1  5\n      2  2  6\n      3  3  7\n 5  5  9\n      6  6  "
      "1\n",
  };
  for (const char* table : tables)
    for (unsigned seed : {1u, 2u, 3u}) {
      Model m = deck(table, cells_up_to(6));
      edit::EditCache cache;
      std::vector<int64_t> ids(6);
      std::iota(ids.begin(), ids.end(), 1);
      std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
      for (int64_t id : ids) {
        Model fresh = Model::parse(m.cst().to_source());
        ASSERT_EQ(edit::remove_card(fresh, fresh.index(IdKind::Cell).at(id)), true);
        ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(id), &cache), true);
        ASSERT_EQ(m.cst().to_source(), fresh.cst().to_source()) << table << "cell " << id;
        EXPECT_EQ(found_texts(m), found_texts(fresh)) << table;
      }
    }
}

TEST(VectorUpkeep, Finding) {
  Model m = deck("imp:n 1 2 3\narea 1\n#  imp:n\n 1 1\nc note\n 2 1\nnps 1\n 3 1\n#  area\n 1 2\n");
  std::vector<vectors::Target> cells = edit::vector_cards(m, 0);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<vectors::Target::Horizontal>(cells[0].form));
  EXPECT_EQ(std::get<vectors::Target::Vertical>(cells[1].form).header, true);
  EXPECT_EQ(std::get<vectors::Target::Vertical>(cells[3].form).header, false);
  std::vector<vectors::Target> surfaces = edit::vector_cards(m, 1);
  ASSERT_EQ(surfaces.size(), 3u);
  EXPECT_EQ(std::get<vectors::Target::Vertical>(surfaces[2].form).header, false);

  // Removing a data card changes no other card.
  std::string source = m.cst().to_source();
  uint32_t slot = test::order(m.cst()).back();
  std::string text(m.cst().get(slot)->text());
  ASSERT_EQ(edit::remove_card(m, slot), true);
  std::string expected = source;
  expected.erase(source.rfind(text), text.size());
  EXPECT_EQ(m.cst().to_source(), expected);
}

TEST(VectorUpkeep, DeleteValue) {
  struct {
    std::string text, value, left;
  } cases[] = {
      {"imp:n 1 2 3\n", "2", "imp:n 1 3\n"},  {"imp:n 1 2   $ c\n", "2", "imp:n 1 $ c\n"},
      {"imp:n 1 2\n", "2", "imp:n 1\n"},      {"imp:n 1\n  2\n  3\n", "2", "imp:n 1\n  3\n"},
      {"imp:n 1 &\n  2\n", "2", "imp:n 1\n"},
  };
  for (const auto& c : cases) {
    size_t start = c.text.rfind(c.value);
    edit::ByteRange r = vectors::delete_value(c.text, start, start + c.value.size());
    std::string left = c.text;
    left.erase(r.start, r.end - r.start);
    EXPECT_EQ(left, c.left) << c.text;
  }
  EXPECT_EQ(vectors::recount("12r", 11), "11r");
  EXPECT_EQ(vectors::recount("2ilog", 1), "1ilog");
}

}  // namespace
}  // namespace quarvel
