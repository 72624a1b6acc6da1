/*
 * Tests what Context::build reads from a model's cards. It checks which distribution numbers an
 * SDEF reaches and the kind of id each one stands for, which tally numbers carry ICD, and which
 * data cards form vertical tables under a "#" header. Most cases build the model from data cards
 * alone through context_of, while the last test uses a full deck with one card removed, and an
 * empty Cst.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/model/model.hpp"
#include "core/refs/context.hpp"
#include "doc_order.hpp"

namespace quarvel {
namespace {

Context context_of(const std::string& data) {
  return Context::build(Model::from_data_cards(data).cst());
}

// The context's distributions are copied into a std::map so comparisons ignore the order of the
// original container.
std::map<int64_t, IdKind> distributions(const Context& c) {
  return {c.distributions.begin(), c.distributions.end()};
}

TEST(Context, DistributionKinds) {
  constexpr IdKind C = IdKind::Cell, S = IdKind::Surface, T = IdKind::Transform;
  // Each SDEF keyword that takes ids seeds its distribution, and S options pass that kind on to
  // the distributions they name; in "ds4 q 0 5 10 6" the second and fourth values, 5 and 6, are
  // listed while 0 and 10 are not.
  struct {
    std::string name;
    std::string data;
    std::map<int64_t, IdKind> kinds;
  } cases[] = {
      {"S options pass the kind on",
       "sdef cel=d1\nsi1 s 2 d3\nsi2 l 5 6\n",
       {{1, C}, {2, C}, {3, C}}},
      {"the pair named last is followed first", "sdef cel=D1 sur=D1\n", {{1, S}}},
      {"a cycle of S options ends", "sdef tr=d1\nsi1 s 2\nsi2 s 1\n", {{1, T}, {2, T}}},
      {"Q on DS lists every second value",
       "sdef sur=d4\nds4 q 0 5 10 6\n",
       {{4, S}, {5, S}, {6, S}}},
      {"Q on SI lists nothing", "sdef cel=d4\nsi4 q 0 5 10 6\n", {{4, C}}},
      {"S on DS passes the kind on", "sdef sur=d1\nds1 s 2\n", {{1, S}, {2, S}}},
      {"other options list nothing", "sdef cel=d4\nsi4 l 5 6\nds4 h 7\n", {{4, C}}},
      {"values that are no ids are skipped", "sdef ccc=d1\nsi1 s x 2.5 d2\n", {{1, C}, {2, C}}},
      {"keywords without ids give no seeds", "sdef erg=d1 pos=d2\nsi1 s 3\n", {}},
      {"an SDEF that does not read gives nothing", "sdef 5 cel=d1\n", {}},
      {"dependence words are no seeds", "sdef cel=d1 erg=fcel d2\nds2 s 3\n", {{1, C}}},
      {"a card without a number is passed over", "sdef cel=d1\nsi s 2\n", {{1, C}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(distributions(context_of(c.data)), c.kinds) << c.name;
}

TEST(Context, IcdTallies) {
  // ft4, and the FT24 whose ICD follows a comment and a continuation, count; ft14 without ICD and
  // an ft with no number do not, and f34 is no FT card.
  Context c = context_of("ft4 icd\nft14 geb 1 2 3\nFT24 $ note\n     ICD\nft icd\nf34:n 1\n");
  EXPECT_EQ((std::set<int64_t>(c.icd_tallies.begin(), c.icd_tallies.end())),
            (std::set<int64_t>{4, 24}));
}

// Which table each data card belongs to, by its first word.
std::vector<std::string> tables(const Model& m, const Context& c) {
  std::vector<std::string> out;
  // test::order gives the slots in document order; removed slots and non-data cards are skipped,
  // and a card outside every table shows as a dash.
  for (uint32_t slot : test::order(m.cst())) {
    const Card* card = m.cst().get(slot);
    if (!card || card->kind() != CardKind::Data) continue;
    auto it = c.vertical.find(slot);
    std::string where = it == c.vertical.end()
                            ? "-"
                            : std::to_string(it->second.header) + (it->second.is_header ? "H" : "");
    out.push_back(where);
  }
  return out;
}

TEST(Context, VerticalTables) {
  struct {
    std::string name;
    std::string data;
    std::vector<std::string> tables;  // per data card: header index, H for the header card
  } cases[] = {
      {"a row keeps its leading comment lines",
       "# u fill\n1 1 2\nc between\n2 3 4\nm1 1001 1\n3 5 6\n",
       {"0H", "0", "0", "-", "-"}},
      {"a comment-only data card ends it",
       "# u\n1 1\n$ only a comment\n2 3\n",
       {"0H", "0", "-", "-"}},
      {"two tables", "# u\n1 1\n# area\n5 2\n", {"0H", "0", "1H", "1"}},
      {"rows need a table", "1 2 3\n# imp:n\n", {"-", "0H"}},
      {"a row that does not start with a number ends the table",
       "# u\n1 1\nj 2\n3 4\n",
       {"0H", "0", "-", "-"}},
  };
  for (const auto& c : cases) {
    Model m = Model::from_data_cards(c.data);
    Context ctx = Context::build(m.cst());
    EXPECT_EQ(tables(m, ctx), c.tables) << c.name;
  }
  // A comment card (as an edit may place one) between two rows leaves the table open.
  Model edited = Model::from_data_cards("# u\n1 1\n2 3\n");
  // tables() skips the inserted comment card, so the three entries are the header and both rows,
  // all still in table 0.
  edited.insert(5, Card("c between\n", CardKind::Comment));
  EXPECT_EQ(tables(edited, Context::build(edited.cst())),
            (std::vector<std::string>{"0H", "0", "0"}));

  Model m = Model::from_data_cards("# imp:n u fill\n1 1 2 3\n# area\n");
  Context ctx = Context::build(m.cst());
  ASSERT_EQ(ctx.headers.size(), 2u);
  EXPECT_EQ(ctx.headers[0].columns.size(), 3u);
  // Header 0 names three columns; only the header naming area reports per_surface.
  EXPECT_FALSE(ctx.headers[0].per_surface);
  EXPECT_TRUE(ctx.headers[1].per_surface);
}

TEST(Context, ReadsOnlyLiveDataCards) {
  // The same words in the cell block, or on a removed card, count for nothing.
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nft4 icd\nft14 icd\nsdef cel=d1\n");
  // size() - 2 is the position of "ft14 icd", the next-to-last card, so only tally 4 remains
  // afterwards.
  m.remove(m.cst().size() - 2);
  Context c = Context::build(m.cst());
  EXPECT_EQ((std::set<int64_t>(c.icd_tallies.begin(), c.icd_tallies.end())),
            (std::set<int64_t>{4}));
  EXPECT_EQ(distributions(c), (std::map<int64_t, IdKind>{{1, IdKind::Cell}}));
  // A Cst with no cards gives no headers.
  EXPECT_TRUE(Context::build(Cst{}).headers.empty());
}

}  // namespace
}  // namespace quarvel
