// The counts of cells and surfaces follow every kind of edit: they are kept up to date as cards
// change, not walked, so each is compared with a walk over the live cards after each edit.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/summary.hpp"
#include "edit/cards.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"

namespace quarvel {
namespace {

// The cards of `kind` that are not READ cards, by a walk.
size_t walked(const Model& m, CardKind kind) {
  size_t n = 0;
  for (const Card& card : m.cst().cards())
    n += card.kind() == kind && !model::is_read_card(card);
  return n;
}

void expect_counts(const Model& m, size_t cells, size_t surfaces, const std::string& step) {
  EXPECT_EQ(model::num_cells(m), walked(m, CardKind::Cell)) << step;
  EXPECT_EQ(model::num_surfaces(m), walked(m, CardKind::Surface)) << step;
  EXPECT_EQ(model::num_cells(m), cells) << step;
  EXPECT_EQ(model::num_surfaces(m), surfaces) << step;
}

// The position of the first card whose text starts with `start`.
size_t position_of(const Model& m, std::string_view start) {
  for (size_t pos = 0; pos < m.cst().size(); ++pos)
    if (m.cst().get(m.cst().slot_at(pos))->text().starts_with(start)) return pos;
  throw std::logic_error("no card starts with " + std::string(start));
}

uint32_t slot_of(const Model& m, std::string_view start) {
  return m.cst().slot_at(position_of(m, start));
}

// Token `token` of the card starting with `start` rewritten to `text` as a renumbering writes it.
void rewrite(Model& m, std::string_view start, uint32_t token, std::string_view text) {
  std::vector<Rewrites> lists(1);
  TokenEdit edit(token, text);
  lists[0].add(*m.cst().get(slot_of(m, start)), {&edit, 1});
  m.rewrite_many(lists, IdKind::Universe);
}

TEST(CardCounts, FollowEveryKindOfEdit) {
  Model m = Model::parse("t\n1 0 -1\nread file=a\n2 0 -2\n\n1 so 1\nREAD file=b\n\nm1 1001 1\n");
  struct Step {
    std::string name;
    std::function<void(Model&)> edit;
    size_t cells, surfaces;
  } steps[] = {
      {"parse", [](Model&) {}, 2, 1},
      {"copy", [](Model& m) { m = Model(Model(m)); }, 2, 1},
      {"a cell's text made a READ card",
       [](Model& m) {
         ASSERT_TRUE(edit::replace_card_text(m, slot_of(m, "1 0"), "read file=c\n"));
       },
       1, 1},
      {"and made a cell again",
       [](Model& m) {
         ASSERT_TRUE(edit::replace_card_text(m, slot_of(m, "read file=c"), "1 0 -1\n"));
       },
       2, 1},
      {"a READ surface's text made a surface",
       [](Model& m) { ASSERT_TRUE(edit::replace_card_text(m, slot_of(m, "READ"), "2 so 2\n")); }, 2,
       2},
      {"a READ card added",
       [](Model& m) { ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "read file=d")); }, 2, 2},
      {"a cell added", [](Model& m) { ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "3 0 -3")); },
       3, 2},
      {"a READ card removed", [](Model& m) { m.remove(position_of(m, "read file=a")); }, 3, 2},
      {"a READ card and a cell removed in one pass",
       [](Model& m) {
         std::vector<size_t> gone{position_of(m, "2 0"), position_of(m, "read file=d")};
         m.remove_many(gone);
       },
       2, 2},
      {"a READ card placed and taken back",
       [](Model& m) {
         Model::Change change(m);
         change.insert(1, Card("read file=e\n", CardKind::Cell));
       },
       2, 2},
      {"a READ card placed", [](Model& m) { m.insert(1, Card("read file=f\n", CardKind::Cell)); },
       2, 2},
      {"its first word given an id in place",
       [](Model& m) {
         Model::Change change(m);
         change.splice(slot_of(m, "read file=f"), 0, 11, "4 0 -4");
         change.commit();
       },
       3, 2},
      {"a word rewritten to READ",
       [](Model& m) {
         m.insert(1, Card("fill 0 -1\n", CardKind::Cell));
         rewrite(m, "fill", 0, "read");
       },
       3, 2},
      {"and rewritten back", [](Model& m) { rewrite(m, "read 0", 0, "fill"); }, 4, 2},
      {"cells renumbered",
       [](Model& m) {
         ASSERT_TRUE(ops::renumber_cells(m, ops::renumber_mapping(ops::IdPairs{{1, 10}})));
       },
       4, 2},
  };
  for (const Step& step : steps) {
    step.edit(m);
    expect_counts(m, step.cells, step.surfaces, step.name);
  }
}

TEST(CardCounts, FollowMerges) {
  struct {
    std::string name;
    std::vector<std::string> others;
    size_t cells, surfaces;
  } cases[] = {
      {"every merged card with an id", {"u\n5 0 -5\n\n5 so 5\n\n"}, 3, 2},
      {"READ cards merged", {"u\n5 0 -5\nread file=x\n\n5 so 5\nread file=y\n\n"}, 3, 2},
      // A cell without an id is no READ card: it counts.
      {"a cell without an id", {"u\n5 0 -5\nx 0 -6\n\n5 so 5\n\n"}, 4, 2},
      {"from two models", {"u\nread file=x\n\n6 so 6\n\n", "v\n7 0 -7\n\nread file=y\n\n"}, 3, 2},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n1 0 -1\nread file=a\n2 0 -2\n\n1 so 1\n\n");
    std::vector<Model> others;
    for (const std::string& text : c.others)
      others.push_back(Model::parse(text));
    ASSERT_TRUE(ops::merge(m, others)) << c.name;
    expect_counts(m, c.cells, c.surfaces, c.name);
    expect_counts(Model(m), c.cells, c.surfaces, c.name + ", copied");
  }
}

// A deck large enough to be checked in chunks on the pool, READ cards among its cells and
// surfaces.
TEST(CardCounts, LargeDeck) {
  std::string text = "t\n";
  size_t cells = 0, surfaces = 0;
  for (size_t i = 1; i <= 60000; ++i) {
    text += i % 997 ? std::to_string(i) + " 0 -1\n" : "read file=c\n";
    cells += i % 997 != 0;
  }
  text += "\n";
  for (size_t i = 1; i <= 60000; ++i) {
    text += i % 1009 ? std::to_string(i) + " so 1\n" : "read file=s\n";
    surfaces += i % 1009 != 0;
  }
  Model m = Model::parse(text + "\n");
  expect_counts(m, cells, surfaces, "parse");
  m.remove(position_of(m, "read file=c"));
  expect_counts(m, cells, surfaces, "a READ card removed");
}

}  // namespace
}  // namespace quarvel
