/*
 * Tests the typed views over the cards of a parsed `Model`: `view::Cell` reads cell parameters,
 * fill, transform and geometry; `view::Surface` reads the mnemonic; `view::Material` reads entries
 * and keywords; `view::Transform` reads the affine; `view::DataCard` reads name, particle, values
 * and keywords. A view holds a model pointer and a slot and reads the card's current text on each
 * call, so edits through `Model::Change` show through the same view, and reading a removed or
 * unknown slot throws `std::logic_error`. Readers return `std::expected` values whose `ReadError`
 * spans bytes of the card text; `outcome` turns either side into one line to compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/text/numtext.hpp"
#include "doc_order.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

// A deck whose cell block is `cells` (one cell card, id 1 unless the text says otherwise).
Model cell_deck(const std::string& cell) {
  // Title, the cell block, a blank line, surface 1 as `so 1`, a blank line, then the data card
  // `nps 1`, so every deck also has one surface and one data card.
  return Model::parse("title\n" + cell + "\n\n1 so 1\n\nnps 1\n");
}

// The first card of a kind in document order.
uint32_t first_of(const Model& m, CardKind kind) {
  // `test::kinds` and `test::order` run in parallel by document position; the slot at the first
  // matching position is returned. Throwing when there is none makes a test with the wrong deck
  // fail at once.
  for (size_t pos = 0; pos < m.cst().size(); ++pos)
    if (test::kinds(m.cst())[pos] == kind) return test::order(m.cst())[pos];
  throw std::logic_error("no such card");
}

view::Cell cell_of(const Model& m) {
  return {&m, first_of(m, CardKind::Cell)};
}

// A reader's outcome as one line: the value, or the message and the card text it spans.
template <class T>
std::string outcome(const Model& m, uint32_t slot, const std::expected<T, ReadError>& r,
                    const std::function<std::string(const T&)>& show) {
  if (r) return show(*r);
  // The span is cut from the card's own text; an empty span shows as an empty pair of backquotes.
  std::string_view text = m.cst().get(slot)->text();
  return "error: " + r.error().text() + " @ `" +
         std::string(text.substr(r.error().start, r.error().end - r.error().start)) + "`";
}

template <class T>
std::string optional_number(const std::optional<T>& v) {
  // Floating values print through `numtext::plain`, so -0 keeps its sign and `1.5-1` shows as
  // 0.15; integers print through `int64_t`.
  if (!v) return "none";
  if constexpr (std::is_floating_point_v<T>)
    return numtext::plain(*v);
  else
    return std::to_string(static_cast<int64_t>(*v));
}

TEST(CellView, SingleValueParameters) {
  using Reader = std::function<std::string(const view::Cell&, const Model&)>;
  // Wraps a member-function pointer of `view::Cell`; `T` is deduced from the `std::expected` it
  // returns, an optional number.
  auto number_reader = [](auto method) -> Reader {
    return [method](const view::Cell& c, const Model& m) {
      auto r = (c.*method)();
      using T = typename decltype(r)::value_type;
      return outcome<T>(m, c.slot, r, [](const T& v) { return optional_number(v); });
    };
  };
  Reader rho = number_reader(&view::Cell::density_override);
  Reader mat = number_reader(&view::Cell::material_override);
  Reader lat = number_reader(&view::Cell::lattice);
  Reader u = number_reader(&view::Cell::universe);
  auto imp = [](std::string particle) -> Reader {
    return [particle](const view::Cell& c, const Model& m) {
      return outcome<std::optional<double>>(m, c.slot, c.importance(particle),
                                            optional_number<double>);
    };
  };
  struct {
    std::string cell;
    Reader read;
    std::string expected;
  } cases[] = {
      {"1 0 -1 imp:n=-1", imp("n"), "error: IMP value -1 is negative @ `-1`"},
      {"1 0 -1 imp:n=-1", imp("p"), "none"},
      {"1 0 -1 imp=1", imp("n"), "none"},  // an IMP without particles is never taken
      {"1 0 -1 imp:n,p 1 imp:e 2", imp("E"), "2"},
      {"1 0 -1 imp:n=-0", imp("n"), "-0"},
      {"1 0 -1 IMP:N=1.5-1", imp("n"), "0.15"},
      {"1 0 -1 imp:n=1 2", imp("n"), "error: IMP takes one value, found `1 2` @ `1 2`"},
      {"1 0 -1 imp:n=x", imp("n"), "error: IMP has no value @ ``"},
      {"1 0 -1 lat=3", lat, "error: LAT=3; expected 0, 1 or 2 @ `3`"},
      {"1 0 -1 lat=-1", lat, "error: LAT=-1; expected 0, 1 or 2 @ `-1`"},
      {"1 0 -1 lat=2", lat, "2"},
      {"1 0 -1", lat, "none"},
      {"1 0 -1 mat=-4", mat, "error: MAT=-4 is negative @ `-4`"},
      {"1 0 -1 mat=0", mat, "0"},
      {"1 0 -1 rho=-2.5", rho, "-2.5"},
      {"1 0 -1 RHO 1 2", rho, "error: RHO takes one value, found `1 2` @ `1 2`"},
      {"1 0 -1 *u=7", u, "7"},  // the star is not looked at
      {"1 0 -1 u=1.5", u, "error: U value `1.5` is not an integer @ `1.5`"},
  };
  for (const auto& c : cases) {
    Model m = cell_deck(c.cell);
    EXPECT_EQ(c.read(cell_of(m), m), c.expected) << c.cell;
  }
}

TEST(CellView, FillAndTrclKeepTheStar) {
  // A star on FILL makes its inline transform read its angles in degrees.
  Model m = cell_deck("1 0 -1 *fill=1 (0 0 0 90 0 90 90 90 0 90 180 90)");
  std::expected<std::optional<Fill>, ReadError> fill = cell_of(m).fill();
  ASSERT_TRUE(fill && *fill);
  const auto& single = std::get<Fill::Single>((*fill)->form);
  EXPECT_EQ(single.universe, 1);
  ASSERT_TRUE(single.transform);
  EXPECT_TRUE(std::get<TransformSpec::Inline>(single.transform->form).degrees);

  Model t = cell_deck("1 0 -1 trcl=(1 2 3) u=4");
  std::expected<std::optional<TransformSpec>, ReadError> trcl = cell_of(t).trcl();
  ASSERT_TRUE(trcl && *trcl);
  // The TRCL text keeps its parentheses.
  EXPECT_EQ((*trcl)->text(), "(1 2 3)");

  Model bad = cell_deck("1 0 -1 fill=1 (2");
  std::expected<std::optional<Fill>, ReadError> broken = cell_of(bad).fill();
  ASSERT_FALSE(broken);
  std::string_view text = bad.cst().get(cell_of(bad).slot)->text();
  // The error's span is in bytes of the card text, inside the FILL value.
  EXPECT_GE(broken.error().start, text.find("1 (2"));
  EXPECT_LE(broken.error().end, text.size());
}

TEST(CellView, ParameterLookupRules) {
  // `param_span` matches the keyword alone, ignoring particles and the star, and takes the first
  // match: `imp` finds the value of `IMP:N=1`, not of `imp=3`. A name with particles, or a shorter
  // prefix such as `im`, finds nothing.
  Model m = cell_deck("1 0 -1 IMP:N=1 *FILL=2 imp=3 u 4");
  view::Cell c = cell_of(m);
  // param_span: the keyword only, particles and the star ignored.
  struct {
    std::string keyword;
    std::optional<std::string> value;
  } spans[] = {{"imp", "1"}, {"fill", "2"}, {"U", "4"}, {"imp:n", std::nullopt}, {"im", {}}};
  for (const auto& s : spans) {
    std::optional<ParamSpan> span = c.param_span(s.keyword);
    ASSERT_EQ(span.has_value(), s.value.has_value()) << s.keyword;
    if (span) {
      EXPECT_EQ(cell::slice_tokens(*m.cst().get(c.slot), span->value), *s.value);
    }
  }
  // param: the whole name, untrimmed.
  struct {
    std::string key;
    std::optional<std::string> value;
  } params[] = {{"imp:n", "1"}, {"IMP:N", "1"}, {"imp", "3"},           {"fill", "2"},
                {" u", {}},     {"imp:p", {}},  {"imp:", std::nullopt}, {"u", "4"}};
  for (const auto& p : params) {
    std::optional<CellParam> param = c.param(p.key);
    ASSERT_EQ(param.has_value(), p.value.has_value()) << "`" << p.key << "`";
    if (param) {
      EXPECT_EQ(param->value, *p.value) << p.key;
    }
  }
  // The name is kept as written, and the star is reported apart from it.
  std::optional<CellParam> fill = c.param("FILL");
  ASSERT_TRUE(fill);
  EXPECT_TRUE(fill->starred);
  EXPECT_EQ(fill->name, "FILL");
}

TEST(CellView, GeometryReaders) {
  struct {
    std::string cell;
    std::vector<int64_t> ids, signed_ids, cells;
    std::string expr;
  } cases[] = {
      {"2 0 -1 #3 #(4 -5)", {1, 4, 5}, {-1, 4, -5}, {3}, "-1 #3 #(4 -5)"},
      {"3 like 2 but u=1", {}, {}, {2}, "error: the cell has no geometry @ ``"},
      {"4 0 -12.3 +7 : 8", {12, 7, 8}, {-12, 7, 8}, {}, "-12.3 7:8"},
      {"5 0 $ only a comment\n     u=1", {}, {}, {}, "error: the cell has no geometry @ ``"},
      {"6 0 1 (2", {1, 2}, {1, 2}, {}, "error: 1 unclosed `(` in geometry @ `1 (2`"},
      {"7 0 1 #0", {1}, {1}, {}, "error: `#0` is not a cell complement @ `#0`"},
      {"8 100 -18.7 0 u=1", {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    Model m = cell_deck(c.cell);
    view::Cell v = cell_of(m);
    EXPECT_EQ(v.surface_ids(), c.ids) << c.cell;
    EXPECT_EQ(v.signed_surfaces(), c.signed_ids) << c.cell;
    EXPECT_EQ(v.cell_refs(), c.cells) << c.cell;
    EXPECT_EQ(outcome<Expr>(m, v.slot, v.geometry_expr(), [](const Expr& e) { return e.text(); }),
              c.expr)
        << c.cell;
  }
  Model m = cell_deck("1 0 -1.2 3");
  // References keep the word as written, fraction included.
  std::vector<SurfaceRef> refs = cell_of(m).surface_refs();
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].text(), "-1.2");
}

TEST(CellView, WellFormed) {
  struct {
    std::string cell;
    bool well_formed;
  } cases[] = {
      {"1 0 -1 imp:n=1", true},    {"1 0 -1 imp:n=-1", false}, {"1 0 -1 (", false},
      {"1 0 -1 u=1 2", false},     {"x 0 -1", false},          {"2 like 1 but u=1", true},
      {"1 1 -1.0 -1 lat=1", true}, {"1 1 -1", false},  // a material without a density
      {"1 100 -18.7 0 u=1", true},
  };
  for (const auto& c : cases) {
    Model m = cell_deck(c.cell);
    EXPECT_EQ(cell_of(m).well_formed(), c.well_formed) << c.cell;
  }
}

TEST(CellView, ReadsTheCurrentTextAndRefusesRemovedCards) {
  Model m = cell_deck("1 0 -1 u=1");
  view::Cell c = cell_of(m);
  EXPECT_EQ(c.universe().value(), std::optional<int64_t>(1));
  {
    Model::Change card(m);
    // Replaces the last token, the `1` of `u=1`; the edit shows once the change is committed.
    card.set_token_text(c.slot, card.card(c.slot).tokens().size() - 1, "9");
    card.commit();
  }
  EXPECT_EQ(c.universe().value(), std::optional<int64_t>(9));
  // The kind is the caller's business: a surface card is laid out as a cell.
  view::Cell surface{&m, first_of(m, CardKind::Surface)};
  EXPECT_EQ(surface.universe().value(), std::nullopt);
  EXPECT_EQ(surface.cell_refs(), std::vector<int64_t>{});

  size_t position = 0;
  // `remove` takes a document position, not a slot, so the slot's position is searched for first.
  while (test::order(m.cst())[position] != c.slot)
    ++position;
  m.remove(position);
  // Once the card is gone, an unknown slot or a card of the wrong kind makes a reader throw.
  EXPECT_THROW(c.universe(), std::logic_error);
  EXPECT_THROW((view::Cell{&m, 999}.surface_ids()), std::logic_error);
  EXPECT_THROW((view::Material{&m, first_of(m, CardKind::Title)}.id()), std::logic_error);
}

TEST(SurfaceView, Mnemonic) {
  struct {
    std::string surface;
    std::optional<std::string> mnemonic;
  } cases[] = {{"1 SO 5", "SO"}, {"*2 3 px 1", "px"}, {"3", std::nullopt}};
  for (const auto& c : cases) {
    Model m = Model::parse("t\n1 0 -1\n\n" + c.surface + "\n\nnps 1\n");
    std::optional<std::string_view> got =
        view::Surface{&m, first_of(m, CardKind::Surface)}.mnemonic();
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.mnemonic) << c.surface;
  }
}

Model data_deck(const std::string& card) {
  // Builds a model holding only the given data cards.
  return Model::from_data_cards(card);
}

TEST(MaterialView, EntriesKeywordsAndId) {
  // The entry list crosses the comment and the continuation line; the ZAID stays text while the
  // fraction is a number.
  Model m = data_deck("m1 1001.80c 1 $ hydrogen\n     8016 2 nlib=80c");
  view::Material v{&m, first_of(m, CardKind::Data)};
  EXPECT_EQ(v.id(), 1);
  EXPECT_TRUE(v.well_formed());
  std::vector<MaterialEntry> entries = v.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].zaid, "1001.80c");
  EXPECT_EQ(entries[1].fraction, 2);
  std::expected<std::vector<KeywordEntry>, ReadError> keywords = v.keywords();
  ASSERT_TRUE(keywords);
  ASSERT_EQ(keywords->size(), 1u);
  EXPECT_EQ((*keywords)[0].name, "nlib");

  struct {
    std::string card;
    std::optional<int64_t> id;
    bool well_formed;
  } cases[] = {
      {"M5 1001 1", 5, true},
      {"mt5 1001 1", std::nullopt, true},
      {"m6 1001 1 8016", 6, false},     // a ZAID without its fraction
      {"m7 1001 1 bogus=2", 7, false},  // a keyword no material takes
      {"m8", 8, true},
  };
  for (const auto& c : cases) {
    Model d = data_deck(c.card);
    view::Material mv{&d, first_of(d, CardKind::Data)};
    EXPECT_EQ(mv.id(), c.id) << c.card;
    EXPECT_EQ(mv.well_formed(), c.well_formed) << c.card;
  }
}

TEST(MaterialView, EntryIndexMatchesInTwoStages) {
  // `entry_index` trims the query, then matches a whole ZAID in any case; only after that does an
  // undotted query match the part of an entry before its dot. So ` 1001 ` finds entry 3 exactly,
  // not entry 0 by prefix, and a partial number such as `801` matches nothing.
  Model m = data_deck("m1 1001.80c 1 8016 2 92235.70C 3 1001 4");
  view::Material v{&m, first_of(m, CardKind::Data)};
  struct {
    std::string zaid;
    std::optional<size_t> index;
  } cases[] = {
      {" 1001 ", 3},               // the exact match wins over the prefix
      {"1001.80C", 0},             // letter case ignored in the first stage
      {"1001.70c", std::nullopt},  // a dotted ZAID is only matched whole
      {"92235", 2},
      {"8016", 1},
      {"801", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(v.entry_index(c.zaid), c.index) << "`" << c.zaid << "`";
  // With no undotted entry, the prefix stage finds `1001.80c`.
  Model only = data_deck("m1 1001.80c 1 8016.80c 2");
  EXPECT_EQ((view::Material{&only, first_of(only, CardKind::Data)}.entry_index("1001")), 0u);
}

TEST(TransformView, AffineAndId) {
  struct {
    std::string card;
    std::optional<int64_t> id;
    std::string affine;  // the translation, or the error
  } cases[] = {
      {"tr2 1 2 3", 2, "1 2 3"},
      {"*tr3 0 0 1 0 90 90 90 0 90 90 90 0", 3, "0 0 1"},
      {"tr4 1 2 3 4", 4,
       "error: a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR "
       "card) @ `tr4 1 2 3 4`"},
  };
  for (const auto& c : cases) {
    Model m = data_deck(c.card);
    view::Transform v{&m, first_of(m, CardKind::Data)};
    EXPECT_EQ(v.id(), c.id) << c.card;
    std::string shown = outcome<Affine>(m, v.slot, v.affine(), [](const Affine& a) {
      return numtext::plain(a.translation[0]) + " " + numtext::plain(a.translation[1]) + " " +
             numtext::plain(a.translation[2]);
    });
    EXPECT_EQ(shown, c.affine) << c.card;
    // `well_formed` agrees with whether the affine reads.
    EXPECT_EQ(v.well_formed(), !shown.starts_with("error")) << c.card;
  }
}

TEST(TransformSpecAffine, ResolvesNumbersThroughTheModel) {
  Model m = data_deck("tr1 1 2 3\ntr2 1 2 3 4");
  auto number = [](int64_t n) { return TransformSpec{TransformSpec::Number{n}}; };
  // A numbered spec is looked up among the model's TR cards; the `Fault` has no span and names the
  // card as TRn.
  std::expected<Affine, Fault> one = view::affine(number(1), m);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->translation[2], 3);
  EXPECT_EQ(view::affine(number(9), m).error().text(), "TR9 is not defined");
  EXPECT_EQ(view::affine(number(2), m).error().text(),
            "TR2: a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a "
            "TR card)");

  std::expected<Affine, Fault> in_line =
      view::affine(TransformSpec{TransformSpec::Inline{{4, 5, 6}, false}}, m);
  ASSERT_TRUE(in_line);
  EXPECT_EQ(in_line->translation[0], 4);
  // An inline transform follows the same value-count rule.
  EXPECT_FALSE(view::affine(TransformSpec{TransformSpec::Inline{{1, 2, 3, 4}, false}}, m));

  // A TR card turned into another card, or gone, leaves its id undefined.
  {
    Model::Change two(m);
    uint32_t tr2 = m.index(IdKind::Transform).at(2);
    // Replaces tr2's whole text with a material card, so the index no longer holds id 2.
    two.splice(tr2, 0, two.card(tr2).text().size(), "m2 1001 1\n");
    two.commit();
  }
  EXPECT_EQ(view::affine(number(2), m).error().text(), "TR2 is not defined");
  // Removes tr1 by its document position, so id 1 is undefined afterwards.
  m.remove(m.cst().size() - 2);
  EXPECT_EQ(view::affine(number(1), m).error().text(), "TR1 is not defined");
}

TEST(DataCardView, NameParticleValuesAndKeywords) {
  struct {
    std::string card;
    std::optional<std::string> name, particle;
    std::vector<std::string> words;
    std::vector<std::string> keywords;
  } cases[] = {
      {"*F4:N 1 2", "F4", "N", {"1", "2"}, {}},
      {"sdef cel=1 erg 2", "sdef", std::nullopt, {"cel", "=", "1", "erg", "2"}, {"cel", "erg"}},
      {"# u fill\n 1 2 3", std::nullopt, std::nullopt, {"#", "u", "fill"}, {}},
      {"fmesh4:p geom=xyz", "fmesh4", "p", {"geom", "=", "xyz"}, {"geom"}},
      {"f4: $ no particle\n     & 1", "f4", std::nullopt, {"1"}, {}},
      {"prdmp", "prdmp", std::nullopt, {}, {}},
  };
  const std::string_view known[] = {"cel", "erg", "geom"};
  for (const auto& c : cases) {
    Model m = data_deck(c.card);
    view::DataCard v{&m, first_of(m, CardKind::Data)};
    auto owned = [](std::optional<std::string_view> s) {
      return s ? std::optional<std::string>(*s) : std::nullopt;
    };
    EXPECT_EQ(owned(v.name()), c.name) << c.card;
    EXPECT_EQ(owned(v.particle()), c.particle) << c.card;
    EXPECT_EQ(v.values().words(), c.words) << c.card;
    std::expected<std::vector<KeywordEntry>, ReadError> entries = v.keyword_entries(known);
    std::vector<std::string> names;
    if (entries)
      for (const KeywordEntry& e : *entries)
        names.emplace_back(e.name);
    EXPECT_EQ(names, c.keywords) << c.card;
  }
}

}  // namespace
}  // namespace quarvel
