#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/line_limit.hpp"
#include "edit/cards.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/surface_mut.hpp"
#include "edit/transform_mut.hpp"
#include "handle_case.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

using edit::CellMut;

// The surfaces -1 to -`last`, joined by blanks.
std::string surfaces(int last) {
  std::string out;
  for (int k = 1; k <= last; ++k)
    out += (k > 1 ? " -" : "-") + std::to_string(k);
  return out;
}

const std::string kLine = "1 0 " + surfaces(18);  // 66 columns

// A setter that lengthens a line past what MCNP reads breaks it before a value onto a line of
// five blanks, as renumbering does; what followed stays after the value. Text the caller gives
// as a whole (a geometry, a parameter to add) is written as it is.
TEST(Columns, SettersBreakTheLinesTheyLengthen) {
  std::vector<test::HandleCase<CellMut>> cases = {
      {kLine + " u=2 imp:n=1", [](CellMut c) { return c.set_universe(1000); },
       kLine + " u=1000\n     imp:n=1\n"},
      {kLine + " u=2 imp:n=1",
       [](CellMut c) { return edit::set_cell_param(*c.model, c.slot, "imp:p", "1"); },
       kLine + " u=2 imp:n=1\n     imp:p=1\n"},
      {kLine + " u=2 imp:n=1", [](CellMut c) { return c.set_geometry_term(0, "-1000"); },
       "1 0 -1000" + kLine.substr(6) + " u=2\n     imp:n=1\n"},
      {kLine + " u=2 imp:n=1", [](CellMut c) { return c.set_id(1000); },
       "1000" + kLine.substr(1) + " u=2\n     imp:n=1\n"},
      {kLine + " fill=2 trcl=3",
       [](CellMut c) { return c.set_fill(Fill{Fill::Single{1000, std::nullopt}}); },
       kLine + " fill=1000\n     trcl=3\n"},
      {kLine + " fill=2 trcl=3",
       [](CellMut c) { return c.set_trcl(TransformSpec{TransformSpec::Number{1000}}); },
       kLine + " fill=2\n     trcl=1000\n"},
      // A value over two lines taken out brings what followed it onto the first.
      {kLine + " trcl=(1\n     0 0) u=2 imp:n=1 imp:p=1",
       [](CellMut c) { return c.set_trcl(std::nullopt); }, kLine + " u=2 imp:n=1\n     imp:p=1\n"},
      // Within its limit a line stays whole.
      {kLine + " u=2", [](CellMut c) { return c.set_universe(10000); }, kLine + " u=10000\n"},
      {kLine + " u=2", [](CellMut c) { return c.set_geometry(kLine.substr(4) + " -19 -20"); },
       kLine + " -19 -20 u=2\n"},
      {kLine + " u=2", [](CellMut c) { return edit::add_cell_param(*c.model, c.slot, "imp:n=1"); },
       kLine + " u=2 imp:n=1\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n" + c.card + "\n\n1 so 1\n\nnps 1\n");
    test::check_case(m, test::first_of(m, CardKind::Cell), c);
  }
}

// The break drops the blanks that stood before what follows the edit, also when they stood
// after the edited bytes: the line the edit ends on is still found.
TEST(Columns, ABreakMayDropBlanksAfterTheEdit) {
  const std::string blanks(60, ' ');
  const std::string card = "4 0 -5" + blanks + "u=1 $ note";  // 76 columns
  std::vector<test::HandleCase<CellMut>> cases = {
      {card, [](CellMut c) { return c.set_id(100004); }, "100004 0 -5\n     u=1 $ note\n"},
      {card, [](CellMut c) { return c.set_geometry_term(0, "-1000005"); },
       "4 0 -1000005\n     u=1 $ note\n"},
      {card, [](CellMut c) { return c.set_universe(100000001); },
       "4 0 -5\n     u=100000001 $ note\n"},
      {card + "\n     imp:n=1", [](CellMut c) { return c.set_id(100004); },
       "100004 0 -5\n     u=1 $ note\n     imp:n=1\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n" + c.card + "\n\n5 so 1\n\n");
    test::check_case(m, test::first_of(m, CardKind::Cell), c);
  }
}

TEST(Columns, SetIdBreaksOtherCardsAndEndsLinesAsTheDeckDoes) {
  std::string comment = " $ " + std::string(66, 'x');
  Model m = Model::parse("t\r\n1 0 -1\r\n\r\n1 p 1 2 3 4" + comment + "\r\n\r\nnps 1\r\n");
  uint32_t slot = test::first_of(m, CardKind::Surface);
  ASSERT_TRUE((edit::SurfaceMut{&m, slot}.set_id(1000)));
  EXPECT_EQ(m.cst().get(slot)->text(), "1000 p 1 2 3\r\n     4" + comment + "\r\n");
}

// In a CR LF deck, the lines the module writes values onto end in CR LF: an entry added to a
// material, a value written in place of a per-cell card's interpolation after a removal.
TEST(Columns, WrittenLinesEndAsTheDecksLinesDo) {
  std::string cells, values;
  for (int i = 1; i <= 40; ++i)
    cells += std::to_string(i) + " 0 -1\r\n";
  for (int i = 10; i < 30; ++i)
    values += std::to_string(i) + " ";
  std::string pairs = "1001.80c 0.1 1002.80c 0.1 1003.80c 0.1 1004.80c 0.1 8016.80c 0.1";
  Model m = Model::parse("t\r\n" + cells + "\r\n1 so 1\r\n\r\nm1 " + pairs +
                         " 8017.80c 0.1\r\nvol " + values + "1 2I 2\r\n");
  ASSERT_TRUE((edit::MaterialMut{&m, m.index(IdKind::Material).at(1)}.add_entry("92235.80c", 1)));
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(22)));
  std::string source = m.cst().to_source();
  EXPECT_TRUE(source.ends_with("m1 " + pairs + " 8017.80c 0.1\r\n     92235.80c 1\r\nvol " +
                               values + "1 \r\n     1.6666666666666667 2\r\n"))
      << source;
}

// A value left out of an interpolation writes the values around it out: in the exponent form
// where that is shorter, so that no value runs a line past its limit.
TEST(Columns, ValuesWrittenOutOfAnInterpolationKeepWithinTheLine) {
  Model m = Model::parse("t\n1 0 -1\n2 0 -1\n3 0 -1\n4 0 -1\n5 0 -1\n\n1 so 1\n\nvol 1e308 3i 5\n");
  ASSERT_TRUE(edit::remove_card(m, m.index(IdKind::Cell).at(2)));
  EXPECT_TRUE(m.cst().to_source().ends_with("\nvol 1e308 5e307 2.5e307 5\n"))
      << m.cst().to_source();
}

// A value write through any member keeps each line it lengthens within its limit: 80 for a line
// of 80 columns, 128 for one of 124, and its own width for one of 135. The card reads the same
// values as the one edited on a short line, which needs no break.
struct ValueWrite {
  const char* member;
  CardKind kind;
  std::string head, tail;  // a card line: head, a run of blanks, tail
  std::function<test::EditResult(Model&, uint32_t)> edit;
};

// The deck that holds `line` as its card of `kind`.
std::string deck_with(CardKind kind, const std::string& line) {
  std::string cells = kind == CardKind::Cell ? line : "1 0 -1 imp:n=1";
  std::string surfaces = kind == CardKind::Surface ? line : "1 so 1";
  std::string data = kind == CardKind::Data ? line : "nps 1";
  return "t\n" + cells + "\n\n" + surfaces + "\n2 so 2\n\n" + data + "\n";
}

// The texts of the card's tokens: what its readers read.
std::vector<std::string> token_texts(const Card& card) {
  std::vector<std::string> out;
  for (size_t i = 0; i < card.tokens().size(); ++i)
    out.emplace_back(card.token_text(i));
  return out;
}

size_t widest_value_part(std::string_view text) {
  size_t widest = 0;
  for (size_t at = 0; at < text.size(); at = lines::line_end(text, at)) {
    std::string_view line = lines::content(text.substr(at, lines::line_end(text, at) - at));
    line = line.substr(0, std::min(line.find('$'), line.size()));
    while (line.ends_with(' '))
      line.remove_suffix(1);
    widest = std::max(widest, line_limit::columns(line));
  }
  return widest;
}

TEST(Columns, EveryValueWriteKeepsTheLinesItLengthensWithinTheirLimit) {
  using edit::CellMut, edit::SurfaceMut, edit::MaterialMut, edit::TransformMut;
  using edit::DataCardMut;
  const std::string cell = "1 1 -9.98", cell_tail = "-1 -2 imp:n=1";
  const std::string gq = "1 gq 1 1 1", gq_tail = "0 0 0 0 0 0 -1";
  const std::string m1 = "m1 1001 1", m1_tail = "8016 2";
  const double thirds[] = {1.0 / 3, 1.0 / 7, 2.0 / 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::string_view words[] = {"pos=0.333333", "0.142857", "0.666667", "erg=14.0001"};
  std::vector<ValueWrite> writes = {
      {"density", CardKind::Cell, cell, cell_tail,
       [](Model& m, uint32_t s) { return CellMut{&m, s}.set_density(-9.98 * 1.0118); }},
      {"material", CardKind::Cell, cell, cell_tail,
       [](Model& m, uint32_t s) { return CellMut{&m, s}.set_material(1000001); }},
      {"insert_geometry_term", CardKind::Cell, cell, cell_tail,
       [](Model& m, uint32_t s) { return CellMut{&m, s}.insert_geometry_term(1, "-1000002"); }},
      {"set_importance adding", CardKind::Cell, cell, cell_tail,
       [](Model& m, uint32_t s) { return CellMut{&m, s}.set_importance("p", 1.0 / 3); }},
      {"set_coeff", CardKind::Surface, gq, gq_tail,
       [](Model& m, uint32_t s) { return SurfaceMut{&m, s}.set_coeff(3, 1.0 / 3); }},
      {"transform", CardKind::Surface, gq, gq_tail,
       [](Model& m, uint32_t s) { return SurfaceMut{&m, s}.set_transform(999); }},
      {"reflective", CardKind::Surface, gq, gq_tail,
       [](Model& m, uint32_t s) { return SurfaceMut{&m, s}.set_reflective(true); }},
      {"white", CardKind::Surface, gq, gq_tail,
       [](Model& m, uint32_t s) { return SurfaceMut{&m, s}.set_white(true); }},
      {"set_fraction", CardKind::Data, m1, m1_tail,
       [](Model& m, uint32_t s) { return MaterialMut{&m, s}.set_fraction(0, 1.0 / 3); }},
      {"set_zaid", CardKind::Data, m1, m1_tail,
       [](Model& m, uint32_t s) { return MaterialMut{&m, s}.set_zaid(0, "1001.80c"); }},
      {"material set_keyword", CardKind::Data, m1, m1_tail,
       [](Model& m, uint32_t s) { return MaterialMut{&m, s}.set_keyword("nlib", "80c"); }},
      {"transform values", CardKind::Data, "tr1 0 0 0", "1 0 0 0 1 0 0 0 1",
       [&](Model& m, uint32_t s) { return TransformMut{&m, s}.set_values(thirds); }},
      {"words", CardKind::Data, "sdef pos=0 0 0", "erg=14",
       [&](Model& m, uint32_t s) { return DataCardMut{&m, s}.set_words(words); }},
      {"data set_keyword", CardKind::Data, "sdef pos=0 0 0", "erg=14",
       [](Model& m, uint32_t s) {
         const std::string_view keys[] = {"pos", "erg"};
         return DataCardMut{&m, s}.set_keyword("erg", "0.333333333333", keys);
       }},
      // Members that broke their lines before.
      {"universe", CardKind::Cell, cell, cell_tail,
       [](Model& m, uint32_t s) { return CellMut{&m, s}.set_universe(1000003); }},
      {"surface id", CardKind::Surface, gq, gq_tail,
       [](Model& m, uint32_t s) { return SurfaceMut{&m, s}.set_id(1000004); }},
  };
  for (const ValueWrite& write : writes) {
    SCOPED_TRACE(write.member);
    Model short_line = Model::parse(deck_with(write.kind, write.head + " " + write.tail));
    uint32_t plain = test::first_of(short_line, write.kind);
    ASSERT_TRUE(write.edit(short_line, plain));
    for (size_t width : {80, 124, 135}) {
      SCOPED_TRACE(width);
      std::string blanks(width - write.head.size() - write.tail.size(), ' ');
      Model m = Model::parse(deck_with(write.kind, write.head + blanks + write.tail));
      uint32_t slot = test::first_of(m, write.kind);
      ASSERT_TRUE(write.edit(m, slot));
      const Card& card = *m.cst().get(slot);
      EXPECT_LE(widest_value_part(card.text()), line_limit::column_limit(width)) << card.text();
      EXPECT_EQ(token_texts(card), token_texts(*short_line.cst().get(plain)));
    }
  }
}

}  // namespace
}  // namespace quarvel
