#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "core/model/change.hpp"
#include "edit/cards.hpp"
#include "edit/failing_new.hpp"
#include "edit/title.hpp"
#include "every_kind.hpp"

// Edits are all or nothing: refused, or stopped by an exception, they leave the model as it
// was, its arena of slots included, and the undo itself allocates nothing.
namespace quarvel {
namespace {

constexpr IdKind kIndexed[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

// The slot of the first card whose text starts with `start`.
uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.text().starts_with(start)) return c.slot();
  throw std::logic_error("no card starts with " + std::string(start));
}

// Everything an undone edit must give back.
struct State {
  std::string source;
  size_t slots;
  std::vector<IdMap> indices;

  explicit State(const Model& m) : source(m.cst().to_source()), slots(m.cst().slot_count()) {
    for (IdKind kind : kIndexed)
      indices.push_back(m.index(kind));
  }
  friend bool operator==(const State&, const State&) = default;
  friend std::ostream& operator<<(std::ostream& out, const State& s) {
    out << s.slots << " slots, " << testing::PrintToString(s.source) << ", index sizes";
    for (const IdMap& index : s.indices)
      out << ' ' << index.size();
    return out;
  }
};

// Every index entry names a live card of its kind with that id.
void expect_indices_hold(const Model& m, const std::string& label) {
  for (IdKind kind : kIndexed)
    for (const auto& [id, slot] : m.index(kind)) {
      const Card* card = m.cst().get(slot);
      ASSERT_NE(card, nullptr) << label;
      EXPECT_EQ(model::index_record(*card), (model::IdRecord{kind, id})) << label;
    }
}

using Edit = std::function<bool(Model&)>;

struct Case {
  std::string name;
  std::string deck;
  Edit edit;
};

const Case kRefused[] = {
    {"a cell that holds a blank line", "t\n1 0 -1\n",
     [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 0 -2\n\n3 0 -3")); }},
    {"a cell that does not read, after a last card without its line break", "t\n1 0 -1",
     [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 x")); }},
    {"a cell added to an untitled deck", "",
     [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 x")); }},
    {"a cell after a message block", "message: x",
     [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 x")); }},
    {"a material that is no material", "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
     [](Model& m) { return bool(edit::add_headed_card(m, "nps 1", "m", "a material")); }},
    {"a card that would join the one after it", "t\n1 0 -1\n2 0 -2\n",
     [](Model& m) {
       return bool(edit::insert_card_after(m, slot_of(m, "1 0"), CardKind::Cell, "3 0 -3 &"));
     }},
    {"a card text that does not read", "t\n1 0 -1\n2 0 -2\n",
     [](Model& m) { return bool(edit::replace_card_text(m, slot_of(m, "2 0"), "5 x")); }},
};

// A refused edit takes its card out with its slot: no handle has seen the slot, and a slot
// left empty would stay for the model's life and be copied with it.
TEST(Change, RefusedEditsGiveTheirSlotsBack) {
  for (const Case& c : kRefused) {
    Model m = Model::parse(c.deck);
    State before(m);
    for (int i = 0; i < 3; ++i)
      EXPECT_FALSE(c.edit(m)) << c.name;
    EXPECT_EQ(State(m), before) << c.name;
    EXPECT_EQ(Model(m).cst().slot_count(), before.slots) << c.name;
    // No slot stays empty: the next card placed takes the first past the deck's.
    ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "9 0 -9")) << c.name;
    EXPECT_EQ(m.cst().slot_count(), m.cst().size()) << c.name;
  }
}

// Whichever allocation of an edit fails, the model is as it was and its indices hold.
TEST(Change, AnEditStoppedByAnExceptionIsUndone) {
  const Case done[] = {
      {"a cell after a last card without its line break", "t\n1 0 -1",
       [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 0 -2")); }},
      {"a cell with a repeated id", "t\n1 0 -1\n",
       [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "1 0 -2")); }},
      {"a cell added to an untitled deck", "message: x",
       [](Model& m) { return bool(edit::add_card(m, CardKind::Cell, "2 0 -2")); }},
      {"a material", "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
       [](Model& m) { return bool(edit::add_headed_card(m, "m2 1001 1", "m", "a material")); }},
      {"a cell given a new id by its text", "t\n1 0 -1\n2 0 -2\n1 0 -3\n",
       [](Model& m) { return bool(edit::replace_card_text(m, slot_of(m, "1 0 -1"), "7 0 -1")); }},
      {"a title", "message: x", [](Model& m) { return bool(edit::set_title(m, "new")); }},
  };
  for (const Case& c : done) {
    bool finished = false;
    size_t n = 1;
    for (; !finished; ++n) {
      Model m = Model::parse(c.deck);
      State before(m);
      std::string label = c.name + ", allocation " + std::to_string(n);
      test::fail_allocation(n);
      try {
        EXPECT_TRUE(c.edit(m)) << label;
        finished = test::allocation_failure_pending();
      } catch (const std::bad_alloc&) {
        EXPECT_EQ(State(m), before) << label;
      }
      test::fail_allocation(0);
      expect_indices_hold(m, label);
    }
    // Each allocation the edit makes failed once.
    EXPECT_GT(n, 3u) << c.name;
  }
}

// The text of an edit may be a view into the model's own cards, which the edit changes before
// it writes the text: a last card without its line break gets one first.
TEST(Change, TextsMayBeViewsIntoTheModelsCards) {
  const std::function<std::expected<uint32_t, EditError>(Model&, uint32_t)> adds[] = {
      [](Model& m, uint32_t last) {
        return edit::add_card(m, CardKind::Cell, m.cst().get(last)->text());
      },
      [](Model& m, uint32_t last) {
        return edit::insert_card_after(m, last, CardKind::Cell, m.cst().get(last)->text());
      },
  };
  for (const auto& add : adds) {
    // Cards made from a text own exactly their bytes: the line break moves them.
    std::vector<Card> cards;
    cards.emplace_back("t\n", CardKind::Title);
    cards.emplace_back("1 0 -1 imp:n=1", CardKind::Cell);
    Model m(Cst::from_cards(std::move(cards), false));
    ASSERT_TRUE(add(m, slot_of(m, "1 0")));
    EXPECT_EQ(m.cst().to_source(), "t\n1 0 -1 imp:n=1\n1 0 -1 imp:n=1\n");
  }
}

// A change may end in a destructor: its undo allocates nothing, and a commit either ends the
// change or fails with the model as it was, also when the id it enters becomes one more
// repeated id (at some count of them their set is full).
TEST(Change, ItsEndAllocatesNothing) {
  std::string deck = "t\nx 0 -1\n9999 0 -1\n";
  for (int n = 1; n <= 64; ++n) {
    deck += std::to_string(n) + " 0 -1\n" + std::to_string(n) + " 0 -2\n";
    for (size_t failing = 0; failing < 4; ++failing) {
      Model m = Model::parse(deck);
      bool committed = false;
      {
        Model::Change change(m);
        change.splice(slot_of(m, "x"), 0, 1, "9999");
        change.splice(slot_of(m, "1 0 -1"), 0, 0, "c a comment line\n");
        test::fail_allocation(failing);
        try {
          if (failing > 0) {
            change.commit();
            committed = true;
          }
        } catch (const std::bad_alloc&) {
        }
        test::fail_allocation(1);
      }
      EXPECT_TRUE(test::allocation_failure_pending()) << n << " repeated ids";
      test::fail_allocation(0);
      EXPECT_EQ(m.index(IdKind::Cell).at(9999), 2u) << n << " repeated ids";
      EXPECT_EQ(m.cst().get(1)->text(), committed ? "9999 0 -1\n" : "x 0 -1\n");
    }
  }
}

// The change of `from` at the start of each card that starts with it into `to`.
using Edits = std::function<void(Model&, Model::Change&)>;
Edits starts(std::vector<std::pair<std::string, std::string>> edits) {
  return [edits](Model& m, Model::Change& change) {
    for (const auto& [from, to] : edits)
      change.splice(slot_of(m, from), 0, from.size(), to);
  };
}

// `n` pairs of cards that share an id, each pair `card(k)` twice.
std::string pairs(int n, const std::function<std::string(int)>& card) {
  std::string cards;
  for (int k = 1; k <= n; ++k)
    cards += card(k) + card(k);
  return cards;
}

std::string cell(int k) {
  return std::to_string(k) + " 0 -1\n";
}

// A commit enters what its cards read now once nothing may fail any more: it has room for
// all of it, also when one change gives several cards of a block new ids or repeated ids,
// makes them READ cards or hands their ids on, whatever room the tables had.
TEST(Change, ItsCommitHasRoomForAllItEnters) {
  struct Case {
    std::string name;
    // The deck around `n` cards that fill a table, and the change.
    std::function<std::string(int)> deck;
    Edits edit;
  } cases[] = {
      {"two cells given ids other cells hold",
       [](int n) {
         return "t\n" + pairs(n, cell) + "1001 0 -1\n1002 0 -1\n2001 0 -1\n2002 0 -1\n";
       },
       starts({{"2001", "1001"}, {"2002", "1002"}})},
      {"two cells made READ cards",
       [](int n) {
         std::string deck = "t\n";
         for (int k = 1; k <= n; ++k)
           deck += "read file=r" + std::to_string(k) + "\n";
         return deck + "1 0 -1\n2 0 -2\n\n1 so 1\n\n";
       },
       starts({{"1 0 -1", "read file=a"}, {"2 0 -2", "read file=b"}})},
      {"two cells renumbered, each handing its id on",
       [](int n) {
         return "t\n" + pairs(n, cell) + pairs(2, [](int k) { return cell(7000 + k); });
       },
       starts({{"7001", "8001"}, {"7002", "8002"}})},
      {"two materials replaced, each handing its id on",
       [](int n) {
         auto material = [](int k) { return "m" + std::to_string(k) + " 1001 1\n"; };
         return "t\n1 0 -1\n\n1 so 1\n\n" + pairs(n, material) +
                pairs(2, [&](int k) { return material(7000 + k); });
       },
       [](Model& m, Model::Change& change) {
         change.replace(slot_of(m, "m7001"), Card("m8001 1001 1\n", CardKind::Data));
         change.replace(slot_of(m, "m7002"), Card("m8002 1001 1\n", CardKind::Data));
       }},
  };
  // Whether the change commits, or fails with the model as it was, at each failing allocation.
  auto holds = [](const Case& c, int n) {
    const std::string deck = c.deck(n);
    std::string done;
    for (size_t failing = 0; failing < 4; ++failing) {
      Model m = Model::parse(deck);
      bool committed = false;
      {
        Model::Change change(m);
        c.edit(m, change);
        test::fail_allocation(failing);
        try {
          change.commit();
          committed = true;
        } catch (const std::bad_alloc&) {
        }
        test::fail_allocation(0);
      }
      if (failing == 0) done = m.cst().to_source();
      std::string label =
          c.name + ", " + std::to_string(n) + " before, allocation " + std::to_string(failing);
      if (!test::expect_as_parsed(m, committed ? done : deck, label)) return false;
    }
    return true;
  };
  for (const Case& c : cases)
    for (int n = 0; n <= 40; ++n)
      if (!holds(c, n)) break;
}

// The undo of a change enters again what the change's replacements took out, while what the
// steps after them entered is still there: the room for it stays, whatever those steps enter.
TEST(Change, ItsUndoAfterAReplacementAllocatesNothing) {
  for (int n = 0; n <= 300; ++n) {
    std::string deck = "t\n";
    for (int k = 1; k <= n; ++k)
      deck += "read file=r" + std::to_string(k) + "\n";
    deck += "read file=x\n1 0 -1\n\n1 so 1\n\n";
    Model m = Model::parse(deck);
    {
      Model::Change change(m);
      change.replace(slot_of(m, "read file=x"), Card("2 0 -2\n", CardKind::Cell));
      change.insert(1, Card("read file=y\n", CardKind::Cell));
      change.insert(1, Card("read file=z\n", CardKind::Cell));
      change.replace(slot_of(m, "1 0"), Card("read file=w\n", CardKind::Cell));
      test::fail_allocation(1);
    }
    EXPECT_TRUE(test::allocation_failure_pending()) << n << " READ cards";
    test::fail_allocation(0);
    if (!test::expect_as_parsed(m, deck, std::to_string(n) + " READ cards")) break;
  }
}

// The undo of a change of a long card puts back what the change wrote over in place, without
// allocating, whichever step of it failed.
TEST(Change, AnUndoOfALongCardAllocatesNothing) {
  std::string values;
  for (int i = 0; i < 400; ++i)
    values += " " + std::to_string(i % 7 + 1);
  const std::string deck = "t\n1 0 -1\n\n1 so 1\n\nvol" + values + "\nnps 1\n";
  for (size_t n = 1; n < 40; ++n) {
    Model m = Model::parse(deck);
    uint32_t vol = slot_of(m, "vol");
    {
      Model::Change change(m);
      // Once in a block of its own, the card is written in place.
      change.splice(vol, 3, 3, " 8");
      change.set_token_text(vol, 5, "9");
      change.splice(vol, 10, 14, "");
      test::fail_allocation(n);
      try {
        change.splice(vol, 20, 20, " 5 6");
        change.set_token_text(vol, 2, "123");
      } catch (const std::bad_alloc&) {
      }
      test::fail_allocation(1);
    }
    EXPECT_TRUE(test::allocation_failure_pending()) << "allocation " << n;
    test::fail_allocation(0);
    EXPECT_TRUE(test::expect_as_parsed(m, deck, "allocation " + std::to_string(n)));
  }
}

}  // namespace
}  // namespace quarvel
