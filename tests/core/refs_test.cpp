/*
 * Checks the reference rule table in refs and the scanning helpers the reference readers use. Each
 * Rule names a card and gives the kind and role of its own number. It also says whether the body
 * is laid out per cell or per surface. Its BodyRule form says where the ids sit in the body, or
 * which dedicated RefReader reads it. The helpers pick option letters and distribution words out
 * of tokens, group a card's tokens into lines, and read a vertical header into typed columns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refs/refs.hpp"

namespace quarvel {
namespace {

// Copies views into strings so that gtest can compare them with a vector literal and print them on
// failure.
std::vector<std::string> words(std::span<const std::string_view> list) {
  return {list.begin(), list.end()};
}

TEST(Rules, TableShape) {
  ASSERT_EQ(RULES.size(), 61u);
  EXPECT_EQ(RULES.front().name, "m");
  EXPECT_EQ(RULES.back().name, "area");
  std::vector<std::string> per_cell;
  for (const Rule& r : RULES) {
    if (r.layout == Layout::PerCell) per_cell.emplace_back(r.name);
    // Comparing addresses shows that lookup lands on this very entry, so a repeated name would
    // fail on its later copy; the per-cell list keeps table order.
    EXPECT_EQ(refs::rule(r.name), &r) << r.name;  // every name once
  }
  EXPECT_EQ(per_cell, (std::vector<std::string>{"pd", "u", "fill", "trcl", "lat", "imp", "vol",
                                                "pwt", "ext", "fcl", "wwn", "dxc", "nonu", "tmp",
                                                "elpt", "cosy", "bflcl", "unc"}));
  // Lookup is exact and case-sensitive, so `M` finds nothing, and names outside the table give
  // nullptr.
  for (std::string_view unknown : {"mode", "nps", "print", "M", "f4", ""})
    EXPECT_EQ(refs::rule(unknown), nullptr) << unknown;
}

// One row per body rule kind, and the own-number columns.
TEST(Rules, RowsByBodyRule) {
  const Rule* m = refs::rule("m");
  EXPECT_TRUE(std::holds_alternative<BodyRule::OwnOnly>(m->body.form));
  EXPECT_EQ(m->own_kind, IdKind::Material);
  EXPECT_EQ(m->own_role, Role::Definition);

  const Rule* pd = refs::rule("pd");
  EXPECT_EQ(pd->own_kind, IdKind::Tally);
  EXPECT_EQ(pd->own_role, Role::Modifier);
  EXPECT_EQ(pd->layout, Layout::PerCell);

  const Rule* area = refs::rule("area");
  EXPECT_EQ(area->own_role, std::nullopt);
  EXPECT_EQ(area->layout, Layout::PerSurface);

  EXPECT_EQ(std::get<BodyRule::Ids>(refs::rule("sf")->body.form).kind, IdKind::Surface);
  EXPECT_EQ(std::get<BodyRule::Ids>(refs::rule("talnp")->body.form).kind, IdKind::Tally);

  const auto& u = std::get<BodyRule::CellParam>(refs::rule("u")->body.form);
  EXPECT_EQ(u.kind, IdKind::Universe);
  EXPECT_EQ(u.role, Role::Definition);
  const auto& trcl = std::get<BodyRule::CellParam>(refs::rule("trcl")->body.form);
  EXPECT_EQ(trcl.kind, IdKind::Transform);
  EXPECT_EQ(trcl.role, Role::Reference);

  const auto& wwg = std::get<BodyRule::Columns>(refs::rule("wwg")->body.form);
  EXPECT_EQ(std::vector<IdKind>(wwg.kinds.begin(), wwg.kinds.end()),
            (std::vector<IdKind>{IdKind::Tally, IdKind::Cell}));

  // A keyword rule lists the keywords a body may use and, separately, which of them carry ids and
  // of what kind; fmesh has one id keyword, tr, which names a transform.
  const auto& fmesh = std::get<BodyRule::Keywords>(refs::rule("fmesh")->body.form).rule;
  EXPECT_EQ(fmesh.keywords.size(), 21u);
  EXPECT_EQ(fmesh.keywords[17], "tr");
  ASSERT_EQ(fmesh.ids.size(), 1u);
  EXPECT_EQ(fmesh.ids[0].kind, IdKind::Transform);

  const auto& sdef = std::get<BodyRule::SourceKeywords>(refs::rule("sdef")->body.form).rule;
  EXPECT_EQ(sdef.keywords.size(), 24u);
  // The id keywords keep their own order, not the keyword order.
  std::vector<std::string> ids;
  for (const IdKeyword& k : sdef.ids)
    ids.emplace_back(k.keyword);
  EXPECT_EQ(ids, (std::vector<std::string>{"cel", "sur", "tr", "ccc"}));
  EXPECT_EQ(words(std::get<BodyRule::SourceKeywords>(refs::rule("ssr")->body.form).rule.keywords),
            (std::vector<std::string>{"old", "cel", "new", "col", "wgt", "tr", "psc", "poa", "bcw",
                                      "axs", "ext"}));
  EXPECT_EQ(std::get<BodyRule::Keywords>(refs::rule("pert")->body.form).rule.ids[1].kind,
            IdKind::Material);
  EXPECT_EQ(std::get<BodyRule::Keywords>(refs::rule("ptrac")->body.form).rule.keywords.size(), 14u);

  struct {
    std::string_view name;
    RefReader reader;
  } readers[] = {{"f", RefReader::TallyBins},       {"fm", RefReader::MultiplierMaterials},
                 {"fu", RefReader::UserBins},       {"ssw", RefReader::SurfaceSourceWrite},
                 {"si", RefReader::Distribution},   {"ds", RefReader::Distribution},
                 {"histp", RefReader::HistoryCells}};
  // Each of these cards has a dedicated RefReader rather than a table-driven form; si and ds share
  // the distribution reader.
  for (const auto& r : readers)
    EXPECT_EQ(std::get<BodyRule::Reader>(refs::rule(r.name)->body.form).reader, r.reader) << r.name;
}

TEST(RefsScan, OptionAndDistributionWord) {
  struct {
    std::string card;
    std::optional<char> letter;
  } options[] = {{"si1 S 2 3", 's'}, {"ds4 q 0 5", 'q'}, {"si1 $ c\n  L 1", 'l'},
                 {"si1 1 2", {}},    {"si1 sl 1", {}},   {"si1 x 1", {}},
                 {"si1", {}}};
  // option takes the first non-comment token from the given index and accepts it only if it is a
  // single letter, returned in lowercase; next is one past that word. Multi-letter words, numbers
  // and a missing token give nothing.
  for (const auto& o : options) {
    Card card(o.card, CardKind::Data);
    std::optional<refs::Option> got = refs::option(card, 1);
    ASSERT_EQ(got.has_value(), o.letter.has_value()) << o.card;
    if (got) {
      EXPECT_EQ(got->letter, *o.letter) << o.card;
      EXPECT_TRUE(card.tokens()[got->next - 1].kind == TokenKind::Word) << o.card;
    }
  }
  struct {
    std::string_view text;
    std::optional<int64_t> number;
  } words[] = {{"D1", 1},
               {"d012", 12},
               {"D", {}},
               {"D-1", {}},
               {"D+1", {}},
               {"DX1", {}},
               {"1", {}},
               {"D9223372036854775807", INT64_MAX},
               {"D9223372036854775808", {}}};
  // A distribution word is D in either case followed by unsigned decimal digits, with leading
  // zeros allowed; a number beyond INT64_MAX gives nothing instead of wrapping.
  for (const auto& w : words)
    EXPECT_EQ(refs::distribution_word(w.text), w.number) << w.text;
}

TEST(RefsScan, LinesDropCommentOnlyLines) {
  // lines drops the comment line, the `$` comment and the `&` continuation mark, so each row holds
  // only the value tokens of one source line, and an empty card has no rows.
  Card card("# u fill $ head\nc a comment line\n 1 2 3\n\t4 &\n 5 6\n", CardKind::Data);
  std::vector<std::vector<std::string>> rows;
  for (const std::vector<size_t>& row : refs::lines(card)) {
    rows.emplace_back();
    for (size_t i : row)
      rows.back().emplace_back(card.token_text(i));
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"#", "u", "fill"}, {"1", "2", "3"}, {"4"}, {"5", "6"}}));
  EXPECT_TRUE(refs::lines(Card("", CardKind::Data)).empty());
}

// Header names map to columns through their rule's cell parameter, so U defines a universe and
// FILL refers to one, and a trailing number is allowed as in trcl5. Names with no ids or not in
// the table give an empty column. A card with AREA alone is per surface, but adding a name that is
// not per surface makes it per cell, and that choice sets the row kind.
TEST(RefsScan, VerticalHeader) {
  using Col = std::optional<VerticalHeader::Column>;
  struct {
    std::string card;
    std::vector<Col> columns;
    bool per_surface;
  } cases[] = {
      {"# IMP:N U FILL\n 1 1 2 3",
       {std::nullopt, VerticalHeader::Column{IdKind::Universe, Role::Definition},
        VerticalHeader::Column{IdKind::Universe, Role::Reference}},
       false},
      {"# AREA\n 1 2", {std::nullopt}, true},
      {"# area fs\n 1 2", {std::nullopt, std::nullopt}, false},  // FS is no per-surface card
      {"# trcl5 xyz",
       {VerticalHeader::Column{IdKind::Transform, Role::Reference}, std::nullopt},
       false},
      {"#\n 1 2", {}, false},
  };
  for (const auto& c : cases) {
    VerticalHeader h = refs::vertical_header(Card(c.card, CardKind::Data));
    EXPECT_EQ(h.columns, c.columns) << c.card;
    EXPECT_EQ(h.per_surface, c.per_surface) << c.card;
    EXPECT_EQ(h.row_kind(), c.per_surface ? IdKind::Surface : IdKind::Cell) << c.card;
  }
}

}  // namespace
}  // namespace quarvel
