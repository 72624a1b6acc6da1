#include <gtest/gtest.h>

#include <string>

#include "core/model/view.hpp"
#include "edit/text.hpp"

namespace quarvel {
namespace {

TEST(EditText, RemovalRange) {
  // The part is the first occurrence of `part` in `text`; `left` is what stays.
  struct {
    std::string text, part, left;
  } cases[] = {
      // Only blanks before it: it goes with the blanks after it, the line break stays.
      {"u=1  imp:n=1\n", "u=1", "imp:n=1\n"},
      // Something before it on its line: the blanks before it go, those after stay.
      {"1 0 -1 u=1 imp:n=1\n", "u=1", "1 0 -1 imp:n=1\n"},
      {"1 0 -1 u=1  $ c\n", "u=1", "1 0 -1  $ c\n"},
      // First thing on a later line, something after it there.
      {"1 0 -1\n   u=1 imp:n=1\n", "u=1", "1 0 -1\n   imp:n=1\n"},
      // Alone on a line with more lines after it: the whole line.
      {"1 0 -1\n   u=1\n   imp:n=1\n", "u=1", "1 0 -1\n   imp:n=1\n"},
      {"1 0 -1\r\n   u=1\r\n   imp:n=1\r\n", "u=1", "1 0 -1\r\n   imp:n=1\r\n"},
      // Alone on the card's last line: that line goes, and so does a `&` before it.
      {"1 0 -1\n   u=1\n", "u=1", "1 0 -1\n"},
      {"1 0 -1 &\n   u=1\n", "u=1", "1 0 -1\n"},
      {"1 0 -1 &\r\n   u=1\r\n", "u=1", "1 0 -1\r\n"},
      {"1 0 -1 &\n   u=1", "u=1", "1 0 -1"},
      // A `&` alone on its line takes the line break above it, so no empty line is left.
      {"1 0 -1\n     &\n   u=1\n", "u=1", "1 0 -1\n"},
      {"1 0 -1\r\n  &\r\n   u=1\r\n", "u=1", "1 0 -1\r\n"},
  };
  for (const auto& c : cases) {
    size_t start = c.text.find(c.part);
    edit::ByteRange r = edit::removal_range(c.text, start, start + c.part.size());
    std::string left = c.text;
    left.erase(r.start, r.end - r.start);
    EXPECT_EQ(left, c.left) << c.text;
  }
  EXPECT_THROW(edit::removal_range("ab", 1, 3), std::logic_error);
}

TEST(EditText, ParamSpan) {
  struct {
    std::string cell, key, span;
  } cases[] = {
      {"1 0 -1 u=3 imp:n=1", "u", "u=3"},
      {"1 0 -1 * &\n  trcl (1 0 0) u=3", "trcl", "* &\n  trcl (1 0 0)"},
      {"1 0 -1 imp:n,p 1 u=3", "imp:n,p", "imp:n,p 1"},
      // Without a value: the designator and the `=` belong to it.
      {"1 0 -1 imp:n u=3", "imp:n", "imp:n"},
      {"1 0 -1 vol= u=3", "vol", "vol="},
      {"1 0 -1 u", "u", "u"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse("t\n" + c.cell + "\n");
    uint32_t slot = m.index(IdKind::Cell).at(1);
    std::optional<CellParam> p = view::Cell{&m, slot}.param(c.key);
    ASSERT_TRUE(p) << c.cell;
    edit::ByteRange r = edit::param_span(m.cst().get(slot)->tokens(), *p);
    EXPECT_EQ(m.cst().get(slot)->text().substr(r.start, r.end - r.start), c.span) << c.cell;
  }
}

TEST(EditText, EmptyGeometryAnchor) {
  Card card("1 0 u=1 $ c\n", CardKind::Cell);
  EXPECT_EQ(edit::empty_geometry_anchor(card, 2, "-5"), std::pair(size_t{4}, std::string("-5 ")));
  EXPECT_EQ(edit::empty_geometry_anchor(card, 9, "-5"), std::pair(size_t{7}, std::string(" -5")));
  Card bare("\r\n", CardKind::Cell);
  EXPECT_EQ(edit::empty_geometry_anchor(bare, 0, "1"), std::pair(size_t{0}, std::string(" 1")));
}

}  // namespace
}  // namespace quarvel
