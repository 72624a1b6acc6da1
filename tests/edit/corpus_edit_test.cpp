#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"

namespace quarvel {
namespace {

using test::Corpus;

// Removing every cell of a real deck, one at a time, keeps a deck that reads back as the same
// cards: no vector card is left swallowing the card after it.
TEST_F(Corpus, RemovingEveryCellKeepsTheDeckReadable) {
  size_t decks = 0;
  for (const auto& path : files) {
    Model m = Model::parse(test::read_file(path));
    std::vector<uint32_t> cells;
    for (const Card& c : m.cst.cards())
      if (c.kind() == CardKind::Cell) cells.push_back(c.slot());
    for (uint32_t slot : cells) {
      ASSERT_TRUE(edit::remove_card(m, slot)) << path;
      EXPECT_FALSE(edit::remove_card(m, slot)) << path;
    }
    std::string source = m.cst.to_source();
    Model again = Model::parse(source);
    EXPECT_EQ(again.cst.to_source(), source) << path;
    EXPECT_EQ(test::block_counts(again), test::block_counts(m)) << path;
    ++decks;
  }
  EXPECT_EQ(decks, files.size());
}

}  // namespace
}  // namespace quarvel
