#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/card_edit.hpp"
#include "core/model/model.hpp"

// A card changed in place through Model::edit: the model keeps its indices, its READ cards and
// its data version in step when the edit ends, and puts back the text of an edit left
// uncommitted.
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

void write(CardEdit& edit, const std::string& text) {
  edit->splice(0, edit->text().size(), text);
}

// A committed edit leaves the indices and READ cards a parse of the new text gives; an edit
// that saved no text ends the same way uncommitted, as nothing can be put back.
TEST(CardEdit, ItsEndKeysTheCardAsAParseWould) {
  for (const Rewrite& r : kRewrites)
    for (bool commit : {true, false}) {
      Model m = Model::parse(kDeck);
      {
        CardEdit edit = m.edit(slot_of(m, r.start));
        ASSERT_TRUE(edit) << r.name;
        write(edit, r.text);
        if (commit) edit.commit();
      }
      EXPECT_EQ(Kept(m), Kept(Model::parse(m.cst().to_source())))
          << r.name << (commit ? "" : ", uncommitted");
    }
}

// Left uncommitted, an edit that saved the text leaves the model as it was, its indices too.
TEST(CardEdit, AnUncommittedEditPutsTheTextBack) {
  for (const Rewrite& r : kRewrites) {
    Model m = Model::parse(kDeck);
    Kept before(m);
    uint32_t slot = slot_of(m, r.start);
    std::string text(m.cst().get(slot)->text());
    {
      CardEdit edit = m.edit(slot);
      edit.keep_text();
      write(edit, r.text);
      edit.keep_text();
      EXPECT_EQ(edit.kept(), text) << r.name << ": the first text saved is kept";
    }
    EXPECT_EQ(Kept(m), before) << r.name;
  }
}

TEST(CardEdit, AnEmptySlotGivesAnEmptyEdit) {
  Model m = Model::parse(kDeck);
  EXPECT_FALSE(m.edit(999));
  m.remove(1);
  EXPECT_FALSE(m.edit(1));
  CardEdit live = m.edit(2);
  EXPECT_THROW(live.kept(), std::logic_error);
  CardEdit moved = std::move(live);
  EXPECT_FALSE(live);
  moved.commit();
  EXPECT_THROW(moved.commit(), std::logic_error);
}

// Only a changed data card moves the data version, once its edit ends; handing a card out
// does not. A copy starts with its original's version, and each moves on its own.
TEST(CardEdit, AChangedDataCardMovesTheDataVersion) {
  Model m = Model::parse(kDeck);
  uint64_t start = m.cst().data_version();
  {
    CardEdit untouched = m.edit(slot_of(m, "m1"));
  }
  EXPECT_EQ(m.cst().data_version(), start) << "a data card handed out and left as it was";
  {
    CardEdit cell = m.edit(slot_of(m, "2 0"));
    write(cell, "2 0 2\n");
  }
  EXPECT_EQ(m.cst().data_version(), start) << "a cell changed";

  Model copy = m;
  EXPECT_EQ(copy.cst().data_version(), start);
  CardEdit material = m.edit(slot_of(m, "m1"));
  material->set_token_text(2, "3");
  EXPECT_EQ(m.cst().data_version(), start) << "while the edit runs";
  material.commit();
  uint64_t changed = m.cst().data_version();
  EXPECT_NE(changed, start);
  EXPECT_EQ(copy.cst().data_version(), start) << "the copy";
  {
    CardEdit other = copy.edit(slot_of(copy, "tr2"));
    write(other, "tr2 0 0 2\n");
  }
  EXPECT_NE(copy.cst().data_version(), start);
  EXPECT_NE(copy.cst().data_version(), changed);
}

}  // namespace
}  // namespace quarvel
