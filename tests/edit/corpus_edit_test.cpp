#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/view.hpp"
#include "corpus.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "edit/material_mut.hpp"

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
    for (const Card& c : m.cst().cards())
      if (c.kind() == CardKind::Cell) cells.push_back(c.slot());
    edit::EditCache cache;
    for (uint32_t slot : cells) {
      ASSERT_EQ(edit::remove_card(m, slot, &cache), true) << path;
      EXPECT_EQ(edit::remove_card(m, slot, &cache), false) << path;
    }
    std::string source = m.cst().to_source();
    Model again = Model::parse(source);
    EXPECT_EQ(again.cst().to_source(), source) << path;
    EXPECT_EQ(test::block_counts(again), test::block_counts(m)) << path;
    ++decks;
  }
  EXPECT_EQ(decks, files.size());
}

// MontePy's own test deck writes `plib= 80p` on a line of its own between the pairs of `m2`.
TEST_F(Corpus, AKeywordBetweenPairsLeavesThePairsAfterIt) {
  std::filesystem::path path =
      std::filesystem::path(QUARVEL_CORPUS) / "montepy/tests/inputs/test.imcnp";
  ASSERT_TRUE(std::filesystem::exists(path));
  Model m = Model::parse(test::read_file(path));
  view::Material iron{&m, m.index(IdKind::Material).at(2)};
  EXPECT_EQ(iron.entries(),
            (std::vector<MaterialEntry>{
                {"26054.80c", 5.85}, {"26056", 91.75}, {"26057", 2.12}, {"26058.80c", 0.28}}));
  ASSERT_TRUE(iron.keywords());
  ASSERT_EQ(iron.keywords()->size(), 1u);
  EXPECT_EQ(iron.keywords()->front().values.text(), "80p");
  EXPECT_TRUE(iron.well_formed());
}

// Setting or removing a keyword of a real material, wherever it stands among the pairs, keeps
// every entry; an entry added to one that reads is read back after the others.
TEST_F(Corpus, MaterialKeywordEditsKeepEveryEntry) {
  size_t keywords = 0;
  for (const auto& path : files) {
    Model m = Model::parse(test::read_file(path));
    edit::EditCache cache;
    std::vector<uint32_t> slots;
    for (const auto& [id, slot] : m.index(IdKind::Material))
      slots.push_back(slot);
    for (uint32_t slot : slots) {
      view::Material read{&m, slot};
      std::vector<MaterialEntry> entries = read.entries();
      std::vector<std::string> names;
      if (auto found = read.keywords())
        for (const KeywordEntry& e : *found)
          names.emplace_back(e.name);
      edit::MaterialMut mut{&m, slot, &cache};
      for (const std::string& name : names) {
        ASSERT_TRUE(mut.set_keyword(name, "1")) << path << ": " << name;
        EXPECT_EQ(read.entries(), entries) << path << ": " << name;
        ASSERT_TRUE(mut.remove_keyword(name)) << path << ": " << name;
        EXPECT_EQ(read.entries(), entries) << path << ": " << name;
        ++keywords;
      }
      if (!read.well_formed()) continue;
      ASSERT_TRUE(mut.add_entry("1001.80c", 0.5)) << path;
      entries.push_back({"1001.80c", 0.5});
      EXPECT_EQ(read.entries(), entries) << path;
    }
  }
  if (!files.empty()) {
    EXPECT_GT(keywords, 0u);
  }
}

}  // namespace
}  // namespace quarvel
