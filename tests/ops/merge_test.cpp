#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/summary.hpp"
#include "corpus.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "env.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"

namespace quarvel {
namespace {

std::vector<Model> parse_all(const std::vector<std::string>& decks) {
  std::vector<Model> out;
  for (const std::string& d : decks)
    out.push_back(Model::parse(d));
  return out;
}

// The texts of a refused merge's collisions; none when it went through.
std::vector<std::string> texts(const std::expected<void, MergeError>& merged) {
  std::vector<std::string> out;
  if (!merged)
    for (const Collision& c : merged.error().collisions)
      out.push_back(c.text());
  return out;
}

// The merged text, or the refusal's text when the merge fails.
std::string merged(const std::string& receiving, const std::vector<std::string>& others) {
  Model m = Model::parse(receiving);
  std::expected<void, MergeError> done = ops::merge(m, parse_all(others));
  if (!done) return "refused: " + done.error().text();
  return m.cst().to_source();
}

const std::string kDeck =
    "t\n"
    "1 1 -1.0 -1\n"
    "2 0 1 u=4\n"
    "\n"
    "1 so 1\n"
    "\n"
    "m1 1001 1\n"
    "tr3 0 0 0\n"
    "f4:n 1\n";

TEST(Merge, NoOtherModelsChangesNothing) {
  Model m = Model::parse(kDeck);
  EXPECT_TRUE(ops::merge(m, std::vector<Model>{}));
  EXPECT_EQ(m.cst().to_source(), kDeck);
}

// The model itself among the others, given as a copy or as itself, gives every indexed id a
// second time; refused, nothing changes.
TEST(Merge, ItselfCollidesOnEveryIndexedId) {
  for (bool copy : {true, false}) {
    Model m = Model::parse(kDeck);
    Model copied = m;
    const Model* others[] = {copy ? &copied : &m};
    EXPECT_EQ(texts(ops::merge(m, others)),
              (std::vector<std::string>{
                  "duplicate cell id 1 (models 0, 1)", "duplicate cell id 2 (models 0, 1)",
                  "duplicate surface id 1 (models 0, 1)", "duplicate material id 1 (models 0, 1)",
                  "duplicate transform id 3 (models 0, 1)"}))
        << copy;
    EXPECT_EQ(m.cst().to_source(), kDeck);
    EXPECT_EQ(m.index(IdKind::Cell).size(), 2u);
  }
}

// Kinds come in index order, ids ascending within a kind (negative first); universes and
// tallies given twice are no collision, and nothing moves.
TEST(Merge, CollisionsOrderedByKindThenIdAndNothingChanges) {
  std::string receiving = "t\n5 0 -3 u=4\n9 0 -3\n\n3 so 1\n\nm2 1001 1\ntr9 0 0 0\nf4:n 5\n";
  std::vector<std::string> others = {
      "a\n7 0 -8 u=4\n\n8 so 1\n\nf4:n 7\n",
      "b\n5 0 -3\n\n3 so 1\n\ntr9 0 0 0\n",
      "c\n5 0 -3\n9 0 -3\n\n40 px 1\n\nm2 1001 1\n",
  };
  Model m = Model::parse(receiving);
  std::expected<void, MergeError> found = ops::merge(m, parse_all(others));
  EXPECT_EQ(texts(found), (std::vector<std::string>{
                              "duplicate cell id 5 (models 0, 2, 3)",
                              "duplicate cell id 9 (models 0, 3)",
                              "duplicate surface id 3 (models 0, 2)",
                              "duplicate material id 2 (models 0, 3)",
                              "duplicate transform id 9 (models 0, 2)",
                          }));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().collisions.front().kind, IdKind::Cell);
  EXPECT_EQ(found.error().text(),
            "duplicate cell id 5 (models 0, 2, 3); duplicate cell id 9 (models 0, 3); "
            "duplicate surface id 3 (models 0, 2); duplicate material id 2 (models 0, 3); "
            "duplicate transform id 9 (models 0, 2)");
  EXPECT_EQ(m.cst().to_source(), receiving);
}

TEST(Merge, SharedIdsSortsAndListsOnlyRepeatedIds) {
  std::vector<Model> models =
      parse_all({"a\n14 0 -1\n2 0 -1\n8 0 -1\n", "b\n2 0 -1\n8 0 -1\n11 0 -1\n",
                 "c\n14 0 -1\n8 0 -1\n12 0 -1\n"});
  std::vector<const Model*> all = {&models[0], &models[1], &models[2]};
  std::vector<Collision> found = ops::shared_ids(all, IdKind::Cell);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (Collision{{0, 1}, 2, IdKind::Cell}));
  EXPECT_EQ(found[1], (Collision{{0, 1, 2}, 8, IdKind::Cell}));
  EXPECT_EQ(found[2], (Collision{{0, 2}, 14, IdKind::Cell}));
  EXPECT_TRUE(ops::shared_ids(all, IdKind::Surface).empty());
}

// Each id of an index with the last line of the card it names (a parse joins the comment lines
// before a card to it, where a merge keeps them as a card of their own).
std::map<int64_t, std::string> index_texts(const Model& m, IdKind kind) {
  std::map<int64_t, std::string> out;
  for (const auto& [id, slot] : m.index(kind)) {
    std::string_view text = m.cst().get(slot)->text();
    size_t end = text.find_last_not_of("\r\n");
    out[id] = text.substr(text.rfind('\n', end) + 1);
  }
  return out;
}

TEST(Merge, WhereTheCardsGo) {
  struct {
    std::string name;
    std::string receiving;
    std::vector<std::string> others;
    std::string expected;
  } cases[] = {
      {"each kind after the last card of its kind",
       "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
       {"o\n2 0 -2\n\n2 so 2\n\nm2 1001 1\n", "p\n3 0 -3\n\n\nm3 1001 1\n"},
       "t\n1 0 -1\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n\nm1 1001 1\nm2 1001 1\nm3 1001 1\n"},
      {"a standalone comment ending the cell block stays after the merged cells",
       "t\n1 0 -1\nc end of cells\n\n1 so 1\n",
       {"o\n2 0 -2\n"},
       "t\n1 0 -1\n2 0 -2\nc end of cells\n\n1 so 1\n"},
      {"a comment after the last surface follows that model's surfaces",
       "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
       {"o\n\n2 so 2\nc after surfaces\n\nm2 1001 1\n"},
       "t\n1 0 -1\n\n1 so 1\n2 so 2\nc after surfaces\n\nm1 1001 1\nm2 1001 1\n"},
      // Followed by the next model's surfaces, it is the first of them's leading comment.
      {"a comment ending one model's block leads the next model's first card",
       "t\n1 0 -1\n\n1 so 5\nc x\n\nnps 1\n",
       {"t\n1001 0 -1001\n\n1001 so 5\nc x\n\nnps 1\n",
        "t\n2001 0 -2001\n\n2001 so 5\nc x\n\nnps 1\n"},
       "t\n1 0 -1\n1001 0 -1001\n2001 0 -2001\n\n1 so 5\n1001 so 5\nc x\n2001 so 5\nc x\nc x\n\n"
       "nps 1\nnps 1\nnps 1\n"},
      {"comments ending the blocks of models without cards of the kind between",
       "t\n1 0 -1\n\n1 so 5\n",
       {"o\n\n2 so 5\nc a\nc b\n", "p\n3 0 -3\n", "q\n\n4 so 5\nc d\n"},
       "t\n1 0 -1\n3 0 -3\n\n1 so 5\n2 so 5\nc a\nc b\n4 so 5\nc d\n"},
      {"message, title, leading comments, blanks and trailing cards are dropped",
       "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
       {"message: hi\nc in the message\n\nother\nc only comments in the cells\n\n2 so 2\n\n"
        "m2 1001 1\n\ntrailing words\n"},
       "t\n1 0 -1\n\n1 so 1\n2 so 2\n\nm1 1001 1\nm2 1001 1\n"},
      {"no surfaces: they open their block after the cell block, not after the data",
       "t\n1 0 -1\n\n\nm1 1001 1\n",
       {"o\n\n2 so 2\n"},
       "t\n1 0 -1\n\n2 so 2\n\nm1 1001 1\n"},
      {"no cells: after the title", "t\n\n1 so 1\n", {"o\n2 0 -2\n"}, "t\n2 0 -2\n\n1 so 1\n"},
      {"merged cards and the blank lines added end as the deck's lines do",
       "t\r\n1 0 -1\r\n",
       {"o\n2 0 -2\n\n2 so 2\n\nm2 1001 1\n"},
       "t\r\n1 0 -1\r\n2 0 -2\r\n\r\n2 so 2\r\n\r\nm2 1001 1\r\n"},
      {"cards of a deck of CR LF lines merged into one of LF lines end in LF",
       "t\n1 0 -1\n",
       {"o\r\n2 0 -2\r\n     imp:n=1\r\n\r\n2 so 2\r\n"},
       "t\n1 0 -1\n2 0 -2\n     imp:n=1\n\n2 so 2\n"},
      {"a last card without a line break gets one before the merged cards",
       "t\n1 0 -1\n\n1 so 1",
       {"o\n\n2 so 2\n"},
       "t\n1 0 -1\n\n1 so 1\n2 so 2\n"},
      {"a merged last card without a line break gets the deck's",
       "t\r\n1 0 -1\r\n\r\n1 so 1\r\n",
       {"o\n\n2 so 2", "p\n\n3 so 3\n"},
       "t\r\n1 0 -1\r\n\r\n1 so 1\r\n2 so 2\r\n3 so 3\r\n"},
      {"a merged comment ending a deck in the middle without a line break gets the deck's",
       "t\r\n1 0 -1\r\n\r\n1 so 1\r\n",
       {"o\n\n2 so 2\n", "p\n\n3 so 3\nc end", "q\n\n4 so 4\n"},
       "t\r\n1 0 -1\r\n\r\n1 so 1\r\n2 so 2\r\n3 so 3\r\nc end\r\n4 so 4\r\n"},
      {"an empty deck gets an empty title line",
       "",
       {"o\n2 0 -2\n\n2 so 2\n"},
       "\n2 0 -2\n\n2 so 2\n"},
      {"a deck of only a title without its line break",
       "t",
       {"o\n2 0 -2\n\n2 so 2\n"},
       "t\n2 0 -2\n\n2 so 2\n"},
      {"a deck of only a message block gets the blank line that ends it and an empty title",
       "message: m\r\nmore",
       {"o\n2 0 -2\n\n2 so 2\n"},
       "message: m\r\nmore\r\n\r\n\r\n2 0 -2\r\n\r\n2 so 2\r\n"},
      {"a message block and its blank line, then nothing: an empty title",
       "message: m\n\n",
       {"o\n2 0 -2\n\n2 so 2\n"},
       "message: m\n\n\n2 0 -2\n\n2 so 2\n"},
  };
  for (const auto& c : cases) {
    std::string text = merged(c.receiving, c.others);
    EXPECT_EQ(text, c.expected) << c.name;
    // Every merged card reads back in the block it was merged into.
    Model m = Model::parse(c.receiving);
    ASSERT_TRUE(ops::merge(m, parse_all(c.others))) << c.name;
    EXPECT_EQ(test::block_counts(Model::parse(text)), test::block_counts(m)) << c.name;
    EXPECT_EQ(test::card_texts(m), test::card_texts(Model::parse(text))) << c.name;
    // The ids name the cards a parse of the text gives them, title and blank lines added or not.
    for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material})
      EXPECT_EQ(index_texts(m, kind), index_texts(Model::parse(text), kind)) << c.name;
  }
}

// A merged card must read back as a card of its own after the card it follows: the receiving
// model's last card of its kind, or the last card merged before it. One ending with `&`, or its
// own first line past column 5, would join them; comment lines between change nothing. A
// refusal moves nothing.
// A deck whose cells are `first` to `last`, each with a comment card after it.
std::string many_cells(int first, int last) {
  std::string out = "o\n";
  for (int id = first; id <= last; ++id)
    out += std::to_string(id) + " 0 -1\nc note\n";
  return out;
}

TEST(Merge, MergedCardsNeverJoinTheCardBefore) {
  const std::string ends =
      "the card before it ends with `&`, so it would read back as part of that card";
  const std::string indented =
      "its first line starts past column 5, so it would read back as part of the card before it";
  struct {
    const char* name;
    std::string receiving;
    std::vector<std::string> others;
    std::optional<std::string> refusal;
  } cases[] = {
      {"the receiving block ends with &",
       "t\n1 0 -1 &\nc end\n\n1 so 1\n",
       {"o\n2 0 -2\n"},
       "cannot merge `2 0 -2`: " + ends},
      {"a first card indented past column 5",
       "t\n1 0 -1\n\n1 so 1\n",
       {"o\n2 0 -2\n\n      2 so 2\n"},
       "cannot merge `2 so 2`: " + indented},
      {"the model merged before ends with & and a comment",
       "t\n1 0 -1\n\n1 so 1\n",
       {"o\n2 0 -2 &\nc tail\n", "p\n3 0 -3\n"},
       "cannot merge `3 0 -3`: " + ends},
      {"the model merged before ends with & and the block is new",
       "t\n1 0 -1\n\n1 so 1\n",
       {"o\n\n\nnps 1 &\n", "p\n\n\nprdmp 2\n"},
       "cannot merge `prdmp 2`: " + ends},
      {"the first refusal by kind, then by model",
       "t\n1 0 -1\n\n1 so 1\n",
       {"o\n2 0 -2 &\n\n5 so 5 &\n", "p\n3 0 -3\n\n6 so 6\n"},
       "cannot merge `3 0 -3`: " + ends},
      {"a model of many cards ending with &",
       "t\n1 0 -1\n\n1 so 1\n",
       {many_cells(2, 10000) + "10001 0 -1 &\nc tail\n", "p\n20000 0 -2\n"},
       "cannot merge `20000 0 -2`: " + ends},
      {"& inside a $ comment", "t\n1 0 -1 $ x &\n\n1 so 1\n", {"o\n2 0 -2\n"}, std::nullopt},
      {"a merged last card ending with &",
       "t\n1 0 -1\n\n1 so 1\n",
       {"o\n2 0 -2 &\n"},
       std::nullopt},
      {"an indented card opening its block",
       "t\n1 0 -1\n\n\nm1 1001 1\n",
       {"o\n\n      2 so 2\n"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.receiving);
    std::expected<void, MergeError> done = ops::merge(m, parse_all(c.others));
    if (c.refusal) {
      ASSERT_FALSE(done) << c.name;
      EXPECT_EQ(done.error().text(), *c.refusal) << c.name;
      EXPECT_TRUE(done.error().collisions.empty()) << c.name;
      Model untouched = Model::parse(c.receiving);
      EXPECT_EQ(m.cst().to_source(), c.receiving) << c.name;
      EXPECT_EQ(m.cst().slot_count(), untouched.cst().slot_count()) << c.name;
      EXPECT_EQ(m.index(IdKind::Cell), untouched.index(IdKind::Cell)) << c.name;
      EXPECT_EQ(m.index(IdKind::Surface), untouched.index(IdKind::Surface)) << c.name;
      EXPECT_EQ(m.index(IdKind::Material), untouched.index(IdKind::Material)) << c.name;
      continue;
    }
    ASSERT_TRUE(done) << c.name << ": " << done.error().text();
    EXPECT_EQ(test::card_texts(Model::parse(m.cst().to_source())), test::card_texts(m)) << c.name;
  }
}

// Both are looked for at once; a collision is told first and the joined card not at all.
TEST(Merge, CollisionToldBeforeAJoinedCard) {
  Model m = Model::parse("t\n1 0 -1 &\n\n1 so 1\n");
  std::expected<void, MergeError> done = ops::merge(m, parse_all({"o\n1 0 -2\n"}));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "duplicate cell id 1 (models 0, 1)");
  EXPECT_EQ(done.error().joined, std::nullopt);
  EXPECT_EQ(m.cst().to_source(), "t\n1 0 -1 &\n\n1 so 1\n");
}

TEST(Merge, MergedIdsEnterTheIndicesFirstWins) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n");
  ASSERT_TRUE(ops::merge(
      m, parse_all({"o\n2 0 -2\nbad cell\n\n2 so 2\n\nm7 1001 1\nm7 8016 1\ntr4 0 0 0\n"})));
  auto text_of = [&](const IdMap& index, int64_t id) {
    auto it = index.find(id);
    return it == index.end() ? std::string("none") : std::string(m.cst().get(it->second)->text());
  };
  EXPECT_EQ(text_of(m.index(IdKind::Material), 7), "m7 1001 1\n");
  EXPECT_EQ(text_of(m.index(IdKind::Cell), 2), "2 0 -2\n");
  EXPECT_EQ(text_of(m.index(IdKind::Surface), 2), "2 so 2\n");
  EXPECT_EQ(text_of(m.index(IdKind::Transform), 4), "tr4 0 0 0\n");
  EXPECT_EQ(m.index(IdKind::Cell).size(), 2u);
  EXPECT_EQ(m.index(IdKind::Material).size(), 2u);
}

// An id that one model gives twice is no collision: the first merged card holds it and the
// other takes it over when that one goes. Another model giving it too is one.
TEST(Merge, IdsRepeatedWithinOneModel) {
  const std::string receiving = "t\n1 0 -1\n\n1 so 1\n";
  const std::string twice = "a\n5 0 -1\n5 0 -2\n\n7 so 1\n7 px 2\n";
  struct {
    const char* name;
    std::vector<std::string> others;
    std::vector<std::string> collisions;
  } cases[] = {
      {"alone", {twice}, {}},
      {"after a model without them", {"b\n6 0 -1\n", twice}, {}},
      {"with a model giving one of them",
       {twice, "b\n6 0 -1\n\n7 so 3\n"},
       {"duplicate surface id 7 (models 1, 2)"}},
      {"with the receiving model giving one of them",
       {"b\n1 0 -1\n", twice, twice},
       {"duplicate cell id 1 (models 0, 1)", "duplicate cell id 5 (models 2, 3)",
        "duplicate surface id 7 (models 2, 3)"}},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(receiving);
    std::expected<void, MergeError> done = ops::merge(m, parse_all(c.others));
    EXPECT_EQ(texts(done), c.collisions) << c.name;
    if (!done) {
      EXPECT_EQ(m.cst().to_source(), receiving) << c.name;
      EXPECT_EQ(index_texts(m, IdKind::Cell), index_texts(Model::parse(receiving), IdKind::Cell))
          << c.name;
      continue;
    }
    EXPECT_EQ(index_texts(m, IdKind::Cell).at(5), "5 0 -1\n") << c.name;
    EXPECT_EQ(index_texts(m, IdKind::Surface).at(7), "7 so 1\n") << c.name;
    ASSERT_EQ(edit::remove_card(m, m.index(IdKind::Cell).at(5)), true) << c.name;
    EXPECT_EQ(index_texts(m, IdKind::Cell).at(5), "5 0 -2\n") << c.name;
  }
}

TEST(Merge, ReceivingCardsKeepTheirSlotsAndBytes) {
  Model m = Model::parse(kDeck);
  std::map<uint32_t, std::string> before;
  for (const Card& c : m.cst().cards())
    before[c.slot()] = c.text();
  size_t diagnostics = m.diagnostics().size();
  ASSERT_TRUE(ops::merge(m, parse_all({"o\n7 0 -7\n\n7 so 7\n\nm7 1001 1\n"})));
  for (const auto& [slot, text] : before) {
    ASSERT_NE(m.cst().get(slot), nullptr) << slot;
    EXPECT_EQ(m.cst().get(slot)->text(), text) << slot;
  }
  EXPECT_EQ(m.cst().slot_count(), before.size() + 3);
  EXPECT_EQ(m.diagnostics().size(), diagnostics);
  EXPECT_EQ(m.index(IdKind::Cell).at(1), Model::parse(kDeck).index(IdKind::Cell).at(1));
}

// From 8 other models on they are taken apart on the pool: the text is the one the serial
// merges give one model at a time.
TEST(Merge, ManyModelsGiveWhatOneAtATimeGives) {
  std::vector<std::string> decks;
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(10 * i);
    decks.push_back("deck " + n + "\n" + n + " " + n + " -1.0 -" + n + "\n" + n + "1 0 " + n +
                    "\n\n" + n + " so 1\n\nm" + n + " 1001 1\n");
  }
  // A cell id given twice by one deck.
  decks[4] = "deck 50\n50 0 -1\n50 0 -2\n\n50 so 1\n\nm50 1001 1\n";
  Model together = Model::parse(kDeck);
  ASSERT_TRUE(ops::merge(together, parse_all(decks)));
  Model apart = Model::parse(kDeck);
  for (const std::string& d : decks)
    ASSERT_TRUE(ops::merge(apart, parse_all({d})));
  EXPECT_EQ(together.cst().to_source(), apart.cst().to_source());
  for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform})
    EXPECT_EQ(index_texts(together, kind), index_texts(apart, kind)) << id_kind_word(kind);
  EXPECT_EQ(together.index(IdKind::Cell).size(), 2u + 17u);
  EXPECT_EQ(index_texts(together, IdKind::Cell).at(50), "50 0 -1\n");
}

// The others are read, never changed, and the merged cards outlive them; read on the pool, a
// model given twice gives its ids twice.
TEST(Merge, OthersStayAsTheyWere) {
  std::vector<std::string> decks;
  for (int i = 1; i <= 9; ++i) {
    std::string n = std::to_string(10 * i);
    decks.push_back("deck " + n + "\n" + n + " 0 -" + n + "\n\n" + n + " so 1\n\nm" + n +
                    " 1001 1\n");
  }
  Model m = Model::parse(kDeck);
  {
    std::vector<Model> others = parse_all(decks);
    std::vector<const Model*> twice;
    for (const Model& o : others)
      twice.push_back(&o);
    twice.push_back(&others[2]);
    EXPECT_EQ(texts(ops::merge(m, twice)),
              (std::vector<std::string>{"duplicate cell id 30 (models 3, 10)",
                                        "duplicate surface id 30 (models 3, 10)",
                                        "duplicate material id 30 (models 3, 10)"}));
    EXPECT_EQ(m.cst().to_source(), kDeck);
    ASSERT_TRUE(ops::merge(m, others));
    for (size_t i = 0; i < decks.size(); ++i) {
      EXPECT_EQ(others[i].cst().to_source(), decks[i]);
      EXPECT_EQ(index_texts(others[i], IdKind::Cell),
                index_texts(Model::parse(decks[i]), IdKind::Cell));
    }
  }
  EXPECT_EQ(index_texts(m, IdKind::Cell).at(90), "90 0 -90\n");
  EXPECT_EQ(index_texts(m, IdKind::Material).at(50), "m50 1001 1\n");
}

// Ten decks of thousands of cards each, every one with an id of its own given twice, the last
// without its final line break; with `shared`, decks 3 and 7 give some of the same ids.
std::vector<std::string> ten_decks(bool shared) {
  std::vector<std::string> out;
  for (int d = 0; d < 10; ++d) {
    auto id = [&](int j) { return std::to_string((shared && d == 7 ? 3 : d) * 100000 + j); };
    std::string s = "deck " + std::to_string(d) + "\n";
    for (int j = 1; j <= 6000; ++j)
      s += id(j) + " 0 -" + id(j) + (j % 500 ? "\n" : "\nc note\n");
    s += id(1) + " 0 -" + id(2) + "\n\n";
    for (int j = 1; j <= 7000; ++j)
      s += id(j) + " so " + std::to_string(j) + "\n";
    s += "\nm" + id(1) + " 1001 1\ntr" + id(9) + " 0 0 0\nm" + id(1) + " 8016 1\n";
    out.push_back(s);
  }
  out.back().pop_back();
  return out;
}

// The merge of `decks` into the first of them in a fresh process whose pool has `size`
// workers: the refusal, or the text and every index entry with its slot.
std::string merged_apart(const std::vector<std::string>& decks, const char* size, bool many) {
  return test::text_apart("merge", size, many, [&] {
    Model m = Model::parse(decks.front());
    std::expected<void, MergeError> done =
        ops::merge(m, parse_all({decks.begin() + 1, decks.end()}));
    std::ostringstream out;
    if (!done) out << done.error().text() << "\n";
    for (IdKind k : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform}) {
      std::vector<std::pair<int64_t, uint32_t>> entries(m.index(k).begin(), m.index(k).end());
      std::sort(entries.begin(), entries.end());
      for (auto [id, slot] : entries)
        out << id << '=' << slot << '\n';
    }
    out << m.cst().to_source();
    return out.str();
  });
}

TEST(MergeDeathTest, OneWorkerGivesWhatManyGive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (tbb::info::default_concurrency() < 2)
    GTEST_SKIP() << "one processor to run on: no pool of many workers";
  for (bool shared : {false, true}) {
    std::vector<std::string> decks = ten_decks(shared);
    std::string one = merged_apart(decks, "1", false);
    EXPECT_EQ(one.starts_with("duplicate cell id 300001 (models 3, 7)"), shared);
    EXPECT_EQ(one.find("cannot merge"), std::string::npos);
    EXPECT_EQ(one.find("900001=") != std::string::npos, !shared);
    EXPECT_EQ(merged_apart(decks, "7", true), one) << shared;
  }
}

using test::Corpus;

// Every deck cut into its universes and put together again: collisions or a deck whose cards
// read back in the blocks they were merged into.
TEST_F(Corpus, UniversesExtractAndMergeBack) {
  for (const std::filesystem::path& path : files) {
    Model source = Model::parse(test::read_file(path));
    std::vector<Model> pieces;
    for (int64_t u : ops::universe_ids(source)) {
      pieces.push_back(ops::extract_universe(source, u));
      std::string text = pieces.back().cst().to_source();
      EXPECT_EQ(Model::parse(text).cst().to_source(), text) << path << " universe " << u;
    }
    Model whole = ops::extract_universe(source, 0);
    bool refused = !ops::merge(whole, std::move(pieces));
    std::string text = whole.cst().to_source();
    Model again = Model::parse(text);
    EXPECT_EQ(again.cst().to_source(), text) << path;
    if (!refused) {
      EXPECT_EQ(test::block_counts(again), test::block_counts(whole)) << path;
    }
  }
}

// Every deck merged whole into a deck of only a title: nothing collides, the blank lines of
// the blocks are added, and every card reads back in its block.
TEST_F(Corpus, WholeDecksMergeIntoATitle) {
  for (const std::filesystem::path& path : files) {
    Model source = Model::parse(test::read_file(path));
    Model m = Model::parse("merged\n");
    std::vector<Model> others;
    others.push_back(source);
    ASSERT_TRUE(ops::merge(m, std::move(others))) << path;
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::block_counts(again), test::block_counts(source)) << path;
    EXPECT_EQ(again.index(IdKind::Cell).size(), source.index(IdKind::Cell).size()) << path;
    // The counts the merge kept up to date, READ cards left out, as a parse finds them.
    EXPECT_EQ(model::num_cells(m), model::num_cells(again)) << path;
    EXPECT_EQ(model::num_surfaces(m), model::num_surfaces(again)) << path;
  }
}

// Two models merged into each other by turns each keep alive what the other's cards read: each
// storage once, not once for every merge that brought it. The list more than doubled on each
// turn and ran out of memory within a few dozen merges of two one-line decks.
TEST(Merge, StorageKeptOnceHoweverOftenMerged) {
  Model a = Model::parse("t\n");
  Model b = Model::parse("u\n");
  for (int turn = 0; turn < 12; ++turn) {
    ASSERT_TRUE(ops::merge(a, std::vector<Model>{b}));
    ASSERT_TRUE(ops::merge(b, std::vector<Model>{a}));
  }
  EXPECT_EQ(a.cst().storage().size(), 2u);
  EXPECT_EQ(b.cst().storage().size(), 2u);
}

}  // namespace
}  // namespace quarvel
