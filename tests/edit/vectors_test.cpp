#include <gtest/gtest.h>

#include <string>

#include "core/model/view.hpp"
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
  EXPECT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(cell)));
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
      // An interpolation is written out, a jumped entry as J, on one line.
      {"imp:n 1 1I 0.00001\n", 1, "imp:n 0.500005 0.00001\n"},
      {"imp:n 1 &\n  1I 3 $ c\n", 3, "imp:n 1 2 $ c\n"},
      {"vol 1 J 2 1I 4\n", 3, "vol 1 J 3 4\n"},
      {"vol 1 J 1I 4\n", 3, "vol 1 J 1I 4\n"},
      {"imp:n 2 2M 3\n", 1, "imp:n 4 3\n"},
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
  auto rewrite_imp = [&](std::string_view text) {
    std::optional<view::DataCard> imp = m.data_card("imp:n");
    ASSERT_TRUE(imp);
    ASSERT_TRUE(edit::replace_card_text(m, imp->slot, text));
  };
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(1)));
  ASSERT_TRUE(edit::add_card(m, CardKind::Data, "vol 2 3 4 5"));
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(2)));
  auto data_block = [&] {
    std::string source = m.cst().to_source();
    return source.substr(source.find("1 so 1\n\n") + 8);
  };
  rewrite_imp("imp:n 3 4 x");
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(3)));
  EXPECT_EQ(data_block(), "imp:n 3 4 x\nvol 4 5\n");
  rewrite_imp("nps 4 5");
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(4)));
  EXPECT_EQ(data_block(), "nps 4 5\nvol 5\n");
}

// The values of a card written out after a removal go onto lines of five blanks where they would
// pass column 80; what followed them stays after them.
TEST(VectorUpkeep, WrittenOutValuesKeepWithinEightyColumns) {
  std::string cells;
  for (int i = 1; i <= 40; ++i)
    cells += std::to_string(i) + " 0 -1\n";
  std::string values;
  for (int i = 1; i <= 38; ++i)
    values += std::to_string(i) + (i % 20 ? " " : "\n     ");
  EXPECT_EQ(source_after_removing("vol " + values + "1I 40 $ volumes\nnps 1\n", 40, cells),
            "vol 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28\n"
            "     29 30 31 32 33 34 35 36 37 38 39 $ volumes\nnps 1\n");
}

// A running total of huge counts saturates, so the entry past it is still found.
TEST(VectorUpkeep, CoversSaturate) {
  EXPECT_EQ(source_after_removing("imp:n 1 18446744073709551615R\n", 2, "1 0 -1\n2 0 -1\n"),
            "imp:n 1 18446744073709551614R\n");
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
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(2)));
  EXPECT_EQ(m.cst().size(), before - 2);
  EXPECT_TRUE(m.cst().to_source().ends_with("\n\n#  imp:n\n 1  1\nimp:p 1 3\n"));

  // The first row of a card gone, the row on its next line starts the card: left past column 5
  // it would read as part of the card before it.
  Model rows = deck("#  imp:n\n 1  1\n");
  ASSERT_TRUE(edit::add_card(rows, CardKind::Data, "2  1\n       3  1"));
  ASSERT_TRUE(edit::remove_card(rows, rows.index(IdKind::Cell).at(2)));
  EXPECT_TRUE(rows.cst().to_source().ends_with("\n\n#  imp:n\n 1  1\n3  1\n"));
  EXPECT_EQ(test::card_texts(Model::parse(rows.cst().to_source())), test::card_texts(rows));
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
  ASSERT_TRUE(edit::remove_card(m, slot));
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
