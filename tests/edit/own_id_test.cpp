#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc_order.hpp"
#include "edit/cards.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/material_mut.hpp"
#include "edit/surface_mut.hpp"
#include "edit/transform_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using test::EditResult;

// A kind of card that a handle renumbers: a deck whose two cards of that kind have the ids
// given, and the handle's set_id.
struct Kind {
  std::string name;
  CardKind kind;
  IdKind index;
  std::string (*deck)(int64_t first, int64_t second);
  EditResult (*set_id)(Model&, uint32_t, int64_t);
};

std::string n(int64_t id) {
  return std::to_string(id);
}

const Kind kKinds[] = {
    {"cell", CardKind::Cell, IdKind::Cell,
     [](int64_t a, int64_t b) {
       return "t\n" + n(a) + " 0 -1\n" + n(b) + " 0 -1\n\n1 so 1\n\nnps 1\n";
     },
     [](Model& m, uint32_t s, int64_t id) { return edit::CellMut{&m, s}.set_id(id); }},
    {"surface", CardKind::Surface, IdKind::Surface,
     [](int64_t a, int64_t b) {
       return "t\n1 0 -1\n\n" + n(a) + " so 1\n" + n(b) + " so 2\n\nnps 1\n";
     },
     [](Model& m, uint32_t s, int64_t id) { return edit::SurfaceMut{&m, s}.set_id(id); }},
    {"material", CardKind::Data, IdKind::Material,
     [](int64_t a, int64_t b) {
       return "t\n1 0 -1\n\n1 so 1\n\nm" + n(a) + " 1001 1\nm" + n(b) + " 1001 1\n";
     },
     [](Model& m, uint32_t s, int64_t id) { return edit::MaterialMut{&m, s}.set_id(id); }},
    {"transform", CardKind::Data, IdKind::Transform,
     [](int64_t a, int64_t b) {
       return "t\n1 0 -1\n\n1 so 1\n\ntr" + n(a) + " 0 0 0\ntr" + n(b) + " 0 0 0\n";
     },
     [](Model& m, uint32_t s, int64_t id) { return edit::TransformMut{&m, s}.set_id(id); }},
};

// set_id moves the card's index entry; an entry of another card stays with it.
TEST(OwnId, SetIdMovesTheIndexEntry) {
  struct {
    int64_t first, second, id;
    // Which card (0 first, 1 second, none) each id maps to afterwards.
    std::vector<std::pair<int64_t, std::optional<size_t>>> after;
    // The card whose id is set.
    size_t target = 0;
  } cases[] = {
      {5, 9, 7, {{7, 0}, {5, std::nullopt}, {9, 1}}},
      {5, 9, 9, {{9, 1}, {5, std::nullopt}}},
      {5, 9, 5, {{5, 0}, {9, 1}}},
      // The deck read the second 5 last, so 5 is not the first card's to move.
      {5, 5, 7, {{7, 0}, {5, 1}}},
      // Moved away from the card that held it, 5 is the other card's, as a parse would read it.
      {5, 5, 7, {{7, 1}, {5, 0}}, 1},
  };
  for (const Kind& k : kKinds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(k.name + " " + n(c.first) + " " + n(c.second) + " -> " + n(c.id));
      Model m = Model::parse(k.deck(c.first, c.second));
      std::vector<uint32_t> slots;
      for (size_t i = 0; i < m.cst().size(); ++i)
        if (test::kinds(m.cst())[i] == k.kind) slots.push_back(test::order(m.cst())[i]);
      ASSERT_EQ(slots.size(), 2u);
      ASSERT_TRUE(k.set_id(m, slots[c.target], c.id));
      const IdMap& index = m.index(k.index);
      for (const auto& [id, owner] : c.after) {
        if (owner)
          EXPECT_EQ(index.contains(id) ? index.at(id) : kNoSlot, slots[*owner]) << id;
        else
          EXPECT_FALSE(index.contains(id)) << id;
      }
    }
  }
}

// A cell whose number is written negative keeps its sign, and its new number enters no index:
// the card does not read with that id.
TEST(OwnId, ANegativeNumberStaysOutOfTheIndex) {
  Model m = Model::parse("t\n1 0 -1\n-5 0 -1\n\n1 so 1\n\nnps 1\n");
  uint32_t negative = test::order(m.cst())[2];
  ASSERT_TRUE((edit::CellMut{&m, negative}.set_id(7)));
  EXPECT_EQ(m.cst().get(negative)->text(), "-7 0 -1\n");
  EXPECT_FALSE(m.index(IdKind::Cell).contains(7));
  EXPECT_FALSE(m.index(IdKind::Cell).contains(-5));
}

// Each handle first checks that its slot holds a live card it can edit.
TEST(OwnId, HandlesRefuseAMissingOrForeignCard) {
  Model m = Model::parse(
      "t\n1 0 -1\n2 0 -1\nm2 1001 1\ntr2 0 0 0\n\n1 so 1\n\nm1 1001 1\ntr1 0 0 0\nnps 1\n");
  uint32_t cell = test::order(m.cst())[1], removed = test::order(m.cst())[2];
  uint32_t m_cell = test::order(m.cst())[3], tr_cell = test::order(m.cst())[4];
  uint32_t surface = test::first_of(m, CardKind::Surface), nps = test::order(m.cst()).back();
  ASSERT_EQ(edit::remove_card(m, removed), true);
  std::string before = m.cst().to_source();
  std::vector<std::pair<std::string, EditResult>> refused = {
      {"cell on a surface", edit::CellMut{&m, surface}.set_id(3)},
      {"cell on a removed card", edit::CellMut{&m, removed}.set_geometry("-1")},
      {"cell beyond the slots", edit::CellMut{&m, 999}.set_density(1)},
      {"surface on a cell", edit::SurfaceMut{&m, cell}.set_white(true)},
      {"material on nps", edit::MaterialMut{&m, nps}.set_fraction(0, 1)},
      {"material on a cell", edit::MaterialMut{&m, cell}.set_id(2)},
      {"transform on nps", edit::TransformMut{&m, nps}.set_id(2)},
      // Cards of the cell block that read like M and TR cards: the indices hold data cards
      // only, so their ids must not enter them.
      {"material on a cell block card `m2`", edit::MaterialMut{&m, m_cell}.set_id(3)},
      {"transform on a cell block card `tr2`", edit::TransformMut{&m, tr_cell}.set_id(3)},
      {"data card on a cell", edit::DataCardMut{&m, cell}.set_words({})},
  };
  for (const auto& [what, result] : refused) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error(), EditError::not_found()) << what;
  }
  EXPECT_EQ(m.cst().to_source(), before);
  EXPECT_FALSE(m.index(IdKind::Material).contains(3));
  EXPECT_FALSE(m.index(IdKind::Transform).contains(3));
}

}  // namespace
}  // namespace quarvel
