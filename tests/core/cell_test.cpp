/*
 * Tests how the cell reader splits a cell card's tokens into its pieces: the id, the LIKE target,
 * the material and density, and the geometry and parameter ranges. It then checks that cell::id
 * and cell::param_range alone agree with cell::layout on broken cards too. It also checks how
 * cell::ParamWalk, param_spans and params read a parameter list, which words count as array
 * shortcuts, which universe and transform tokens param_refs reports, and how SurfaceRef parses and
 * shows a surface number. Cards are built from text with CardKind::Cell, and token indices count
 * both words and punctuation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/readers/cell.hpp"

namespace quarvel {
namespace {

// Maps an absent token to nullopt and a present one to its text, so a density token can be
// compared with the expected text by value.
std::optional<std::string> text_at(const Card& card, std::optional<size_t> token) {
  if (!token) return std::nullopt;
  return std::string(card.token_text(*token));
}

// Expected layout of one cell card; geometry and params hold the text cell::slice_tokens gives for
// each range, empty when the range is empty.
struct LayoutCase {
  std::string text;
  std::optional<int64_t> id;
  std::optional<int64_t> like;
  std::optional<int64_t> material;
  std::optional<std::string> density_token;
  std::optional<double> density;
  std::string geometry;
  std::string params;
  bool well_formed;
};

TEST(CellLayout, Pieces) {
  using std::nullopt;
  // In "1 -4 5 -1" the second word is the material even when negative and the third is the
  // density; "1 5 -1" takes -1 as the density, so it has no geometry and is not well formed; "1 5
  // x -1" keeps x as the density token with no density value; a zero or negative id gives no id; a
  // LIKE card without BUT has no parameters.
  const LayoutCase cases[] = {
      {"1 0 -1 imp:n=1", 1, nullopt, 0, nullopt, nullopt, "-1", "imp:n=1", true},
      {"1 1 -2.7 -1 2 imp:n=1", 1, nullopt, 1, "-2.7", -2.7, "-1 2", "imp:n=1", true},
      {"1 -4 5 -1", 1, nullopt, -4, "5", 5, "-1", "", true},
      {"2 LIKE 1 BUT imp:n=0", 2, 1, nullopt, nullopt, nullopt, "", "imp:n=0", true},
      {"2 like 1 imp:n=0", 2, 1, nullopt, nullopt, nullopt, "", "", false},
      {"2 like 1 but", 2, 1, nullopt, nullopt, nullopt, "", "", true},
      {"2 like x but u=1", 2, nullopt, nullopt, nullopt, nullopt, "", "u=1", false},
      {"2 like $ note", 2, nullopt, nullopt, nullopt, nullopt, "", "", false},
      {"0 0 -1", nullopt, nullopt, 0, nullopt, nullopt, "-1", "", false},
      {"-3 0 -1", nullopt, nullopt, 0, nullopt, nullopt, "-1", "", false},
      {"1 0 imp:n=1", 1, nullopt, 0, nullopt, nullopt, "", "imp:n=1", false},
      {"1 5 -1", 1, nullopt, 5, "-1", -1, "", "", false},
      {"1 5", 1, nullopt, 5, nullopt, nullopt, "", "", false},
      {"1 5 x -1", 1, nullopt, 5, "x", nullopt, "-1", "", false},
      {"1 m5 -1", 1, nullopt, nullopt, nullopt, nullopt, "-1", "", false},
      {"1 0 (1:2) #3 *trcl=(1 2)", 1, nullopt, 0, nullopt, nullopt, "(1:2) #3", "*trcl=(1 2)",
       true},
      {"c lead\n1 0 $ note\n     -1 $ more\n   u=2", 1, nullopt, 0, nullopt, nullopt, "-1 $ more",
       "u=2", true},
      {"1", 1, nullopt, nullopt, nullopt, nullopt, "", "", false},
      {"", nullopt, nullopt, nullopt, nullopt, nullopt, "", "", false},
  };
  for (const LayoutCase& c : cases) {
    Card card(c.text, CardKind::Cell);
    CellLayout l = cell::layout(card);
    EXPECT_EQ(l.id, c.id) << c.text;
    EXPECT_EQ(l.like, c.like) << c.text;
    EXPECT_EQ(l.material, c.material) << c.text;
    EXPECT_EQ(text_at(card, l.density_token), c.density_token) << c.text;
    EXPECT_EQ(l.density, c.density) << c.text;
    EXPECT_EQ(cell::slice_tokens(card, l.geometry), c.geometry) << c.text;
    EXPECT_EQ(cell::slice_tokens(card, l.params), c.params) << c.text;
    // Whatever the card, the parameter range runs to the token count, so an empty range still sits
    // at the card's end.
    EXPECT_EQ(l.params.end, card.tokens().size()) << c.text;
    // Only a card with no LIKE token must have its geometry end where the parameters start; a LIKE
    // card's geometry is an empty range at the token count, as TokensOfEachPiece shows.
    if (!l.like_token) {
      EXPECT_EQ(l.geometry.end, l.params.start) << c.text;
    }
    EXPECT_EQ(l.well_formed, c.well_formed) << c.text;
  }
}

// The id and the parameters found alone agree with the full layout, broken cards included.
TEST(CellLayout, IdAndParamsAloneMatchLayout) {
  // First words that are signed, fractional, exponent-written, repeated, starred, punctuation,
  // overflowing or comment-only must give the same answer through the short paths as through
  // layout.
  const char* texts[] = {
      "1 0 -1",
      "c only a comment\n",
      "$ note",
      "   ",
      "x 0 -1",
      "0 0 -1",
      "-0 0 -1",
      "+5 0 -1",
      "1.0 0 -1",
      "1e3 0 -1",
      "5r 0 -1",
      "*5 0 -1",
      "#1 0",
      "(1) 0",
      ":",
      "=3",
      "99999999999999999999 0 -1",
      "9223372036854775807 0 -1",
      "c lead\n  7 like 1 but u=1",
      "  12$x\n 0 -1",
      "1 like",
      "007 0 -1",
      "1 5 -2.7 -1 imp:n=1 u=3",
      "1 5 imp:n=1 u=3",
      "1 5 x -1 u=3",
      "1 5",
      "1 0 -1 *trcl=(0 0 1)",
      "1 5 -2.7 c note\n  -1 2 $ tail\n  fill=4",
  };
  for (const char* text : texts) {
    Card card(text, CardKind::Cell);
    EXPECT_EQ(cell::id(card), cell::layout(card).id) << text;
    EXPECT_EQ(cell::param_range(card), cell::layout(card).params) << text;
  }
}

TEST(CellLayout, TokensOfEachPiece) {
  // In "1 m5 -1" token 1 is m5, which is kept as the material token though it gives no material,
  // and the geometry covers token 2 only.
  Card card("1 m5 -1", CardKind::Cell);
  CellLayout l = cell::layout(card);
  EXPECT_EQ(l.material_token, 1u);
  EXPECT_FALSE(l.density_token);
  EXPECT_EQ(l.geometry, (TokenRange{2, 3}));

  // This card splits into ten tokens (2 like 1 but 5 imp : n = 1), so the LIKE target is token 2
  // and the parameters start at token 4, just after BUT.
  Card like("2 like 1 but 5 imp:n=1", CardKind::Cell);
  l = cell::layout(like);
  EXPECT_EQ(l.like_token, 2u);
  EXPECT_FALSE(l.material_token);
  EXPECT_EQ(l.geometry, (TokenRange{10, 10}));  // empty, at the token count
  EXPECT_EQ(l.params, (TokenRange{4, 10}));

  // A lone id leaves the geometry and parameters as empty ranges at token 1, the token count.
  Card bare("7", CardKind::Cell);
  l = cell::layout(bare);
  EXPECT_EQ(l.geometry, (TokenRange{1, 1}));
  EXPECT_EQ(l.params, (TokenRange{1, 1}));
}

// "name[:particles]=value" for each parameter, "!token" for each stray, in file order.
std::vector<std::string> walk(const std::string& text) {
  Card card(text, CardKind::Cell);
  std::vector<std::string> out;
  // The walk covers every token of the card from 0, so the texts in these cases are bare parameter
  // lists with no id or geometry.
  cell::ParamWalk w(card, {0, card.tokens().size()});
  while (std::optional<cell::ParamWalk::Item> item = w.next()) {
    // A stray is a token the walk places in no parameter; it is reported by its text alone.
    if (const auto* s = std::get_if<cell::ParamWalk::Stray>(&*item)) {
      out.push_back("!" + std::string(card.token_text(s->token)));
      continue;
    }
    const ParamSpan& p = std::get<ParamSpan>(*item);
    std::string one = p.starred ? "*" : "";
    one += card.token_text(p.name);
    if (p.particles) one += ":" + std::string(card.token_text(*p.particles));
    // Particles are added only when the span has a particles token, and the value is joined from
    // its token range, so an empty value leaves the string ending at the equals sign.
    out.push_back(one + "=" + cell::slice_tokens(card, p.value));
  }
  return out;
}

TEST(CellParams, Walk) {
  using V = std::vector<std::string>;
  // A number after the colon is no particle list and starts the value; a word that is no value,
  // such as a in "u=a" or j after "u=1", starts a new parameter; shortcut words like 2ilog and r
  // stay in a fill array but log does not; words inside parentheses stay in the value, and an
  // unclosed parenthesis takes the rest; a lone star is a stray, and a star before a number leaves
  // only the number listed.
  struct {
    std::string text;
    V params;
  } cases[] = {
      {"imp:n=1 u=2", {"imp:n=1", "u=2"}},
      {"imp:n 1", {"imp:n=1"}},
      {"IMP:N,P = 1 VOL 2", {"IMP:N,P=1", "VOL=2"}},
      {"imp:n=", {"imp:n="}},
      {"imp:", {"imp="}},
      {"imp:5=1", {"imp=5=1"}},
      {"u", {"u="}},
      {"u=a", {"u=", "a="}},
      {"*fill=1 (2)", {"*fill=1 (2)"}},
      {"*trcl (1 2 3) u=1", {"*trcl=(1 2 3)", "u=1"}},
      {"fill=0:1 0:0 0:0 1 j 2 u=3", {"fill=0:1 0:0 0:0 1 j 2", "u=3"}},
      {"fill=0:1 0:0 0:0 1 2ilog r log 2", {"fill=0:1 0:0 0:0 1 2ilog r", "log=2"}},
      {"u=1 j", {"u=1", "j="}},
      {"trcl=(1 u 2) u=4", {"trcl=(1 u 2)", "u=4"}},
      {"trcl=1) u 2", {"trcl=1)", "u=2"}},
      {"5 u=1", {"!5", "u=1"}},
      {"u=1 ( 2", {"u=1 ( 2"}},
      {"u=1 *", {"u=1", "!*"}},
      {"u=1 * $ trailing comment", {"u=1", "!*"}},
      {"* 5 u=1", {"!5", "u=1"}},
      {"imp:n=1 $ c\n     u=2 $ d", {"imp:n=1", "u=2"}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(walk(c.text), c.params) << c.text;
}

TEST(CellParams, SpansAndOwnedParams) {
  // Token 3 is the 5 after -1, which layout keeps in the geometry, so the parameters start at the
  // star (token 4) and no strays are found; the 6 after the comment and line break stays in the
  // imp value.
  Card card("1 0 -1 5 *fill:x=1 (2) imp:n,p=1 $ c\n     6", CardKind::Cell);
  CellLayout l = cell::layout(card);
  ASSERT_EQ(l.params.start, 4u);
  ParamSpans spans = cell::param_spans(card, l.params);
  EXPECT_EQ(spans.strays, std::vector<size_t>{});
  std::vector<CellParam> params = cell::params(card, l.params);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].name, "fill");
  EXPECT_EQ(params[0].particles, "x");
  EXPECT_EQ(params[0].value, "1 (2)");
  EXPECT_TRUE(params[0].starred);
  EXPECT_EQ(params[0].name_token, 5u);
  EXPECT_EQ(params[1].name, "imp");
  EXPECT_EQ(params[1].particles, "n,p");
  EXPECT_EQ(params[1].value, "1 $ c\n     6");  // comments between value tokens stay
  EXPECT_FALSE(params[1].starred);

  // The range end is clamped to the card, and strays are listed apart.
  Card strays("2 like 1 but 5 imp:n=1 6", CardKind::Cell);
  // That card has 11 tokens, so the range 4..100 is read as 4..11; token 4, the 5 after BUT, is a
  // stray, and the trailing 6 joins the imp value as tokens 9 to 11.
  spans = cell::param_spans(strays, {4, 100});
  EXPECT_EQ(spans.strays, std::vector<size_t>{4});
  ASSERT_EQ(spans.spans.size(), 1u);
  EXPECT_EQ(spans.spans[0].value, (TokenRange{9, 11}));
  EXPECT_EQ(cell::params(strays, {4, 100}).size(), 1u);
}

TEST(CellParams, EmptyValueSitsAtTheClampedEnd) {
  // imp, colon, n and equals make four tokens, so the empty value is the range 4..4 though the
  // requested range ran to 50.
  Card card("imp:n=", CardKind::Cell);
  ParamSpans spans = cell::param_spans(card, {0, 50});
  ASSERT_EQ(spans.spans.size(), 1u);
  EXPECT_EQ(spans.spans[0].value, (TokenRange{4, 4}));
}

TEST(CellParams, ArrayShortcutWords) {
  // Only the bare words ilog, i, j, m and r count, in either case; a repeat such as 2r, and log, x
  // and jj, do not.
  Card card("ilog ILOG i J m R 2r log x jj", CardKind::Cell);
  std::vector<bool> got;
  for (size_t i = 0; i < card.tokens().size(); ++i)
    got.push_back(cell::is_array_shortcut(card, i));
  EXPECT_EQ(got,
            (std::vector<bool>{true, true, true, true, true, true, false, false, false, false}));
}

// The texts of the universe and transform tokens of the card's one parameter.
std::pair<std::vector<std::string>, std::vector<std::string>> refs(const std::string& param) {
  // The fixed head "1 0 -1" makes the given text the card's only parameter, so the references of
  // that one parameter can be read alone.
  Card card("1 0 -1 " + param, CardKind::Cell);
  std::vector<CellParam> ps = cell::params(card, cell::layout(card).params);
  // When no parameter is found the expectation fails and ps.at(0) throws, ending the case instead
  // of reading past the vector.
  EXPECT_EQ(ps.size(), 1u) << param;
  ParamRefs r = cell::param_refs(card, ps.at(0));
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (size_t t : r.universes)
    out.first.emplace_back(card.token_text(t));
  for (size_t t : r.transforms)
    out.second.emplace_back(card.token_text(t));
  return out;
}

TEST(CellParams, References) {
  using V = std::vector<std::string>;
  // For fill, the first number names a universe and a lone number in parentheses names a
  // transform; parentheses holding several numbers, a repeat like 2r and the fraction 1.5 give no
  // reference, and a lattice fill lists each universe after its index ranges; for trcl, a single
  // number, bare or in parentheses, is a transform.
  struct {
    std::string param;
    V universes, transforms;
  } cases[] = {
      {"*fill=1 (2)", {"1"}, {"2"}},
      {"fill=1 (1 0 0)", {"1"}, {}},
      {"fill=0:1 0:0 0:0 3 4", {"3", "4"}, {}},
      {"fill=-1:1 0:0 0:0 3 (5) 2r", {"3"}, {"5"}},
      {"FILL=7 ( 8 ) 1.5", {"7"}, {"8"}},
      {"trcl=7", {}, {"7"}},
      {"trcl=(7)", {}, {"7"}},
      {"trcl=(0 0 1)", {}, {}},
      {"u=5", {}, {}},
      {"fill=2r", {}, {}},
  };
  for (const auto& c : cases) {
    auto [u, t] = refs(c.param);
    EXPECT_EQ(u, c.universes) << c.param;
    EXPECT_EQ(t, c.transforms) << c.param;
  }
}

TEST(SurfaceRef, ParseAndDisplay) {
  // Each parsed reference holds, in order, the number, an optional one-digit facet and whether the
  // sense is negative; text() drops a leading plus and a trailing dot.
  struct {
    std::string text;
    std::optional<SurfaceRef> ref;
    std::string shown;
  } cases[] = {
      {"-12.3", SurfaceRef{12, 3, true}, "-12.3"},
      {"+5", SurfaceRef{5, std::nullopt, false}, "5"},
      {"7", SurfaceRef{7, std::nullopt, false}, "7"},
      {"-5.", SurfaceRef{5, std::nullopt, true}, "-5"},
      {"9223372036854775807", SurfaceRef{INT64_MAX, std::nullopt, false}, "9223372036854775807"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SurfaceRef::parse(c.text), c.ref) << c.text;
    // Every listed case parses, so dereferencing ref is valid here.
    EXPECT_EQ(c.ref->text(), c.shown);
  }
  // Zero, values past INT64_MAX, a zero or two-digit facet, doubled signs, an exponent, a lone
  // sign or dot, and a missing number are all refused.
  for (std::string bad : {"5.0", "5.10", "5..", ".", "0", "-0", "--5", "+-5", "1e5", "", "-", ".3",
                          "9223372036854775808", "18446744073709551616", "5.a", "1.2.3", "1.23"})
    EXPECT_EQ(SurfaceRef::parse(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quarvel
