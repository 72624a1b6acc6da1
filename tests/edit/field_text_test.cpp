#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/view.hpp"
#include "core/readers/data.hpp"
#include "doc_order.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/surface_mut.hpp"
#include "edit/transform_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

constexpr std::string_view kDeck =
    "t\n"
    "1 0 -1 u=1 vol=2\n"
    "\n"
    "1 so 1\n"
    "\n"
    "m1 1001 1 nlib=80c\n"
    "tr1 1 2 3\n"
    "sdef pos=0 0 0 erg=1\n";

// The card of kind `kind` whose text starts with `head`.
uint32_t card_of(const Model& m, CardKind kind, std::string_view head) {
  for (size_t i = 0; i < m.cst().size(); ++i) {
    uint32_t slot = test::order(m.cst())[i];
    if (test::kinds(m.cst())[i] == kind && m.cst().get(slot)->text().starts_with(head)) return slot;
  }
  ADD_FAILURE() << "no card " << head;
  return kNoSlot;
}

// One edit of a card of kDeck, found by its kind and the start of its text.
struct Row {
  CardKind kind;
  std::string_view head;
  std::function<test::EditResult(Model&, uint32_t)> edit;
  std::string message;
};

// Each edit is refused with `message` and leaves the deck and its indices as they were.
void check_refusals(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Model m = Model::parse(kDeck);
    Model before = m;
    test::EditResult r = row.edit(m, card_of(m, row.kind, row.head));
    ASSERT_FALSE(r) << "the edit went through: " << m.cst().to_source();
    EXPECT_EQ(r.error(), test::invalid(row.message));
    EXPECT_EQ(m.cst().to_source(), before.cst().to_source());
    EXPECT_TRUE(test::same_indices(m, before));
  }
}

std::string dollar(std::string_view text) {
  return "a field cannot hold `$`, which starts a comment: `" + std::string(text) + "`";
}

// A `$` written into a field would make the rest of its line a comment: what followed the field
// would silently go. Whole-card texts and comments may hold one.
TEST(FieldText, DollarIsRefusedInEveryField) {
  const std::vector<std::string_view> keys = {"pos", "erg"};
  std::vector<Row> rows = {
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::set_cell_param(m, s, "u", "3 $ c"); },
       dollar("3 $ c")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::set_cell_param(m, s, "tmp", "$"); }, dollar("$")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::add_cell_param(m, s, "imp:n=1 $x"); },
       dollar("imp:n=1 $x")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_geometry("-1 $ 2"); },
       dollar("-1 $ 2")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_geometry_term(0, "-1$"); },
       dollar("-1$")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.insert_geometry_term(1, "$ 2"); },
       dollar("$ 2")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.set_keyword("nlib", "70c $ x"); },
       dollar("70c $ x")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.set_keyword("gas", "1$"); },
       dollar("1$")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.set_zaid(0, "1002 $ x"); },
       dollar("1002 $ x")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.add_entry("8016$", 1); },
       dollar("8016$")},
      {CardKind::Data, "sdef",
       [&](Model& m, uint32_t s) {
         return edit::DataCardMut{&m, s}.set_keyword("erg", "2 $ x", keys);
       },
       dollar("2 $ x")},
      {CardKind::Data, "sdef",
       [](Model& m, uint32_t s) {
         const std::string_view words[] = {"pos=1", " 2 $ x ", "3"};
         return edit::DataCardMut{&m, s}.set_words(words);
       },
       dollar(" 2 $ x ")},
  };
  check_refusals(rows);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string infinite(std::string_view shown) {
  return "a card cannot hold " + std::string(shown) + ": MCNP reads only finite numbers";
}

// NaN and the infinities would be written as words that no reader takes for a number.
TEST(FieldText, NonFiniteNumbersAreRefused) {
  std::vector<Row> rows = {
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_importance("n", nan); },
       infinite("nan")},
      {CardKind::Cell, "1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_importance("n", -inf); },
       infinite("-inf")},
      {CardKind::Surface, "1",
       [](Model& m, uint32_t s) { return edit::SurfaceMut{&m, s}.set_coeff(0, inf); },
       infinite("inf")},
      {CardKind::Surface, "1",
       [](Model& m, uint32_t s) {
         const double values[] = {1, 2, -nan};
         return edit::set_surface_coeffs(m, s, values);
       },
       infinite("nan")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.set_fraction(0, -inf); },
       infinite("-inf")},
      {CardKind::Data, "m1",
       [](Model& m, uint32_t s) { return edit::MaterialMut{&m, s}.add_entry("8016", nan); },
       infinite("nan")},
      {CardKind::Data, "tr1",
       [](Model& m, uint32_t s) {
         const double values[] = {nan};
         return edit::TransformMut{&m, s}.set_values(values);
       },
       infinite("nan")},
      {CardKind::Data, "tr1",
       [](Model& m, uint32_t s) {
         const double values[] = {1, 2, inf};
         return edit::TransformMut{&m, s}.set_values(values);
       },
       infinite("inf")},
  };
  check_refusals(rows);
  // A void cell has no density, but the value is refused before the card is looked at.
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n");
  EXPECT_EQ((edit::CellMut{&m, card_of(m, CardKind::Cell, "1")}.set_density(nan)),
            std::unexpected(test::invalid(infinite("nan"))));
}

// A parameter written without a value gets one; the value must not run into what follows.
TEST(FieldText, AValueGivenToABareParameterStandsApart) {
  struct {
    std::string cell;
    std::function<test::EditResult(Model&, uint32_t)> edit;
    std::string after;
  } cases[] = {
      {"1 0 -1 u=imp:n=1",
       [](Model& m, uint32_t s) { return edit::set_cell_param(m, s, "u", "5"); },
       "1 0 -1 u=5 imp:n=1\n"},
      {"1 0 -1 u=imp:n=1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_universe(5); },
       "1 0 -1 u=5 imp:n=1\n"},
      {"1 0 -1 lat=fill=1",
       [](Model& m, uint32_t s) { return edit::CellMut{&m, s}.set_lattice(1); },
       "1 0 -1 lat=1 fill=1\n"},
      // Already apart: no blank is added.
      {"1 0 -1 u= imp:n=1",
       [](Model& m, uint32_t s) { return edit::set_cell_param(m, s, "u", "5"); },
       "1 0 -1 u=5 imp:n=1\n"},
      {"1 0 -1 u=", [](Model& m, uint32_t s) { return edit::set_cell_param(m, s, "u", "5"); },
       "1 0 -1 u=5\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n" + c.cell + "\n\n1 so 1\n");
    uint32_t slot = card_of(m, CardKind::Cell, "1");
    ASSERT_TRUE(c.edit(m, slot)) << c.cell;
    EXPECT_EQ(m.cst().get(slot)->text(), c.after) << c.cell;
  }
}

// A number written where the card holds a word (`abc` read as the density) is lexed as a number,
// as a fresh parse of the deck reads it.
TEST(FieldText, ANumberWrittenOverAWordReadsAsANumber) {
  Model m = Model::parse("t\n1 3 abc -1\n\n1 so 1\n");
  uint32_t slot = card_of(m, CardKind::Cell, "1");
  ASSERT_TRUE((edit::CellMut{&m, slot}.set_density(2)));
  Model again = Model::parse(m.cst().to_source());
  Tokens live = m.cst().get(slot)->tokens();
  Tokens fresh = again.cst().get(card_of(again, CardKind::Cell, "1"))->tokens();
  EXPECT_TRUE(std::ranges::equal(live, fresh));
  EXPECT_TRUE((view::Cell{&m, slot}.well_formed()));
}

}  // namespace
}  // namespace quarvel
