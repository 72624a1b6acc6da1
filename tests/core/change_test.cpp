#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/model.hpp"

// A card changed through a Model::Change: the model keeps its indices, its READ cards and its
// data version in step when the change commits, and is as it was when the change is left
// uncommitted. A model has one open change at most, and changes through nothing else meanwhile.
namespace quarvel {
namespace {

constexpr IdKind kIndexed[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

// What the model keeps beside the cards, comparable with what a parse of its text gives.
struct Kept {
  std::string source;
  std::map<IdKind, std::map<int64_t, uint32_t>> indices;
  size_t read_cells, read_surfaces;

  explicit Kept(const Model& m)
      : source(m.cst().to_source()),
        read_cells(m.read_cards(CardKind::Cell)),
        read_surfaces(m.read_cards(CardKind::Surface)) {
    for (IdKind kind : kIndexed)
      for (const auto& [id, slot] : m.index(kind))
        indices[kind][id] = slot;
  }
  friend bool operator==(const Kept&, const Kept&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Kept& k) {
    out << testing::PrintToString(k.source) << ", READ " << k.read_cells << '/' << k.read_surfaces
        << ", ids";
    for (const auto& [kind, index] : k.indices)
      for (const auto& [id, slot] : index)
        out << ' ' << id_kind_word(kind) << ' ' << id << '@' << slot;
    return out;
  }
};

uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.text().starts_with(start)) return c.slot();
  throw std::logic_error("no card starts with " + std::string(start));
}

constexpr std::string_view kDeck =
    "t\n1 0 -1\n2 0 1\n1 0 -2\nread file=c\nc the comment lines of cell 9\n9 0 -9\n\n"
    "1 so 1\n2 px 3\n\nm1 1001 1\ntr2 0 0 1\n";

// A whole card's text written over in place, from a card starting with `start`.
struct Rewrite {
  std::string name;
  std::string start, text;
};

const Rewrite kRewrites[] = {
    {"a cell renumbered", "2 0", "7 0 1\n"},
    {"a cell that held a repeated id", "1 0 -2", "5 0 -2\n"},
    {"a cell given an id another cell holds", "2 0", "1 0 1\n"},
    {"a cell renumbered whose repeated id another cell holds", "1 0 -1", "6 0 -1\n"},
    {"a cell renumbered after comment lines", "c the", "c the comment lines of cell 9\n4 0 -9\n"},
    {"a surface made reflecting", "1 so", "*1 so 1\n"},
    {"a surface renumbered and made reflecting", "2 px", "*4 px 3\n"},
    {"a material renumbered", "m1", "m5 1001 1\n"},
    {"a transform turned into a material", "tr2", "m2 1001 1\n"},
    {"a material that keeps its id", "m1", "m1 1001 2\n"},
    {"a cell turned into a READ card", "2 0", "read file=d\n"},
    {"a READ card turned into a cell", "read", "8 0 -8\n"},
    {"a cell that loses its id", "2 0", "x 0 1\n"},
};

void write(Model::Change& change, uint32_t slot, const std::string& text) {
  change.splice(slot, 0, change.card(slot).text().size(), text);
}

// A committed change leaves the indices and READ cards a parse of the new text gives; one left
// uncommitted leaves the model as it was, its indices too.
TEST(Change, ItKeysTheCardAsAParseWouldOrPutsItBack) {
  for (const Rewrite& r : kRewrites)
    for (bool commit : {true, false}) {
      Model m = Model::parse(kDeck);
      Kept before(m);
      {
        Model::Change change(m);
        write(change, slot_of(m, r.start), r.text);
        if (commit) change.commit();
      }
      if (commit)
        EXPECT_EQ(Kept(m), Kept(Model::parse(m.cst().to_source()))) << r.name;
      else
        EXPECT_EQ(Kept(m), before) << r.name << ", uncommitted";
    }
}

// Several steps of one card, some after the word its id is read from and some reaching it: the
// card is keyed by what it reads at commit, whichever step came first.
struct Steps {
  std::string name;
  std::string start;
  std::function<void(Model::Change&, uint32_t)> make;
};

const Steps kSteps[] = {
    {"a word appended, then the id set", "2 0",
     [](Model::Change& c, uint32_t s) {
       c.splice(s, 5, 5, " u=1");
       c.set_token_text(s, 0, "7");
     }},
    {"the id set, then a word appended", "2 0",
     [](Model::Change& c, uint32_t s) {
       c.set_token_text(s, 0, "7");
       c.splice(s, 5, 5, " u=1");
     }},
    {"a line broken after the id, then the id written over", "2 0",
     [](Model::Change& c, uint32_t s) {
       c.splice(s, 1, 2, "\n     ");
       c.splice(s, 0, 1, "8");
     }},
    {"an entry set, then the name", "m1",
     [](Model::Change& c, uint32_t s) {
       c.set_token_text(s, 2, "2");
       c.rewrite_tokens(s, std::vector<TokenEdit>{{0, "m5"}});
     }},
    {"a word appended, then the card replaced", "2 0",
     [](Model::Change& c, uint32_t s) {
       c.splice(s, 5, 5, " u=1");
       c.replace(s, Card("7 0 1\n", CardKind::Cell));
     }},
    {"a word appended after a READ card's head, then the head written over", "read",
     [](Model::Change& c, uint32_t s) {
       c.splice(s, 11, 11, " encode");
       c.splice(s, 0, 4, "3 0");
     }},
};

TEST(Change, ItKeysACardByEveryStepOfIt) {
  for (const Steps& steps : kSteps) {
    Model m = Model::parse(kDeck);
    {
      Model::Change change(m);
      steps.make(change, slot_of(m, steps.start));
      change.commit();
    }
    EXPECT_EQ(Kept(m), Kept(Model::parse(m.cst().to_source()))) << steps.name;
  }
}

// Steps on several cards, cards placed and replaced among them, are undone together.
TEST(Change, AnUncommittedChangeUndoesEveryStep) {
  Model m = Model::parse(kDeck);
  Kept before(m);
  size_t slots = m.cst().slot_count();
  {
    Model::Change change(m);
    write(change, slot_of(m, "2 0"), "7 0 1\n");
    change.insert(2, Card("c placed\n", CardKind::Comment));
    change.replace(slot_of(m, "m1"), Card("m9 1001 1\n", CardKind::Data));
    change.set_token_text(slot_of(m, "7 0"), 0, "8");
    uint32_t removed = slot_of(m, "1 0 -2");
    change.remove(removed, *m.cst().position_of(removed));
    change.splice(slot_of(m, "tr2"), 0, 0, "c moved\n");
  }
  EXPECT_EQ(Kept(m), before);
  EXPECT_EQ(m.cst().slot_count(), slots);
}

TEST(Change, ARemovalTakesEffectAtCommit) {
  Model m = Model::parse(kDeck);
  Model::Change change(m);
  uint32_t slot = slot_of(m, "1 0 -2");
  change.remove(slot, *m.cst().position_of(slot));
  EXPECT_NE(m.cst().get(slot), nullptr);
  change.commit();
  EXPECT_EQ(m.cst().get(slot), nullptr);
  // The id the removed card held passes to the card a parse would take.
  EXPECT_EQ(m.index(IdKind::Cell).at(1), slot_of(m, "1 0 -1"));
}

// A change is never nested and the model changes through nothing else while it is open; a
// removed card or a used-up change is refused, never read.
TEST(Change, MisuseIsALogicError) {
  Model m = Model::parse(kDeck);
  Kept before(m);
  uint32_t cell = slot_of(m, "2 0");
  {
    Model::Change change(m);
    change.set_token_text(cell, 0, "5");
    EXPECT_THROW(Model::Change second(m), std::logic_error);
    EXPECT_THROW(m.remove(1), std::logic_error);
    EXPECT_THROW(m.insert(1, Card("c x\n", CardKind::Comment)), std::logic_error);
    EXPECT_THROW(m.remove_many(std::vector<size_t>{1}), std::logic_error);
    EXPECT_THROW(m = Model::parse("t\n"), std::logic_error);
    EXPECT_THROW(change.card(999), std::logic_error);
    EXPECT_THROW(change.splice(999, 0, 0, "x"), std::logic_error);
  }
  EXPECT_EQ(Kept(m), before);
  m.remove(*m.cst().position_of(cell));
  Model::Change change(m);
  EXPECT_THROW(change.splice(cell, 0, 0, "x"), std::logic_error);
  EXPECT_THROW(change.remove(cell, 0), std::logic_error);
  EXPECT_THROW(change.remove(slot_of(m, "9 0"), m.cst().size()), std::logic_error);
  change.commit();
  EXPECT_THROW(change.commit(), std::logic_error);
  EXPECT_THROW(change.insert(0, Card("c x\n", CardKind::Comment)), std::logic_error);
}

// Ids entered ahead for a put name the model they were entered on as it was: a model assigned
// to since is another, even one parsed from the same text.
TEST(Change, APutAcrossAnAssignmentIsRefused) {
  Model m = Model::parse(kDeck);
  Model::Entering entering(m, {});
  m = Model::parse(kDeck);
  EXPECT_THROW(m.put_all(std::move(entering), {}, {}, [](size_t) { return size_t{0}; }),
               std::logic_error);
}

// Only a changed data card moves the data version, once its change commits; a copy starts with
// its original's version, and each moves on its own.
TEST(Change, AChangedDataCardMovesTheDataVersion) {
  Model m = Model::parse(kDeck);
  uint64_t start = m.cst().data_version();
  {
    Model::Change cell(m);
    write(cell, slot_of(m, "2 0"), "2 0 2\n");
    cell.commit();
  }
  EXPECT_EQ(m.cst().data_version(), start) << "a cell changed";

  Model copy = m;
  EXPECT_EQ(copy.cst().data_version(), start);
  Model::Change material(m);
  material.set_token_text(slot_of(m, "m1"), 2, "3");
  EXPECT_EQ(m.cst().data_version(), start) << "while the change is open";
  material.commit();
  uint64_t changed = m.cst().data_version();
  EXPECT_NE(changed, start);
  EXPECT_EQ(copy.cst().data_version(), start) << "the copy";
  {
    Model::Change other(copy);
    write(other, slot_of(copy, "tr2"), "tr2 0 0 2\n");
    other.commit();
  }
  EXPECT_NE(copy.cst().data_version(), start);
  EXPECT_NE(copy.cst().data_version(), changed);
}

// The lines the steps of a change lengthen are broken at commit, whatever wrote them: before a
// value, within 80 columns for a line of 80 at most and 128 for a longer one, by the columns the
// line took before the change. A line written whole as given, or a title, stays as written.
struct LineStep {
  std::string at;  // the step writes `text` over the first `at` of the card
  std::string text;
};

struct LineCase {
  std::string name;
  std::string card;  // the second cell of the deck
  std::vector<LineStep> steps;
  bool as_given;
  std::string expected;
};

TEST(Change, ItBreaksTheLinesItsStepsLengthenAtCommit) {
  const std::string line = "2 0 -1" + std::string(68, ' ') + "-2 -3";  // 79 columns
  std::vector<LineCase> cases = {
      {"one step past 80",
       line,
       {{"-1", "-1000"}},
       false,
       "2 0 -1000" + std::string(68, ' ') + "-2\n     -3\n"},
      {"two steps, each within",
       line,
       {{"-2", "-200"}, {"-3", "-300"}},
       false,
       "2 0 -1" + std::string(68, ' ') + "-200\n     -300\n"},
      {"a step that shortens the line first",
       line,
       {{"-1", "1"}, {"-3", "-3000"}},
       false,
       "2 0 1" + std::string(68, ' ') + "-2\n     -3000\n"},
      {"as given", line, {{"-1", "-1000"}}, true, "2 0 -1000" + std::string(68, ' ') + "-2 -3\n"},
      {"a line of 127 keeps to 128",
       "2 0 -1" + std::string(116, ' ') + "-2 -3",
       {{"-1", "-10000"}},
       false,
       "2 0 -10000" + std::string(116, ' ') + "-2\n     -3\n"},
      {"a line past 128 keeps its width",
       "2 0 -1" + std::string(130, ' ') + "-2 -3",
       {{"-1", "-10"}},
       false,
       "2 0 -10" + std::string(130, ' ') + "-2\n     -3\n"},
      {"a character of two bytes replaced by two characters of one",
       "2 0 -1" + std::string(70, ' ') + "-2 \xc3\xa9",  // 80 columns, 81 bytes
       {{"\xc3\xa9", "-3"}},
       false,
       "2 0 -1" + std::string(70, ' ') + "-2\n     -3\n"},
      {"a join of two lines",
       "2 0 -1" + std::string(68, ' ') + "-2\n     -3 -4",
       {{"\n     ", " "}},
       false,
       "2 0 -1" + std::string(68, ' ') + "-2 -3\n     -4\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = Model::parse("t\n1 0 -1\n" + c.card + "\n\n1 so 1\n\n");
    uint32_t slot = slot_of(m, "2 0");
    {
      Model::Change change(m);
      std::optional<Model::Change::AsGiven> given;
      if (c.as_given) given.emplace(change);
      for (const LineStep& step : c.steps) {
        size_t at = change.card(slot).text().find(step.at);
        change.splice(slot, at, at + step.at.size(), step.text);
      }
      change.commit();
    }
    EXPECT_EQ(m.cst().get(slot)->text(), c.expected);
    EXPECT_EQ(Kept(m), Kept(Model::parse(m.cst().to_source())));
  }
}

// One step of several token edits: each alone would leave the line within 80 columns, all of
// them together do not.
TEST(Change, ItBreaksALineTheEditsOfOneStepLengthenTogether) {
  Model m = Model::parse("t\n1 0 -1\n2 0 -1 -2 -3 -4\n\n1 so 1\n\n");
  uint32_t slot = slot_of(m, "2 0");
  const std::string wide = "-" + std::string(30, '7');
  {
    Model::Change change(m);
    std::vector<TokenEdit> edits;
    for (uint32_t i = 0; i < change.card(slot).tokens().size(); ++i)
      if (std::string_view t = change.card(slot).token_text(i); t == "-2" || t == "-3" || t == "-4")
        edits.emplace_back(i, wide);
    ASSERT_EQ(edits.size(), 3u);
    change.rewrite_tokens(slot, edits);
    change.commit();
  }
  std::string_view text = m.cst().get(slot)->text();
  EXPECT_EQ(text, "2 0 -1 " + wide + " " + wide + "\n     " + wide + "\n");
  EXPECT_EQ(Kept(m), Kept(Model::parse(m.cst().to_source())));
}

TEST(Change, ATitleItLengthensStaysAsWritten) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\n");
  uint32_t title = m.cst().slot_at(0);
  std::string long_title(100, 'x');
  {
    Model::Change change(m);
    change.splice(title, 0, 1, long_title);
    change.commit();
  }
  EXPECT_EQ(m.cst().get(title)->text(), long_title + "\n");
}

}  // namespace
}  // namespace quarvel
