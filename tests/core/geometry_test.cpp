/*
 * Tests the reading of a cell's geometry: walking its tokens into terms, finding one term by its
 * position, listing problems, and building an expression tree. Each card comes from geometry_card,
 * and whole gives the half-open token range from token 2 to the card's end. Problems are compared
 * as a message plus the card text they cover, using covered from read_error_print.hpp. A built
 * tree counts only when the builder's union_ reads the whole range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/readers/cell.hpp"
#include "core/readers/expr.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

// A cell card `1 0 <geometry>`: the geometry starts at token 2.
Card geometry_card(const std::string& geometry) {
  return Card("1 0 " + geometry, CardKind::Cell);
}

// Half-open: for `1 0 -1` this gives {2, 3}, the one geometry token.
TokenRange whole(const Card& card) {
  return {2, card.tokens().size()};
}

TEST(WalkGeometry, TermsInFileOrder) {
  Card card = geometry_card("-1 2 #3 (4:5.2) # 6 #(7) #x");
  std::vector<std::string> texts, kinds;
  for (const GeometryTerm& t : cell::walk_geometry(card, whole(card))) {
    texts.push_back(t.text);
    kinds.emplace_back(term_kind_word(t.kind));
  }
  // `# 6` becomes one term `#6`. `#(7)` gives a bare `#` before its `(`. The `x` after the last
  // `#` gives no term of its own.
  EXPECT_EQ(texts, (std::vector<std::string>{"-1", "2", "#3", "(", "4", ":", "5.2", ")", "#6", "#",
                                             "(", "7", ")", "#"}));
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"surface", "surface", "complement", "lparen", "surface",
                                      "union", "surface", "rparen", "complement", "complement",
                                      "lparen", "surface", "rparen", "complement"}));
}

TEST(WalkGeometry, TermFields) {
  Card card = geometry_card("-1.2 #3 # $ note\n     0 1.0 ( #");
  auto terms = cell::walk_geometry_spans(card, whole(card));
  ASSERT_EQ(terms.size(), 6u);
  EXPECT_EQ(terms[0].first.surface, (SurfaceRef{1, 2, true}));
  EXPECT_EQ(terms[0].second, (TokenRange{2, 3}));
  // `#` and `3` are separate tokens, 3 and 4. The term's token is the number's, and its span
  // covers both.
  EXPECT_EQ(terms[1].first.cell, 3);
  EXPECT_EQ(terms[1].first.token, 4u);
  EXPECT_EQ(terms[1].second, (TokenRange{3, 5}));
  // A comment between `#` and its number is stepped over and left out of the text.
  EXPECT_EQ(terms[2].first.text, "#0");
  // The comment tokens are stepped over, so the span {5, 8} runs from the `#` to the `0` on the
  // next line. No cell is read, as complement_cell also refuses `0`.
  EXPECT_EQ(terms[2].first.cell, std::nullopt);
  EXPECT_EQ(terms[2].second, (TokenRange{5, 8}));
  EXPECT_EQ(terms[3].first.surface, std::nullopt);  // facet 0
  EXPECT_EQ(terms[5].first.text, "#");
  // A trailing `#` with nothing after it spans only itself.
  EXPECT_EQ(terms[5].second, (TokenRange{10, 11}));
}

TEST(WalkGeometry, NumberAfterHashIsFoundPastTheRange) {
  Card card = geometry_card("1 # 5");
  // The range {2, 4} ends before the `5`, which is still taken as the `#`'s number, so the span
  // {3, 5} reaches past the range.
  auto terms = cell::walk_geometry_spans(card, {2, 4});
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(terms[1].first.text, "#5");
  EXPECT_EQ(terms[1].second, (TokenRange{3, 5}));
}

// The term at each position is the one the full walk lists there, on a geometry long enough to
// be read in stretches, with `#` taking a number across comments and line breaks; the range
// starts at several tokens in turn, so that a stretch ends at each token of a piece. None past
// the last term.
TEST(WalkGeometry, TermAtMatchesTheFullWalk) {
  const std::vector<std::string> pieces = {"-1", "#2",        "# $ c\n     3", "(4:5)",
                                           "#",  "&\n     6", "#(7)"};
  std::string geometry;
  // Stepping by (i * 3 + i / 7) varies the order in which pieces follow one another, so each piece
  // borders several others.
  for (size_t i = 0; i < 1700; ++i)
    geometry += pieces[(i * 3 + i / 7) % pieces.size()] + " ";
  Card card = geometry_card(geometry + "# 8");
  ASSERT_GT(card.tokens().size(), 4200u);
  for (size_t start = 2; start < 10; ++start) {
    // Ending one token early leaves the final `8` outside the range, so the last `#` must reach
    // past the range for its number.
    for (size_t end : {card.tokens().size(), card.tokens().size() - 1}) {
      TokenRange range{start, end};
      auto terms = cell::walk_geometry_spans(card, range);
      for (size_t i = 0; i <= terms.size(); ++i) {
        std::optional<cell::TermAt> at = cell::geometry_term_at(card, range, i);
        if (i == terms.size()) {
          EXPECT_FALSE(at);
          continue;
        }
        ASSERT_TRUE(at) << start << " " << i;
        ASSERT_EQ(at->span, terms[i].second) << start << " " << i;
        ASSERT_EQ(at->token, terms[i].first.token) << start << " " << i;
      }
    }
  }
}

TEST(ComplementCell, PlainPositiveDigits) {
  EXPECT_EQ(cell::complement_cell("5"), 5);
  EXPECT_EQ(cell::complement_cell("0007"), 7);
  // The last string is one past the largest signed 64-bit value, so it cannot be read as a number.
  for (std::string bad : {"0", "-5", "+5", "5.1", "", "9223372036854775808"})
    EXPECT_EQ(cell::complement_cell(bad), std::nullopt) << bad;
}

// Compared with the defaulted ==. PrintTo lets gtest show a mismatch as its message and covered
// text.
struct Problem {
  std::string message;
  std::string covers;  // the card text of the problem's range
  friend bool operator==(const Problem&, const Problem&) = default;
};

void PrintTo(const Problem& p, std::ostream* os) {
  *os << '"' << p.message << "\" over `" << p.covers << '`';
}

std::vector<Problem> problems(const std::string& geometry) {
  Card card = geometry_card(geometry);
  std::vector<Problem> out;
  // The range comes from the card's own layout, not from whole, so this also exercises layout's
  // choice of where the geometry lies.
  for (const ReadError& p : cell::geometry_problems(card, cell::layout(card).geometry))
    out.push_back({p.text(), covered(card, p)});
  return out;
}

// Several problems are listed in card order, as the last case shows. `(1 (2` reports one count
// covering from the first `(` to the end. `1.0` and `-0` are refused, but `1.3` is accepted. A
// lone `0` passes only when it is the whole geometry.
TEST(GeometryProblems, Messages) {
  using P = std::vector<Problem>;
  struct {
    std::string geometry;
    P problems;
  } cases[] = {
      {"-1 2 (3:-4.5) #6 #(7 8)", {}},
      {"1 2:", {{"`:` with nothing after it", ":"}}},
      {":1", {{"`:` with nothing before it", ":"}}},
      {"1::2", {{"`:` with nothing before it", ":"}}},
      {"(1:) 2", {{"`:` with nothing after it", ":"}}},
      {"(:1)", {{"`:` with nothing before it", ":"}}},
      {"()", {{"empty `()` in geometry", "()"}}},
      {"1 ( $ c\n     )", {{"empty `()` in geometry", "( $ c\n     )"}}},
      {"1 )", {{"unmatched `)` in geometry", ")"}}},
      {"(1 (2", {{"2 unclosed `(` in geometry", "(1 (2"}}},
      {"#0 #-5 #5.1",
       {{"`#0` is not a cell complement", "#0"},
        {"`#-5` is not a cell complement", "#-5"},
        {"`#5.1` is not a cell complement", "#5.1"}}},
      {"1 #", {{"`#` must be followed by a cell number or `(`", "#"}}},
      {"1 # u=1", {{"`#` must be followed by a cell number or `(`", "#"}}},
      {"1 # :2", {{"`#` must be followed by a cell number or `(`", "#"}}},
      {"1 =2", {{"unexpected `=` in geometry", "="}}},
      {"1 <2", {{"unexpected `<` in geometry", "<"}}},
      {"1.0 -0",
       {{"`1.0` is not a surface reference", "1.0"}, {"`-0` is not a surface reference", "-0"}}},
      // A geometry that is only a 0 is void: the pseudo-cells of an unstructured mesh.
      {"0", {}},
      {"00", {}},
      {"0 1", {{"`0` is not a surface reference", "0"}}},
      {"1.3", {}},
      {"19 -5. #32", {}},
      {"", {}},
      {") 1:", {{"unmatched `)` in geometry", ")"}, {"`:` with nothing after it", ":"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(problems(c.geometry), c.problems) << c.geometry;
}

TEST(GeometryProblems, NestingLimit) {
  // Exactly kMaxNesting levels raise no problem.
  std::string deep(expr::kMaxNesting, '(');
  deep += "1" + std::string(expr::kMaxNesting, ')');
  EXPECT_EQ(problems(deep), std::vector<Problem>{});

  // One level more stops the check at once: no unclosed count, no later problem.
  std::string deeper = "1: " + std::string(expr::kMaxNesting + 1, '(') + "1 ) ) =";
  EXPECT_EQ(problems(deeper), (std::vector<Problem>{{"geometry nested more than 256 deep", "("}}));
}

TEST(GeometryProblems, HugeNestingIsCheckedWithoutDeepRecursion) {
  std::string deep(1'000'000, '(');
  Card card = geometry_card(deep);
  std::vector<ReadError> got = cell::geometry_problems(card, whole(card));
  ASSERT_EQ(got.size(), 1u);
  // The one problem sits on the first `(` past the limit, token 2 + kMaxNesting, so the rest of
  // the million are never descended into.
  EXPECT_EQ(got[0].start, card.tokens()[2 + expr::kMaxNesting].start);
}

// The builder's tree over a whole geometry, or none when it does not read to the end.
std::optional<Expr> build(const std::string& geometry) {
  Card card = geometry_card(geometry);
  expr::Builder b(card, whole(card));
  std::optional<Expr> e = b.union_();
  // Without the at_end check, `1 2) 3` would count as readable and give `1 2`, as
  // StopsAtTheFirstTokenItCannotUse shows.
  if (!e || !b.at_end()) return std::nullopt;
  return e;
}

TEST(ExprBuilder, PrecedenceAndDisplay) {
  struct {
    std::string geometry;
    std::string shown;
    std::string kind;
  } cases[] = {
      {"1 -2 : 3", "1 -2:3", "or"},
      {"(1:2) 3", "(1:2) 3", "and"},
      {"((1))", "1", "surface"},
      {"#(1 2)", "#(1 2)", "not"},
      {"#(1:2)", "#(1:2)", "not"},
      {"#5", "#5", "complement"},
      {"-1.2", "-1.2", "surface"},
      {"1 -2 (3:4.2) #5 #(6 7)", "1 -2 (3:4.2) #5 #(6 7)", "and"},
      {"1:(2:3)", "1:2:3", "or"},
      {"1 (2 3)", "1 2 3", "and"},
      {"(1 2):3", "1 2:3", "or"},
      {"#0 #-5 #+6", "#0 #-5 #6", "and"},
      {"+7 $ c\n     & 8", "7 8", "and"},
  };
  for (const auto& c : cases) {
    std::optional<Expr> e = build(c.geometry);
    ASSERT_TRUE(e) << c.geometry;
    EXPECT_EQ(e->text(), c.shown) << c.geometry;
    EXPECT_EQ(e->kind_word(), c.kind) << c.geometry;
  }
}

TEST(ExprBuilder, Unreadable) {
  for (std::string g :
       {"", "1 2:", ":1", "()", "(1", "1 )", "# 1.0", "#", "#:", "1.0", "#(1", "#1.5", "1 =2"}) {
    EXPECT_EQ(build(g), std::nullopt) << g;
  }
}

TEST(ExprBuilder, StopsAtTheFirstTokenItCannotUse) {
  Card card = geometry_card("1 2) 3");
  expr::Builder b(card, whole(card));
  std::optional<Expr> e = b.union_();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), "1 2");
  EXPECT_FALSE(b.at_end());
}

TEST(ExprBuilder, NestingIsBounded) {
  auto nested = [](size_t depth) {
    return std::string(depth, '(') + "1" + std::string(depth, ')');
  };
  EXPECT_TRUE(build(nested(expr::kMaxNesting)));
  EXPECT_FALSE(build(nested(expr::kMaxNesting + 1)));
  // Depths far past the limit return no tree rather than recursing. The `#` form reaches the same
  // bound through its parenthesized operand.
  EXPECT_FALSE(build(nested(200'000)));
  EXPECT_FALSE(build("#" + nested(200'000)));
}

TEST(Expr, Structure) {
  std::optional<Expr> e = build("1 -2.3 (4:5)");
  ASSERT_TRUE(e);
  // Intersection keeps its operands in file order. The third operand is the parenthesized union,
  // kept as a nested Or with two operands.
  const auto& ops = std::get<Expr::And>(e->node).operands;
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(std::get<Expr::Surface>(ops[1].node).ref, (SurfaceRef{2, 3, true}));
  EXPECT_EQ(std::get<Expr::Or>(ops[2].node).operands.size(), 2u);

  std::optional<Expr> n = build("#(1 #2)");
  ASSERT_TRUE(n);
  const Expr& inner = std::get<Expr::Not>(n->node).operand();
  // The Not's operand is the And inside the parentheses, and its second operand is a Complement of
  // cell 2.
  EXPECT_EQ(std::get<Expr::Complement>(std::get<Expr::And>(inner.node).operands[1].node).cell, 2);
}

// Equality ignores parentheses that change nothing, but it sees operand order, sign, facet, and
// whether a complement is a number or `#(...)`. Empty groups compare equal only within the same
// kind, and an empty Or displays as an empty string.
TEST(Expr, EqualityIsStructural) {
  auto same = [](const std::string& a, const std::string& b) { return *build(a) == *build(b); };
  EXPECT_TRUE(same("1 -2:3", "(1 -2) : 3"));
  EXPECT_TRUE(same("#(1 2)", "#((1 2))"));
  EXPECT_FALSE(same("1 2", "2 1"));
  EXPECT_FALSE(same("1", "-1"));
  EXPECT_FALSE(same("1", "1.1"));
  EXPECT_FALSE(same("1 2", "1:2"));
  EXPECT_FALSE(same("#1", "1"));
  EXPECT_FALSE(same("#(1)", "#1"));
  EXPECT_FALSE(same("1 2 3", "1 2"));
  EXPECT_TRUE(Expr(Expr::And{}) == Expr(Expr::And{}));
  EXPECT_FALSE(Expr(Expr::And{}) == Expr(Expr::Or{}));
  EXPECT_EQ(Expr(Expr::Or{}).text(), "");
}

TEST(Expr, CopiesAreDeep) {
  std::optional<Expr> original = build("#(1 2)");
  ASSERT_TRUE(original);
  Expr copy = *original;
  // Reassigning the original leaves the copy intact, so the copy holds its own tree. Assigning
  // over an existing Not then replaces that tree entirely.
  original = build("3");
  EXPECT_EQ(copy.text(), "#(1 2)");
  Expr assigned = Expr(Expr::Not(Expr(Expr::Complement{9})));
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  EXPECT_EQ(assigned.text(), "#(1 2)");
}

}  // namespace
}  // namespace quarvel
