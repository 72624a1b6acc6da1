#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "doc_order.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/refused.hpp"
#include "edit/transform_mut.hpp"

namespace quarvel {
namespace {

// The slot of the first card whose text starts with `start`.
uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.text().starts_with(start)) return c.slot();
  throw std::logic_error("no card starts with " + std::string(start));
}

// The text of an edit's error, none when it was done.
template <class T>
std::optional<std::string> error_of(const std::expected<T, EditError>& done) {
  if (done) return std::nullopt;
  return std::string(done.error().text());
}

// What a refused edit must leave as it was: the deck text, its kinds and the four indices.
struct Snapshot {
  std::string source;
  std::vector<CardKind> kinds;
  IdMap cells, surfaces, materials, transforms;

  explicit Snapshot(const Model& m)
      : source(m.cst().to_source()),
        kinds(test::kinds(m.cst())),
        cells(m.index(IdKind::Cell)),
        surfaces(m.index(IdKind::Surface)),
        materials(m.index(IdKind::Material)),
        transforms(m.index(IdKind::Transform)) {}
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

TEST(CardEdits, AddPlacesTheCardInTheBlockOfItsKind) {
  struct {
    std::string deck;
    CardKind kind;
    std::string text, source;
  } cases[] = {
      // After the last card of the kind.
      {"t\n1 0 -1\n2 0 -2\n\n1 so 1\n", CardKind::Cell, "3 0 -3",
       "t\n1 0 -1\n2 0 -2\n3 0 -3\n\n1 so 1\n"},
      // A message block, its blank line and the title are stepped over.
      {"message: x\n\ntitle\n", CardKind::Cell, "1 0 -1", "message: x\n\ntitle\n1 0 -1\n"},
      // A comment line that ends the message block is part of it.
      {"message: x\nc y\n\nt\n1 0 -1\n\n1 so 1\n\n", CardKind::Data, "nps 1",
       "message: x\nc y\n\nt\n1 0 -1\n\n1 so 1\n\nnps 1\n"},
      // The first surface goes after the blank line that ends the cells.
      {"t\n1 0 -1\n\n", CardKind::Surface, "1 so 1", "t\n1 0 -1\n\n1 so 1\n"},
      // The first data card goes after the second blank line, before the comments there.
      {"t\n1 0 -1\n\n1 so 1\n\nc note\n", CardKind::Data, "nps 1",
       "t\n1 0 -1\n\n1 so 1\n\nnps 1\nc note\n"},
      // Written with the deck's line ending: one final break of the text is dropped.
      {"t\r\n1 0 -1\r\n", CardKind::Cell, "2 0 -2\n", "t\r\n1 0 -1\r\n2 0 -2\r\n"},
      // The card it follows ends without a line break: it gets one first.
      {"t\n1 0 -1\n\n1 so 1", CardKind::Surface, "2 so 2", "t\n1 0 -1\n\n1 so 1\n2 so 2\n"},
      {"t\r\n1 0 -1", CardKind::Cell, "2 0 -2", "t\r\n1 0 -1\r\n2 0 -2\r\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    std::expected<uint32_t, EditError> slot = edit::add_card(m, c.kind, c.text);
    ASSERT_TRUE(slot) << c.deck << slot.error().text();
    EXPECT_EQ(m.cst().to_source(), c.source) << c.deck;
    EXPECT_EQ(m.cst().get(*slot)->kind(), c.kind);
    // The deck reads back with the new card in the same block.
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::block_counts(again), test::block_counts(m)) << c.deck;
  }
}

// Line breaks inside the text stay as given; only the final one is the deck's.
TEST(CardEdits, OnlyTheFinalLineBreakIsReplaced) {
  Model m = Model::parse("t\r\n1 0 -1\r\n");
  ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "2 0 -2 &\n 3\r\n"));
  ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "4 0 -4 &\r\n 5\n"));
  EXPECT_EQ(m.cst().to_source(), "t\r\n1 0 -1\r\n2 0 -2 &\n 3\r\n4 0 -4 &\r\n 5\r\n");
}

// A blank line ends a block on reading: a card holding one would split there, and the cards
// after it would read back in the next block. A line within the first five columns, not after
// a `&`, starts a card of its own. Every kind of written card is refused so, a text whose
// second final line break leaves a blank line behind included.
TEST(CardEdits, WrittenCardsReadBackAsOneCard) {
  const std::string deck = "t\r\n1 0 -1\r\n\r\n1 so 1\r\n\r\nnps 1\r\n";
  static const std::string blank =
      "it holds a blank line, so its block would read back as ending there";
  static const std::string second =
      "a line of it starts within the first five columns and the line before it does not end "
      "with `&`, so it would read back as a card of its own";
  static const std::string trailing =
      "it ends with a comment line, which would read back as part of the card after it";
  static const std::string only_comments =
      "it holds only comment lines, which would read back as part of the card after it";
  using Edit = std::function<std::optional<std::string>(Model&, std::string_view)>;
  const Edit add_cell = [](Model& m, std::string_view text) {
    return error_of(edit::add_card(m, CardKind::Cell, text));
  };
  const Edit insert_surface = [](Model& m, std::string_view text) {
    return error_of(edit::insert_card_after(m, slot_of(m, "1 so"), CardKind::Surface, text));
  };
  const Edit add_material = [](Model& m, std::string_view text) {
    return error_of(edit::add_material(m, text));
  };
  const Edit replace_cell = [](Model& m, std::string_view text) {
    return error_of(edit::replace_card_text(m, slot_of(m, "1 0"), text));
  };
  const Edit replace_data = [](Model& m, std::string_view text) {
    return error_of(edit::replace_card_text(m, slot_of(m, "nps"), text));
  };
  struct {
    const char* name;
    const Edit& edit;
    std::string text, quoted;
    const std::string& message = blank;
  } cases[] = {
      {"two final line breaks", add_cell, "2 0 -2 &\n 3\n\n", "2 0 -2 &\n 3"},
      {"a blank line before a comment", add_cell, "2 0 -2\n\nc x", "2 0 -2\n\nc x"},
      {"a line of blanks", insert_surface, "2 px 1\r\n \t\r\n", "2 px 1"},
      {"a line of only a CR", insert_surface, "2 px 1\n\r\nc y", "2 px 1\n\r\nc y"},
      {"a material", add_material, "m2 1001 1\n\n", "m2 1001 1"},
      {"an empty data card", replace_data, "", ""},
      {"a data card of blanks", replace_data, "  \n", ""},
      {"a replaced cell", replace_cell, "1 0 -1\n\nc x", "1 0 -1\n\nc x"},
      {"two data cards", add_material, "m2 1001 1\nnps 2", "m2 1001 1\nnps 2", second},
      {"a second line in column 5", insert_surface, "2 px 1\r\n    3 py 2", "2 px 1\r\n    3 py 2",
       second},
      {"a final comment line", replace_cell, "1 0 -1\nc x", "1 0 -1\nc x", trailing},
      {"only a comment line", replace_data, "c x", "c x", only_comments},
      {"final comment lines", add_material, "m2 1001 1\r\nc x\r\nc y\r\n",
       "m2 1001 1\r\nc x\r\nc y", trailing},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(deck);
    Snapshot before(m);
    EXPECT_EQ(c.edit(m, c.text), c.message + ": `" + c.quoted + "`") << c.name;
    EXPECT_TRUE(Snapshot(m) == before) << c.name << ":\n" << m.cst().to_source();
  }
  // A `&` carries on past comment lines, and a line past column 5 always continues.
  Model m = Model::parse(deck);
  EXPECT_FALSE(replace_data(m, "nps 2 &\nc x\nprint\n     3"));
}

// An empty deck, or one of only a message block, has no title yet: the first line (after the
// blank line that ends the message) is one. An added cell comes after an empty title (and the
// blank line), which a refused add takes away again.
TEST(CardEdits, AddToADeckWithoutATitle) {
  struct {
    std::string deck;
    CardKind kind;
    std::string text;
    std::expected<std::string, std::string> source;  // else the error's text
  } cases[] = {
      {"", CardKind::Cell, "1 0 -1", "\n1 0 -1\n"},
      {"", CardKind::Cell, "1 0 (", std::unexpected("cell 1: 1 unclosed `(` in geometry: `1 0 (`")},
      {"message: x\n\n", CardKind::Cell, "1 0 -1", "message: x\n\n\n1 0 -1\n"},
      {"message: x\n", CardKind::Cell, "1 0 -1", "message: x\n\n\n1 0 -1\n"},
      {"message: x\r\n  y", CardKind::Cell, "1 0 -1", "message: x\r\n  y\r\n\r\n\r\n1 0 -1\r\n"},
      {"message: x\n", CardKind::Cell, "1 0 (",
       std::unexpected("cell 1: 1 unclosed `(` in geometry: `1 0 (`")},
      {"message: x", CardKind::Surface, "1 so 1",
       std::unexpected(std::string(EditError::no_block().text()))},
      {"message: x\n\n", CardKind::Data, "nps 1",
       std::unexpected(std::string(EditError::no_block().text()))},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    Snapshot before(m);
    std::expected<uint32_t, EditError> slot = edit::add_card(m, c.kind, c.text);
    if (!c.source) {
      EXPECT_EQ(error_of(slot), c.source.error()) << c.deck;
      EXPECT_TRUE(Snapshot(m) == before) << c.deck << ":\n" << m.cst().to_source();
      continue;
    }
    ASSERT_TRUE(slot) << c.deck << ": " << slot.error().text();
    EXPECT_EQ(m.cst().to_source(), *c.source);
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::card_texts(again), test::card_texts(m)) << c.deck;
    EXPECT_EQ(again.index(IdKind::Cell).size(), 1u) << c.deck;
  }
  // Nothing after the message block is a cell's place to insert after.
  for (const char* deck : {"message: x\n\n", "message: x\n"}) {
    Model m = Model::parse(deck);
    for (uint32_t after : test::order(m.cst()))
      EXPECT_EQ(error_of(edit::insert_card_after(m, after, CardKind::Cell, "1 0 -1")),
                std::string(EditError::not_found().text()))
          << deck;
    EXPECT_EQ(m.cst().to_source(), deck);
  }
}

TEST(CardEdits, NoBlockWhenTheDeckEndsBeforeTheBlock) {
  struct {
    std::string deck;
    CardKind kind;
  } cases[] = {
      {"t\n1 0 -1\n", CardKind::Surface},
      {"t\n1 0 -1\n\n1 so 1\n", CardKind::Data},
      {"", CardKind::Data},
      {"message: x\n\nt\n", CardKind::Surface},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    EXPECT_EQ(edit::add_card(m, c.kind, "9 so 1"), std::unexpected(EditError::no_block()))
        << c.deck;
    EXPECT_EQ(m.cst().to_source(), c.deck);
  }
}

TEST(CardEdits, IndicesKeepTheFirstCardOfAnId) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nm1 1001.80c 1\n");
  uint32_t old = m.index(IdKind::Cell).at(1);
  ASSERT_TRUE(edit::add_card(m, CardKind::Cell, "1 0 -1"));
  EXPECT_EQ(m.index(IdKind::Cell).at(1), old);
  std::expected<uint32_t, EditError> tr = edit::add_card(m, CardKind::Data, "tr4 1 2 3");
  ASSERT_TRUE(tr);
  EXPECT_EQ(m.index(IdKind::Transform).at(4), *tr);

  // A new id moves the entry, and the id it leaves goes to the other card that has it;
  // removing the card that does not hold the entry leaves it.
  uint32_t cell = m.index(IdKind::Cell).at(1);
  ASSERT_TRUE(edit::replace_card_text(m, cell, "5 0 -1"));
  EXPECT_EQ(m.index(IdKind::Cell).at(1), test::order(m.cst())[2]);
  EXPECT_EQ(m.index(IdKind::Cell).at(5), cell);
  EXPECT_EQ(edit::remove_card(m, *tr), true);
  EXPECT_FALSE(m.index(IdKind::Transform).contains(4));
  EXPECT_EQ(edit::remove_card(m, *tr), false);
  EXPECT_EQ(edit::remove_card(m, 999), false);
}

// Without the title, a blank line or the message block the cards after them would read back
// in another block: they stay. A standalone comment line may go.
TEST(CardEdits, TheCardsThatShapeTheDeckStay) {
  const std::string deck = "message: x\n\nt\n1 0 -1\nc note\n\n1 so 1\n\nnps 1\n";
  Model m = Model::parse(deck);
  std::vector<uint32_t> order = test::order(m.cst());
  std::vector<CardKind> kinds = test::kinds(m.cst());
  for (size_t i = 0; i < order.size(); ++i) {
    if (kinds[i] != CardKind::Cell && kinds[i] != CardKind::Surface && kinds[i] != CardKind::Data &&
        kinds[i] != CardKind::Comment) {
      EXPECT_EQ(edit::remove_card(m, order[i]), false) << static_cast<int>(kinds[i]);
    }
  }
  EXPECT_EQ(m.cst().to_source(), deck);
  EXPECT_EQ(edit::remove_card(m, slot_of(m, "c note")), true);
  EXPECT_EQ(m.cst().to_source(), "message: x\n\nt\n1 0 -1\n\n1 so 1\n\nnps 1\n");
}

// A removal that takes the content line after comment lines hands those lines on as a parse
// reads them: to the front of the next card, or as comment cards before a blank line. The deck
// then reads back as the same cards.
TEST(CardEdits, CommentLinesLeftAtACardsEndGoOn) {
  struct {
    std::string deck, removed, after;
  } cases[] = {
      {"t\n1 0 -1 u=1 &\nc a\nc b\n     imp:n=1\n2 0 1\n\n1 so 1\n", "imp:n",
       "t\n1 0 -1 u=1\nc a\nc b\n2 0 1\n\n1 so 1\n"},
      {"t\n1 0 -1 u=1 &\nc a\n     imp:n=1\nc z\n\n1 so 1\n", "imp:n",
       "t\n1 0 -1 u=1\nc a\nc z\n\n1 so 1\n"},
      {"t\n1 0 -1 u=1 &\nc a\n     imp:n=1", "imp:n", "t\n1 0 -1 u=1\nc a\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    ASSERT_EQ(edit::remove_cell_param(m, slot_of(m, "1 0"), c.removed), true) << c.deck;
    EXPECT_EQ(m.cst().to_source(), c.after);
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::card_texts(again), test::card_texts(m)) << c.deck;
    EXPECT_EQ(again.cst().size(), m.cst().size()) << c.deck;
    EXPECT_TRUE(std::ranges::equal(test::kinds(again.cst()), test::kinds(m.cst()))) << c.deck;
  }
}

TEST(CardEdits, WrittenCardsAreChecked) {
  struct {
    CardKind kind;
    std::string text;
    std::optional<std::string> problem;
  } cases[] = {
      {CardKind::Cell, "7 0 -1 imp:n=1", std::nullopt},
      {CardKind::Cell, "read file=other.i", std::nullopt},
      {CardKind::Surface, "READ file=other.i", std::nullopt},
      {CardKind::Cell, "7 0 -1 imp:n=x", "cell 7: IMP has no value: `7 0 -1 imp:n=x`"},
      {CardKind::Surface, "8 px 1 2", "surface 8: PX takes 1 coefficient, not 2: `8 px 1 2`"},
      {CardKind::Surface, "8", "surface 8 is not well formed: `8`"},
      // A word past column 128 reads, so it is not why the card does not.
      {CardKind::Cell, "7" + std::string(130, ' ') + "0",
       "cell 7 is not well formed: `7" + std::string(130, ' ') + "0`"},
      {CardKind::Surface, "x so 1", "surface card has no readable id: `x so 1`"},
      {CardKind::Data, "  m9 1001.80c  \n", "material 9 has an unreadable entry: `m9 1001.80c`"},
      {CardKind::Data, "tr9 1 2", std::nullopt},
      // Only material and transform cards are checked.
      {CardKind::Data, "imp:n 1 x", std::nullopt},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nnps 1\n");
    std::expected<uint32_t, EditError> slot = edit::add_card(m, c.kind, c.text);
    if (!c.problem) {
      EXPECT_TRUE(slot) << c.text << ": " << slot.error().text();
      continue;
    }
    ASSERT_FALSE(slot) << c.text;
    EXPECT_EQ(slot.error().code, ErrorCode::Refused);
    EXPECT_EQ(slot.error().text(), *c.problem);
  }
}

TEST(CardEdits, InsertedCardsStandInTheBlockOfTheirKind) {
  const std::string deck = "t\n1 0 -1\n2 0 -2\nc note\n\n1 so 1\n\nnps 1\n";
  struct {
    std::string after;
    CardKind kind;
    bool fits;
  } cases[] = {
      // After a comment line of its own the new card would take that line as its first.
      {"t", CardKind::Cell, true},       {"c note", CardKind::Cell, false},
      {"2 0", CardKind::Cell, true},     {"1 so", CardKind::Surface, true},
      {"nps", CardKind::Data, true},     {"1 so", CardKind::Cell, false},
      {"2 0", CardKind::Surface, false}, {"1 so", CardKind::Data, false},
      {"nps", CardKind::Surface, false},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(deck);
    std::string text = c.kind == CardKind::Data ? "prdmp 2" : "9 so 9";
    if (c.kind == CardKind::Cell) text = "9 0 -1";
    std::expected<uint32_t, EditError> slot =
        edit::insert_card_after(m, slot_of(m, c.after), c.kind, text);
    if (!c.fits) {
      EXPECT_EQ(slot, std::unexpected(EditError::not_found())) << c.after;
      EXPECT_EQ(m.cst().to_source(), deck);
      continue;
    }
    ASSERT_TRUE(slot) << c.after;
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::block_counts(again), test::block_counts(m)) << c.after;
    EXPECT_EQ(test::card_texts(again), test::card_texts(m)) << c.after;
  }
}

TEST(CardEdits, InsertAfterALastCardWithoutLineBreak) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nnps 1");
  uint32_t nps = slot_of(m, "nps");
  ASSERT_TRUE(edit::insert_card_after(m, nps, CardKind::Data, "prdmp 2"));
  EXPECT_EQ(m.cst().to_source(), "t\n1 0 -1\n\n1 so 1\n\nnps 1\nprdmp 2\n");
}

// A card written next to another of its block must read back as a card of its own: a card
// before it that ends with `&`, or its own first line past column 5, would join it to that card
// on reading, and so would its own `&` or an indented card after it. Comment lines between
// them change nothing; a `&` inside a `$` comment is no continuation.
TEST(CardEdits, WrittenCardsNeverJoinTheirNeighbours) {
  const std::string before_amp =
      "the card before it ends with `&`, so it would read back as part of that card";
  const std::string indented =
      "its first line starts past column 5, so it would read back as part of the card before it";
  struct {
    const char* name;
    std::string deck;
    std::optional<std::string> after;  // insert after the card starting so; else add
    CardKind kind;
    std::string text;
    std::optional<std::string> problem;
  } cases[] = {
      {"added after a card ending with &", "t\n1 0 -1 &\n\n1 so 1\n", std::nullopt, CardKind::Cell,
       "2 0 -2", before_amp + ": `2 0 -2`"},
      {"inserted before the comment that follows it", "t\n1 0 -1 &\nc note\n\n1 so 1\n", "1 0",
       CardKind::Cell, "2 0 -2", before_amp + ": `2 0 -2`"},
      {"a material after a card ending with &", "t\n1 0 -1\n\n1 so 1\n\nnps 1 &\n", std::nullopt,
       CardKind::Data, "m1 1001 1", before_amp + ": `m1 1001 1`"},
      {"& in the text of an SCn card still continues", "t\n1 0 -1\n\n1 so 1\n\nsc1 top &\n",
       std::nullopt, CardKind::Data, "nps 1", before_amp + ": `nps 1`"},
      {"indented by spaces", "t\n1 0 -1\n\n1 so 1\n", std::nullopt, CardKind::Surface,
       "      2 px 1", indented + ": `2 px 1`"},
      {"indented by a tab after a comment line", "t\n1 0 -1\n\n1 so 1\n", std::nullopt,
       CardKind::Cell, "c lead\n\t2 0 -2", indented + ": `c lead\n\t2 0 -2`"},
      {"ending with & before another card", "t\n1 0 -1\n2 0 -2\n\n1 so 1\n", "1 0", CardKind::Cell,
       "3 0 -3 &",
       "it ends with `&`, so the card after it would read back as part of it: `3 0 -3 &`"},
      {"before an indented first card", "t\n      1 0 -1\n\n1 so 1\n", "t", CardKind::Cell,
       "3 0 -3",
       "the card after it starts past column 5, so it would read back as part of this card: "
       "`3 0 -3`"},
      {"& inside a $ comment", "t\n1 0 -1 $ note &\n\n1 so 1\n", std::nullopt, CardKind::Cell,
       "2 0 -2", std::nullopt},
      {"indented at the start of its block", "t\n1 0 -1\n\n1 so 1\n", "t", CardKind::Cell,
       "      2 0 -2", std::nullopt},
      {"ending with & at the end of its block", "t\n1 0 -1\nc note\n\n1 so 1\n", std::nullopt,
       CardKind::Cell, "2 0 -2 &", std::nullopt},
      {"indented after a blank line in its block's place", "t\n1 0 -1\n\n\nnps 1\n", std::nullopt,
       CardKind::Surface, "      2 px 1", std::nullopt},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    Snapshot before(m);
    std::expected<uint32_t, EditError> slot =
        c.after ? edit::insert_card_after(m, slot_of(m, *c.after), c.kind, c.text)
                : edit::add_card(m, c.kind, c.text);
    if (c.problem) {
      ASSERT_FALSE(slot) << c.name;
      EXPECT_EQ(slot.error(), test::invalid(*c.problem)) << c.name;
      EXPECT_TRUE(Snapshot(m) == before) << c.name << ":\n" << m.cst().to_source();
      continue;
    }
    ASSERT_TRUE(slot) << c.name << ": " << slot.error().text();
    Model again = Model::parse(m.cst().to_source());
    EXPECT_EQ(test::card_texts(again), test::card_texts(m)) << c.name;
  }
}

// A card's new text must keep it apart from the cards before and after it in its block.
TEST(CardEdits, ReplacedTextNeverJoinsANeighbour) {
  const std::string deck = "t\n1 0 -1\n2 0 -2\n\n1 so 1\n";
  struct {
    std::string card, text;
    std::optional<std::string> problem;
  } cases[] = {
      {"1 0", "1 0 -1 &",
       "it ends with `&`, so the card after it would read back as part of it: `1 0 -1 &`"},
      {"2 0", "c lead\n      2 0 -2",
       "its first line starts past column 5, so it would read back as part of the card before "
       "it: `c lead\n      2 0 -2`"},
      {"2 0", "2 0 -2 &", std::nullopt},
      {"1 0", "      1 0 -1", std::nullopt},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(deck);
    Snapshot before(m);
    std::expected<void, EditError> done = edit::replace_card_text(m, slot_of(m, c.card), c.text);
    if (c.problem) {
      EXPECT_EQ(done, std::unexpected(test::invalid(*c.problem))) << c.text;
      EXPECT_TRUE(Snapshot(m) == before) << c.text << ":\n" << m.cst().to_source();
      continue;
    }
    ASSERT_TRUE(done) << c.text << ": " << done.error().text();
    EXPECT_EQ(test::card_texts(Model::parse(m.cst().to_source())), test::card_texts(m)) << c.text;
  }
}

// Every refused edit leaves the text, the kinds and the indices as they were.
TEST(CardEdits, RefusedEditsChangeNothing) {
  const std::string deck = "t\n1 0 -1 imp:n=1\n\n1 so 1\n\nm1 1001.80c 1\ntr1 1 2 3\nfill 0\nu 1";
  using Edit = std::function<bool(Model&)>;
  struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"bad cell", [](Model& m) { return !!edit::add_card(m, CardKind::Cell, "2 0 ("); }},
      {"bad material", [](Model& m) { return !!edit::add_card(m, CardKind::Data, "m2 1001.80c"); }},
      {"bad transform after a card without a line break",
       [](Model& m) {
         return !!edit::insert_card_after(m, slot_of(m, "u 1"), CardKind::Data, "tr2 1 x");
       }},
      {"transform text after a card without a line break",
       [](Model& m) { return !!edit::add_material(m, "tr2 1 2 3", slot_of(m, "u 1")); }},
      {"material text after a transform",
       [](Model& m) { return !!edit::add_transform(m, "m2 1001 1", slot_of(m, "tr1")); }},
      {"cell among data cards",
       [](Model& m) {
         return !!edit::insert_card_after(m, slot_of(m, "m1"), CardKind::Cell, "2 0 -1");
       }},
      {"removed slot",
       [](Model& m) { return !!edit::insert_card_after(m, 999, CardKind::Cell, "2 0 -1"); }},
      {"replace with a bad cell",
       [](Model& m) {
         return !!edit::replace_card_text(m, m.index(IdKind::Cell).at(1), "3 0 -1 u=x");
       }},
      {"replace the title",
       [](Model& m) { return !!edit::replace_card_text(m, slot_of(m, "t"), "x"); }},
      {"existing parameter",
       [](Model& m) {
         return !!edit::add_cell_param(m, m.index(IdKind::Cell).at(1), "IMP:n,p=2");
       }},
      {"given by a data card",
       [](Model& m) { return !!edit::add_cell_param(m, m.index(IdKind::Cell).at(1), "u=2"); }},
      {"no parameter name",
       [](Model& m) { return !!edit::add_cell_param(m, m.index(IdKind::Cell).at(1), "*=2"); }},
      {"parameter of a surface",
       [](Model& m) {
         return !!edit::set_cell_param(m, m.index(IdKind::Surface).at(1), "u", "2");
       }},
      {"fill given by a data card",
       [](Model& m) {
         return !!edit::set_cell_keyword(m, m.index(IdKind::Cell).at(1), "fill", "fill=2");
       }},
      {"keyword not listed",
       [](Model& m) {
         static constexpr std::string_view list[] = {"gas", "nlib"};
         return !!edit::upsert_keyword(m, m.index(IdKind::Material).at(1), 3, list, "plib", "80p");
       }},
      {"coefficient count",
       [](Model& m) {
         double v[] = {1, 2};
         return !!edit::set_surface_coeffs(m, m.index(IdKind::Surface).at(1), v);
       }},
      {"comment with a line break",
       [](Model& m) {
         return !!edit::append_inline_comment(m, m.index(IdKind::Cell).at(1), "a\nb");
       }},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(deck);
    Snapshot before(m);
    EXPECT_FALSE(c.edit(m)) << c.name;
    EXPECT_TRUE(Snapshot(m) == before) << c.name << ":\n" << m.cst().to_source();
  }
}

// Once the card holding a repeated id is rewritten, the id is the other card's; a refused edit
// of that card leaves the entry with it.
TEST(CardEdits, ARefusedReplacementLeavesTheIndexAsItWas) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nm1 1001.80c 1\nm1 1002.80c 1\n");
  ASSERT_TRUE(edit::replace_card_text(m, m.index(IdKind::Material).at(1), "m2 1002.80c 1"));
  ASSERT_EQ(m.index(IdKind::Material).at(1), slot_of(m, "m1"));
  Snapshot before(m);
  EXPECT_FALSE(edit::replace_card_text(m, slot_of(m, "m1"), "m3 1001.80c"));
  EXPECT_TRUE(Snapshot(m) == before);
}

// When the card an id's entry names leaves, the entry goes to the last other card of that id in
// document order, the one a parse of the deck would find.
TEST(CardEdits, ARepeatedIdStaysFoundWhenItsCardGoes) {
  constexpr std::string_view deck =
      "t\n1 0 -1\n1 0 1\n1 0 2\n\n1 so 1\n\nm1 1001 1\nm1 1002 1\ntr1 1 2 3\n";
  Model m = Model::parse(deck);
  uint32_t first = slot_of(m, "1 0 -1"), second = slot_of(m, "1 0 1"), third = slot_of(m, "1 0 2");
  ASSERT_EQ(m.index(IdKind::Cell).at(1), third);
  EXPECT_EQ(edit::remove_card(m, third), true);
  EXPECT_EQ(m.index(IdKind::Cell).at(1), second);
  EXPECT_EQ(edit::remove_card(m, second), true);
  EXPECT_EQ(m.index(IdKind::Cell).at(1), first);
  EXPECT_EQ(edit::remove_card(m, first), true);
  EXPECT_FALSE(m.index(IdKind::Cell).contains(1));

  uint32_t m1 = slot_of(m, "m1 1001"), tr = slot_of(m, "tr1");
  EXPECT_EQ(edit::remove_card(m, slot_of(m, "m1 1002")), true);
  EXPECT_EQ(m.index(IdKind::Material).at(1), m1);
  EXPECT_EQ(m.index(IdKind::Transform).at(1), tr);
}

}  // namespace
}  // namespace quarvel
