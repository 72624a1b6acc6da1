/*
 * Tests the edits that change a cell's parameters, a data card's keywords, a surface's
 * coefficients and a card's inline comment. Each test parses a small deck, applies one edit and
 * compares the edited card's text with the expected text. Refusals are matched through
 * test::invalid, which compares an EditError by its text alone. Most refusal cases also check that
 * the card or the whole source is unchanged. Keyword tests build decks of data cards only, and
 * pass the card's body start and the list of allowed keywords themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/readers/data.hpp"
#include "doc_order.hpp"
#include "edit/params.hpp"
#include "edit/refused.hpp"

namespace quarvel {
namespace {

// A deck with one cell (the given text) and, below it, the given data cards.
struct Deck {
  Model model;
  uint32_t cell;

  // The deck is the title `t`, the cell, a blank line, surface `1 so 1`, a blank line, then
  // `data`. Order index 0 is the title, so index 1 is the cell's slot.
  explicit Deck(const std::string& cell_text, const std::string& data = "nps 1\n")
      : model(Model::parse("t\n" + cell_text + "\n\n1 so 1\n\n" + data)),
        cell(test::order(model.cst())[1]) {}
  std::string text() const { return std::string(model.cst().get(cell)->text()); }
};

// The key matches whatever case is written (`U` finds `u=1`), and the value is trimmed (` 3 `
// writes `3`). A parameter that is not there yet is appended after the last one, ahead of a
// trailing `$` comment.
TEST(ParamEdits, SetCellParam) {
  struct {
    std::string cell, key, value, after;
  } cases[] = {
      {"7 0 -1 u=1 imp:n=1", "U", " 3 ", "7 0 -1 u=3 imp:n=1\n"},
      {"7 0 -1 imp:n=1 $ c", " u", "3", "7 0 -1 imp:n=1 u=3 $ c\n"},
      {"7 0 -1 imp:n,p=1", "imp:n,p", "2", "7 0 -1 imp:n,p=2\n"},
      // A key naming one particle does not select a list of several: it is added.
      {"7 0 -1 imp:n,p=1", "imp:e", "2", "7 0 -1 imp:n,p=1 imp:e=2\n"},
      // Written without a value.
      {"7 0 -1 imp:n u=1", "imp:n", "4", "7 0 -1 imp:n=4 u=1\n"},
      {"7 0 -1 vol= u=1", "vol", "4", "7 0 -1 vol=4 u=1\n"},
  };
  for (const auto& c : cases) {
    Deck d(c.cell);
    ASSERT_TRUE(edit::set_cell_param(d.model, d.cell, c.key, c.value)) << c.cell;
    EXPECT_EQ(d.text(), c.after) << c.cell;
  }
  // A value that would start a card of its own is refused, and the card stays as it was.
  Deck d("7 0 -1 u=1 imp:n=1");
  // The value holds a line break followed by text within the first five columns, so the edit is
  // refused as a whole.
  EXPECT_EQ(edit::set_cell_param(d.model, d.cell, "u", "2\n8 0 1"),
            std::unexpected(test::invalid(
                "the edit would start a line within the first five columns without a `&` before "
                "it, so that line would read back as a card of its own")));
  EXPECT_EQ(d.text(), "7 0 -1 u=1 imp:n=1\n");
}

// An empty message marks an add that must succeed; its resulting text is not checked.
TEST(ParamEdits, AddCellParamRefusals) {
  struct {
    // The refusals cover a parameter already present in any case or form (with a particle list, or
    // as a `*` keyword with a blank), and a data card of the same name in any case. When the
    // cell's own number does not read, as with `x`, the message says "the cell" in its place.
    std::string cell, data, param, message;
  } cases[] = {
      {"7 0 -1 imp:n=1", "nps 1\n", "imp:p=1", ""},
      {"7 0 -1 IMP:N=1", "nps 1\n", "imp:n,p=1",
       "cell 7 already has `IMP:N`: change it with set_param"},
      {"7 0 -1 imp=1", "nps 1\n", "imp:p=1", "cell 7 already has `imp`: change it with set_param"},
      {"7 0 -1 u=1", "nps 1\n", "*U 2", "cell 7 already has `u`: change it with set_param"},
      {"7 0 -1", "U 1\n", "u=3",
       "the `U` data card gives `u` for every cell, and MCNP rejects it on cell 7 too"},
      {"x 0 -1", "u 1\n", "u=3",
       "the `u` data card gives `u` for every cell, and MCNP rejects it on the cell too"},
      {"7 0 -1", "nps 1\n", " *=3 ", "`*=3` is not a cell parameter"},
      {"7 0 -1", "nps 1\n", "", "`` is not a cell parameter"},
      // Text that would split the card or carry it into the next one.
      {"7 0 -1", "nps 1\n", "u=1 &",
       "the edit would end the card with `&`, so the card after it would read back as part of it"},
      {"7 0 -1", "nps 1\n", "u=1\n8 0 1",
       "the edit would start a line within the first five columns without a `&` before it, so that "
       "line would read back as a card of its own"},
  };
  for (const auto& c : cases) {
    Deck d(c.cell, c.data);
    std::string before = d.text();
    std::expected<void, EditError> r = edit::add_cell_param(d.model, d.cell, c.param);
    // Only success is required here, so the loop moves on without comparing text.
    if (c.message.empty()) {
      EXPECT_TRUE(r) << c.param;
      continue;
    }
    EXPECT_EQ(r, std::unexpected(test::invalid(c.message))) << c.param;
    EXPECT_EQ(d.text(), before);
  }
}

// remove_cell_param returns whether it found the key. A key with a leading blank finds nothing,
// but case still does not matter (`IMP:N`). Removing the only item on the last continuation line
// also drops the `&` before it, even one placed ahead of a `$` comment.
TEST(ParamEdits, RemoveCellParam) {
  struct {
    std::string cell, key;
    bool removed;
    std::string after;
  } cases[] = {
      {"7 0 -1 u=1 imp:n=1", "u", true, "7 0 -1 imp:n=1\n"},
      {"7 0 -1 u=1\n     imp:n=1\n     vol=2", "IMP:N", true, "7 0 -1 u=1\n     vol=2\n"},
      {"7 0 -1 u=1 &\n     imp:n=1", "imp:n", true, "7 0 -1 u=1\n"},
      // A `&` past a comment is never left ending the card either.
      {"7 0 -1 u=1 & $ c\n     imp:n=1", "imp:n", true, "7 0 -1 u=1 $ c\n"},
      // The comment line left at the end goes on as a card of its own.
      {"7 0 -1 u=1 &\nc note\n     imp:n=1", "imp:n", true, "7 0 -1 u=1\n"},
      {"7 0 -1 *trcl=(1 0 0) u=1", "trcl", true, "7 0 -1 u=1\n"},
      {"7 0 -1 imp:n u=1", "imp:n", true, "7 0 -1 u=1\n"},
      {"7 0 -1 u=1", "imp:n", false, "7 0 -1 u=1\n"},
      // The key is compared as given.
      {"7 0 -1 u=1", " u", false, "7 0 -1 u=1\n"},
  };
  for (const auto& c : cases) {
    Deck d(c.cell);
    EXPECT_EQ(edit::remove_cell_param(d.model, d.cell, c.key), c.removed) << c.cell;
    EXPECT_EQ(d.text(), c.after) << c.cell;
  }
}

// The new text replaces the keyword's whole written span: its `*`, its value and any parenthesised
// group. A keyword not yet on the cell is appended at the end.
TEST(ParamEdits, SetCellKeyword) {
  Deck d("7 0 -1 *FILL=2 (1 0 0) u=1");
  ASSERT_TRUE(edit::set_cell_keyword(d.model, d.cell, "fill", "fill=3"));
  EXPECT_EQ(d.text(), "7 0 -1 fill=3 u=1\n");
  ASSERT_TRUE(edit::set_cell_keyword(d.model, d.cell, "trcl", "*trcl=(0 0 1)"));
  EXPECT_EQ(d.text(), "7 0 -1 fill=3 u=1 *trcl=(0 0 1)\n");

  // A `trcl` data card anywhere in the deck refuses the keyword on every cell, whatever case the
  // key is written in.
  Deck given("7 0 -1", "trcl 0\n");
  EXPECT_EQ(edit::set_cell_keyword(given.model, given.cell, "TRCL", "trcl=1"),
            std::unexpected(test::invalid(
                "the `trcl` data card gives `TRCL` for every cell, and MCNP rejects it on a cell "
                "card too")));
  // Slot 999 holds no card, so the handle reports not_found before anything else is checked.
  EXPECT_EQ(edit::set_cell_keyword(given.model, 999, "fill", "fill=1"),
            std::unexpected(EditError::not_found()));
}

// Only keywords in `list` may be set or dropped. The key is trimmed and matched in any case (` par
// `, `POS`).
TEST(ParamEdits, Keywords) {
  static constexpr std::string_view list[] = {"erg", "pos", "par"};
  struct {
    // A keyword written without `=` (`erg pos=...`) gets its value after a blank, and no `=` is
    // added.
    std::string card, keyword, value, after;
  } set[] = {
      {"sdef erg=1 pos=0 0 0", "POS", "1 1 1", "sdef erg=1 pos=1 1 1\n"},
      {"sdef erg= pos=0 0 0", "erg", "2", "sdef erg=2 pos=0 0 0\n"},
      {"sdef erg pos=0 0 0", "erg", "2", "sdef erg 2 pos=0 0 0\n"},
      {"sdef erg=1 $ c", " par ", "n", "sdef erg=1 par=n $ c\n"},
  };
  for (const auto& c : set) {
    Model m = Model::from_data_cards(c.card + "\n");
    uint32_t slot = test::order(m.cst()).back();
    // The body start tells the edit where the keywords begin, past the card's name.
    size_t start = data::head(*m.cst().get(slot))->body_start;
    ASSERT_TRUE(edit::upsert_keyword(m, slot, start, list, c.keyword, c.value)) << c.card;
    EXPECT_EQ(m.cst().get(slot)->text(), c.after) << c.card;
  }
  struct {
    std::string card, keyword;
    bool dropped;
    std::string after;
  } drop[] = {
      {"sdef erg=1 pos=0 0 0", "pos", true, "sdef erg=1\n"},
      {"sdef erg= pos=0 0 0", "erg", true, "sdef pos=0 0 0\n"},
      {"sdef erg=1", "par", false, "sdef erg=1\n"},
      {"sdef erg=1 & $ c\n     par=n", "par", true, "sdef erg=1 $ c\n"},
  };
  // drop_keyword returns false for a keyword that is absent. A keyword alone on a continuation
  // line goes with that line and the `&` before it, while a `$` comment stays.
  for (const auto& c : drop) {
    Model m = Model::from_data_cards(c.card + "\n");
    uint32_t slot = test::order(m.cst()).back();
    size_t start = data::head(*m.cst().get(slot))->body_start;
    EXPECT_EQ(edit::drop_keyword(m, slot, start, list, c.keyword), c.dropped) << c.card;
    EXPECT_EQ(m.cst().get(slot)->text(), c.after) << c.card;
  }
  // Starting at byte 1 inside `sdef` leaves the keywords unreadable. Upsert still refuses `wgt` by
  // the list first, while drop reports the reading error; only the opening words of that error are
  // fixed.
  Model m = Model::from_data_cards("sdef 1 erg=1 erg=2");
  uint32_t slot = test::order(m.cst()).back();
  EXPECT_EQ(
      edit::upsert_keyword(m, slot, 1, list, "wgt", "1"),
      std::unexpected(test::invalid("`wgt` is not one of the keywords given (erg, pos, par)")));
  std::expected<bool, EditError> unread = edit::drop_keyword(m, slot, 1, list, "erg");
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().text().starts_with("the card's keywords cannot be read: "));
}

// When the count of values matches the count written, each number is replaced in place. Any other
// count writes one run after the mnemonic, before a trailing comment.
TEST(ParamEdits, SurfaceCoefficients) {
  struct {
    std::string card;
    std::vector<double> values;
    std::string after;
  } cases[] = {
      // The same count keeps the spacing, comments and continuations.
      {"1 s  1 &\n  2 3  4", {0.5, 1e-5, 2, 1e15}, "1 s  0.5 &\n  1e-5 2  1e15\n"},
      {"1 5 so 1 $ r", {2}, "1 5 so 2 $ r\n"},
      // Another count rewrites the coefficients as one run.
      {"1 zz 1 2 &\n  3 $ r", {4, 5}, "1 zz 4 5 $ r\n"},
      // No values: coefficients alone on their line take it, so no blank line is left.
      {"1 zz\n      1 2", {}, "1 zz\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n1 0 -1\n\n" + c.card + "\n\nnps 1\n");
    uint32_t slot = m.index(IdKind::Surface).at(1);
    ASSERT_TRUE(edit::set_surface_coeffs(m, slot, c.values)) << c.card;
    EXPECT_EQ(m.cst().get(slot)->text(), c.after) << c.card;
  }
  // `px` takes one coefficient, so two are refused. `2 zz` has no coefficients written, and
  // setting none reports no_field. Order index 1 is the cell, which is not a surface, so that edit
  // reports not_found.
  Model m = Model::parse("t\n1 0 -1\n\n1 px 1\n2 zz\n\nnps 1\n");
  std::vector<double> two{1, 2};
  EXPECT_EQ(edit::set_surface_coeffs(m, m.index(IdKind::Surface).at(1), two),
            std::unexpected(test::invalid("PX takes 1 coefficient, not 2")));
  EXPECT_EQ(edit::set_surface_coeffs(m, m.index(IdKind::Surface).at(2), {}),
            std::unexpected(EditError::no_field()));
  EXPECT_EQ(edit::set_surface_coeffs(m, test::order(m.cst())[1], two),
            std::unexpected(EditError::not_found()));
}

// The text is trimmed and written after ` $ `. Text that already begins with `$` gets no second
// `$`, and empty text leaves a bare `$ `.
TEST(ParamEdits, InlineComment) {
  struct {
    std::string text, after;
  } cases[] = {
      {" note ", "7 0 -1 $ c $ note\n"},
      {"$note", "7 0 -1 $ c $note\n"},
      {"", "7 0 -1 $ c $ \n"},
  };
  for (const auto& c : cases) {
    Deck d("7 0 -1 $ c");
    ASSERT_TRUE(edit::append_inline_comment(d.model, d.cell, c.text));
    EXPECT_EQ(d.text(), c.after);
  }
  // Each kind of line break, `\n`, `\r\n` or a lone `\r`, is refused, and the card keeps its text.
  for (std::string_view broken : {"a\nb", "a\r\nb", "a\rb"}) {
    Deck d("7 0 -1");
    EXPECT_EQ(edit::append_inline_comment(d.model, d.cell, broken),
              std::unexpected(test::invalid("a comment cannot hold a line break")));
    EXPECT_EQ(d.text(), "7 0 -1\n");
  }
  // A blank line holding a comment would open a card of its own.
  Deck d("7 0 -1");
  std::string before = d.model.cst().to_source();
  // Every blank card and the title card are tried; all of them must report not_found and leave the
  // whole source unchanged.
  for (size_t i = 0; i < d.model.cst().size(); ++i)
    if (test::kinds(d.model.cst())[i] == CardKind::Blank ||
        test::kinds(d.model.cst())[i] == CardKind::Title) {
      EXPECT_EQ(edit::append_inline_comment(d.model, test::order(d.model.cst())[i], "x"),
                std::unexpected(EditError::not_found()));
    }
  EXPECT_EQ(d.model.cst().to_source(), before);
}

}  // namespace
}  // namespace quarvel
