#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "deck_ids.hpp"
#include "edit/failing_new.hpp"
#include "every_kind.hpp"
#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"

// Whole-deck operations are all or nothing: stopped by a failed allocation anywhere, they leave
// the model's text and lookups as they were.
namespace quarvel {
namespace {

using Operation = std::function<void(Model&)>;

struct Case {
  std::string name;
  std::string deck;
  Operation run;
  // What is done to the parsed model before any allocation fails.
  Operation prepare = {};
};

// Each allocation an operation makes fails in turn, until it runs through: a failed call leaves
// the text and the lookups as they were, and a finished one leaves lookups that a parse of its
// text gives.
void expect_all_or_nothing(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    bool finished = false;
    size_t n = 1;
    for (; !finished; ++n) {
      Model m = Model::parse(c.deck);
      if (c.prepare) c.prepare(m);
      const std::string before = m.cst().to_source();
      const std::string label = c.name + ", allocation " + std::to_string(n);
      test::fail_allocation(n);
      bool held = true;
      try {
        c.run(m);
        finished = test::allocation_failure_pending();
        test::fail_allocation(0);
        held = test::expect_as_parsed(m, m.cst().to_source(), label);
      } catch (const std::bad_alloc&) {
        test::fail_allocation(0);
        held = test::expect_as_parsed(m, before, label);
      }
      // The first failed allocation that breaks the operation tells enough.
      if (!held) break;
    }
    // Each allocation the operation makes failed once.
    EXPECT_GT(n, 3u) << c.name;
  }
}

TEST(AllOrNothing, RenumberingsAndExtractions) {
  const std::string deck(test::kEveryKind);
  std::vector<Case> cases;
  for (IdKind kind : test::kAllKinds) {
    std::string word(id_kind_word(kind));
    auto offset = [kind](Model& m) {
      ASSERT_TRUE(ops::renumber(m, kind, ops::offset_mapping(1000)));
    };
    auto renumbering = [kind](Model& m) {
      std::mt19937 rng(7);
      ops::RenumberMap map = test::shuffled(test::defined_ids(m, kind), kind, rng);
      ASSERT_TRUE(ops::renumber(m, kind, ops::renumber_mapping(map)));
    };
    cases.push_back({"offset of the " + word + " ids", deck, offset});
    cases.push_back({"renumbering of the " + word + " ids", deck, renumbering});
    // Cards a rewrite made hold their own text, which the next one writes where the ids
    // stand when their lengths stay.
    cases.push_back({"second offset of the " + word + " ids", deck, offset, offset});
    cases.push_back({"renumbering of the offset " + word + " ids", deck, renumbering, offset});
  }
  // The source of an extraction never changes.
  cases.push_back({"extraction of cells", deck, [](Model& m) {
                     const int64_t ids[] = {2, 6};
                     EXPECT_GT(ops::extract_cells(m, ids).cst().size(), 0u);
                   }});
  cases.push_back({"extraction of a universe", deck,
                   [](Model& m) { EXPECT_GT(ops::extract_universe(m, 2).cst().size(), 0u); }});
  expect_all_or_nothing(cases);
}

// The index of a kind is filled again in its own room, and ids that two cards hold are noted as
// it fills: a failure to note one must not leave the index half filled. The repeated cards read
// alike, so that a finished call's lookups match a parse's whichever of them holds the id.
TEST(AllOrNothing, RekeyingOfRepeatedIds) {
  const std::string deck =
      "t\n1 0 -1\n1 0 -1\n2 0 -2\n\n1 so 1\n1 so 1\n2 so 2\n\nm1 1001 1\nm1 1001 1\n"
      "tr1 0 0 1\ntr1 0 0 1\n";
  std::vector<Case> cases;
  for (IdKind kind : test::kIndexedKinds)
    cases.push_back(
        {"offset of repeated " + std::string(id_kind_word(kind)) + " ids", deck,
         [kind](Model& m) { ASSERT_TRUE(ops::renumber(m, kind, ops::offset_mapping(1000))); }});
  cases.push_back({"keying of the cells again", deck, [](Model& m) { m.reindex(IdKind::Cell); }});
  expect_all_or_nothing(cases);
}

// The deck with every id of the indexed kinds moved by `delta`, and without its `M0`, which
// every copy would hold: ids no other copy holds.
Model moved_copy(std::string deck, int64_t delta) {
  size_t m0 = deck.find("m0 ");
  deck.erase(m0, deck.find('\n', m0) + 1 - m0);
  Model m = Model::parse(deck);
  for (IdKind kind : test::kIndexedKinds)
    if (!ops::renumber(m, kind, ops::offset_mapping(delta)))
      throw std::logic_error("a test deck refused an offset");
  return m;
}

TEST(AllOrNothing, MergesAndClearings) {
  const std::string deck(test::kEveryKind);
  auto others = std::make_shared<std::vector<Model>>();
  others->push_back(moved_copy(deck, 1000));
  others->push_back(moved_copy(deck, 2000));
  auto merge_moved = [others](Model& m) { ASSERT_TRUE(ops::merge(m, *others)); };
  auto clear = [](Model& m) { ops::clear_data_cards(m); };
  expect_all_or_nothing({
      {"merge of two decks", deck, merge_moved},
      // The receiving deck lacks a title, its blocks or its last line break: the merge adds them.
      {"merge into a deck of one cell", "t\n1 0 -1", merge_moved},
      {"merge into an empty deck", "", merge_moved},
      {"clearing of the data cards", deck, clear},
      {"clearing of a deck without a title", "1 0 -1\n\n1 so 1", clear},
  });
}

}  // namespace
}  // namespace quarvel
