#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/lookup.hpp"
#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "doc_order.hpp"

namespace quarvel {
namespace {

// The first word of a card's text, for naming cards in expectations.
std::string first_word(const Model& m, uint32_t slot) {
  std::string_view text = m.cst().get(slot)->text();
  return std::string(text.substr(0, text.find_first_of(" \n")));
}

std::vector<std::string> first_words(const Model& m, const std::vector<view::DataCard>& cards) {
  std::vector<std::string> out;
  for (const view::DataCard& c : cards)
    out.push_back(first_word(m, c.slot));
  return out;
}

// The slot at a document position.
uint32_t at(const Model& m, size_t position) {
  return test::order(m.cst())[position];
}

TEST(Lookup, ReadFiles) {
  struct {
    std::string deck;
    std::vector<std::string> paths;
  } cases[] = {
      {"t\nREAD FILE=inner.i\n1 0 -1\n\n1 so 1\n\nnps 1\n", {"inner.i"}},
      {"t\nread file = inner.i\n\n1 so 1\n\nnps 1\n", {"inner.i"}},
      {"t\nREAD ECHO\n\n1 so 1\n\nnps 1\n", {""}},
      {"t\n1 0 -1\n\n1 so 1\n\nread file=a b\n", {"a"}},
      {"t\n1 0 -1\n\n1 so 1\n\nread file=a$b c\n", {"a$b"}},
      {"t\n1 0 -1\n\n1 so 1\n\nread file noecho file=x\n", {"x"}},  // a `file` without `=`
      {"t\n1 0 -1\n\n1 so 1\n\nread file=\n", {""}},
      {"t\n1 0 -1\n\n1 so 1\n\nread file=a\xc2\xa0z\n", {"a"}},  // no-break space
      {"t\n1 0 -1\n\n1 so 1\n\nread file=\xc3\xa9t\xc3\xa9 x\n", {"\xc3\xa9t\xc3\xa9"}},
      // Three-byte characters: the euro sign is kept, the ideographic space ends the path.
      {"t\n1 0 -1\n\n1 so 1\n\nread file=a\xe2\x82\xac\xe3\x80\x80"
       "b\n",
       {"a\xe2\x82\xac"}},
      {"t\n1 0 -1\n\n1 so 1\n\nread file=c\xe2\x80\xa8"
       "d\n",
       {"c"}},                                                     // line separator
      {"t\n1 0 -1\n\nread file=s.i\n1 so 1\n\nnps 1\n", {"s.i"}},  // in the surface block
      {"t\n1 0 -1\n\n1 so 1\n\nnps 1\n\nread file=late\n", {}},    // trailing blocks are not listed
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    std::vector<std::string> paths;
    for (const ReadFile& f : m.read_files()) {
      paths.push_back(f.path);
      EXPECT_TRUE(first_word(m, f.slot) == "READ" || first_word(m, f.slot) == "read");
    }
    EXPECT_EQ(paths, c.paths) << c.deck;
  }
}

TEST(Lookup, MaterialAndTransformAt) {
  Model m =
      Model::parse("t\n1 0 -1\n\n1 so 1\n\nM5 1001 1\nmt5 lwtr\nm 1001 1\n*TR2 1 2 3\ntr 1\n");
  // Positions: 0 title, 1 cell, 2 blank, 3 surface, 4 blank, 5 M5, 6 mt5, 7 m, 8 *TR2, 9 tr.
  struct {
    size_t position;
    bool material, transform;
  } cases[] = {{5, true, false}, {6, false, false}, {7, false, false},
               {8, false, true}, {9, false, false}, {1, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(m.material_at(at(m, c.position)).has_value(), c.material) << c.position;
    EXPECT_EQ(m.transform_at(at(m, c.position)).has_value(), c.transform) << c.position;
  }
  EXPECT_EQ(m.material_at(at(m, 5))->id(), 5);
  EXPECT_EQ(m.transform_at(at(m, 8))->id(), 2);
  EXPECT_FALSE(m.material_at(100000));
  uint32_t removed = at(m, 5);
  m.remove(5);
  EXPECT_FALSE(m.material_at(removed));
}

TEST(Lookup, LineOf) {
  Model m = Model::parse("title\nc note\n1 0 -1\n     $ more\n2 0 1\n\n1 so 1\n\nnps 1\nc end\n");
  EXPECT_EQ(m.line_of(at(m, 0)), 1u);  // the title
  EXPECT_EQ(m.line_of(at(m, 1)), 3u);  // its comment line belongs to the card and is skipped
  EXPECT_EQ(m.line_of(at(m, 2)), 5u);
  EXPECT_EQ(m.line_of(at(m, 4)), 7u);
  // A card of comment lines alone counts from its first line.
  EXPECT_EQ(m.line_of(at(m, m.cst().size() - 1)), 10u);
  EXPECT_EQ(m.line_of(100000), std::nullopt);
  uint32_t gone = at(m, 1);
  m.remove(1);
  EXPECT_EQ(m.line_of(gone), std::nullopt);
  EXPECT_EQ(m.line_of(at(m, 1)), 2u);  // lines count the text as it now is
}

TEST(Lookup, DataCardByName) {
  Model m = Model::parse(
      "t\n1 0 -1 imp:n=1\n\n1 so 1\n\nF4:n 1\nIMP:N 1 1 0\nf4:p 2\n*f14 3\nm1 1001 1\n");
  struct {
    std::string name;
    std::optional<std::string> found;  // the text of the card found, up to its first blank
  } cases[] = {
      {"*F4:N", "F4:n"}, {"f4", "F4:n"},    {"f4:p", "f4:p"}, {" imp:n ", "IMP:N"},
      {"f14", "*f14"},   {"**F14", "*f14"}, {"f4:e", {}},     {"m", {}},
      {"M1", "m1"},      {"imp:n,p", {}},   {"f", {}},        {"", {}},
  };
  for (const auto& c : cases) {
    std::optional<view::DataCard> card = m.data_card(c.name);
    std::optional<std::string> found;
    if (card) found = first_word(m, card->slot);
    EXPECT_EQ(found, c.found) << "`" << c.name << "`";
  }
  // Only after the last cell or surface card: never a cell parameter, never an early card.
  Model early = Model::parse("t\nimp:n 1\n\nm1 1001 1\n");
  EXPECT_FALSE(Model::parse("t\n1 0 -1\n\n1 so 1\n").data_card("so"));
  EXPECT_FALSE(early.data_card("imp:n"));
}

TEST(Lookup, DataCardsAndCellParameterCards) {
  Model m = Model::from_data_cards(
      "m1 1001 1\nU 1 2\nfill 0 1\nIMP:N 1 1\nlat 0 1\nread file=x\nU1 2\n# vol\n1 1\n"
      "# imp:p\n1 1\ntrcl 1 2\ncut:n 2j 0\n");
  EXPECT_EQ(first_words(m, m.data_cards()),
            (std::vector<std::string>{"m1", "U", "fill", "IMP:N", "lat", "read", "U1", "#", "1",
                                      "#", "1", "trcl", "cut:n"}));
  EXPECT_EQ(first_words(m, m.cell_parameter_cards()),
            (std::vector<std::string>{"U", "fill", "IMP:N", "lat", "read", "#", "trcl"}));
}

TEST(Lookup, DataCardGiving) {
  const std::string cells = "t\n1 0 -1\n\n1 so 1\n\n";
  struct {
    std::string data;
    std::string key;
    std::optional<std::string> answer;
  } cases[] = {
      {"IMP:N,P 1 0", " *IMP:N ", "IMP:N,P"},
      {"IMP:N,P 1 0", "imp:e", {}},
      {"IMP:N,P 1 0", "imp:e,p", "IMP:N,P"},
      {"IMP:N,P 1 0", "imp", "IMP:N,P"},  // a key without particles takes any designator
      {"imp 1 0", "imp:n", "imp"},        // a card without a designator takes any key
      {"U 1 2 3", "u", "U"},
      {"U1 2 3", "u", {}},  // a numbered card is no cell parameter
      {"# imp:n U\n1 1 2", "U", "#"},
      {"# imp:n U\n1 1 2", "n", {}},   // the particle is no column
      {"# imp:n\n1 1", "imp:p", "#"},  // particles of a table are not compared
      {"vol 1 1", "vol", {}},          // not a cell parameter at all
      {"fill 1 2\nFILL 3", "fill", "fill"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(cells + c.data + "\n");
    EXPECT_EQ(m.data_card_giving(c.key), c.answer) << c.data << " / `" << c.key << "`";
  }
  EXPECT_EQ(Model::parse("t\nu 1\n\n1 so 1\n").data_card_giving("u"), std::nullopt);
}

TEST(Lookup, VerticalNamesCellParam) {
  struct {
    std::string card;
    bool names;
  } cases[] = {
      {"# vol *FILL", true}, {"# imp:n", true}, {"# vol pwt", false},
      {"# n:u", false},      {"u 1 2", false},  {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model::vertical_names_cell_param(Card(c.card, CardKind::Data)), c.names) << c.card;
}

}  // namespace
}  // namespace quarvel
