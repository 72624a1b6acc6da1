#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/model.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "doc_order.hpp"

namespace quarvel {
namespace {

// The real token texts of [start, end), in brackets.
std::string texts(const Card& card, size_t start, size_t end) {
  std::string out = "[";
  for (size_t i = start; i < end && i < card.tokens().size(); ++i) {
    if (card.tokens()[i].is_trivia()) continue;
    if (out.size() > 1) out += ' ';
    out += card.token_text(i);
  }
  return out + "]";
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : " ") + p;
  return out;
}

// A CardRefs written out: refs as `text:kind` (`:def` / `:mod` for those roles, `:name` for
// the number of the name word), runs as `[texts]kind` (`/p` when parentheses were skipped),
// unread parts as `reason [texts]kind`, joined by " | ".
struct Written {
  std::string refs, runs, unread;
  friend bool operator==(const Written&, const Written&) = default;
};

std::ostream& operator<<(std::ostream& os, const Written& w) {
  return os << "{refs: " << w.refs << "; runs: " << w.runs << "; unread: " << w.unread << "}";
}

Written write(const Card& card, const CardRefs& refs) {
  std::vector<std::string> r, runs, unread;
  for (const Ref& ref : refs.refs) {
    std::string s =
        std::string(refs::ref_text(card, ref)) + ":" + std::string(id_kind_word(ref.kind));
    if (ref.role == Role::Definition) s += ":def";
    if (ref.role == Role::Modifier) s += ":mod";
    if (ref.is_name) s += ":name";
    r.push_back(s);
  }
  for (const Run& run : refs.runs)
    runs.push_back(texts(card, run.start, run.end) + std::string(id_kind_word(run.kind)) +
                   (run.skip_parens ? "/p" : ""));
  std::string u;
  for (const Unread& x : refs.unread)
    u += (u.empty() ? "" : " | ") + x.text() + " " + texts(card, x.start, x.end) +
         std::string(id_kind_word(x.kind));
  return {join(r), join(runs), u};
}

// The catalogue of the last card of a data block; the cards before it give the context.
Written last_card(const std::string& data) {
  Model m = Model::from_data_cards(data);
  Context context = Context::build(m.cst());
  const Card& card = *m.cst().get(test::order(m.cst()).back());
  return write(card, refs::card_refs(card, context));
}

TEST(CardRefs, Catalogue) {
  const std::string vertical = "# imp:n u fill\n";
  struct {
    std::string deck;
    Written expected;
  } cases[] = {
      // Mnemonics outside the table refer to nothing.
      {"mode n", {}},
      {"nps 100", {}},
      {"print", {}},
      {"imp:n 1 1 0", {}},
      // Own numbers.
      {"m5 1001.80c 1", {"m5:material:def:name", "", ""}},
      {"mt5 lwtr.10t", {"mt5:material:name", "", ""}},
      {"mpn5 1001 1002", {"mpn5:material:name", "", ""}},
      {"*tr3 0 0 1", {"tr3:transform:def:name", "", ""}},
      {"pd4 1 0.5", {"pd4:tally:mod:name", "", ""}},
      {"fc9 a comment", {"fc9:tally:mod:name", "", ""}},
      // DDn follows a point detector; DD1 and DD2 tell of the DXTRAN spheres.
      {"dd5 0.1 1000", {"dd5:tally:mod:name", "", ""}},
      {"dd1 0.1 1000", {}},
      {"DD2 0.1", {}},
      {"dd -0.1", {}},
      // PHL: two counted lists of pairs of an F6 tally and a bin of it.
      {"ft8 geb 1 2 3 phl 1 6 1 2 16 2 26 3 geb 1",
       {"ft8:tally:mod:name 6:tally 16:tally 26:tally", "", ""}},
      {"ft8 phl 1 6 1 0", {"ft8:tally:mod:name 6:tally", "", ""}},
      {"ft8 phl 2 6 1 2r 16",
       {"ft8:tally:mod:name 6:tally", "",
        "`2r` after `phl` hides which values are tally numbers [2r 16]tally"}},
      {"ft8 phl 1 6 1 x 16 1", {"ft8:tally:mod:name 6:tally", "", ""}},
      {"ft8 phl 1.5 6 1",
       {"ft8:tally:mod:name", "",
        "`1.5` after `phl` hides which values are tally numbers [1.5 6 1]tally"}},
      // Plain ids: parentheses are read, shortcuts pass or are unread, facets only for surfaces.
      {"cf4 1 2 (3 4)",
       {"cf4:tally:mod:name 1:cell 2:cell 3:cell 4:cell", "[1 2 ( 3 4 )]cell", ""}},
      {"cf4 1 2ilog 9",
       {"cf4:tally:mod:name 1:cell 9:cell", "[1 2ilog 9]cell",
        "`2ilog` among cell numbers stands for ids it does not write [2ilog]cell"}},
      {"cf4 1 3i 9 2r 4j", {"cf4:tally:mod:name 1:cell 9:cell", "[1 3i 9 2r 4j]cell", ""}},
      {"cf4 1 2m",
       {"cf4:tally:mod:name 1:cell", "[1 2m]cell",
        "`2m` among cell numbers stands for ids it does not write [2m]cell"}},
      {"cf4 1 t 2", {"cf4:tally:mod:name 1:cell 2:cell", "[1 t 2]cell", ""}},
      {"cf4 1.3", {"cf4:tally:mod:name", "[1.3]cell", "`1.3` is not a cell number [1.3]cell"}},
      {"sf4 1.3 2. 3.x",
       {"sf4:tally:mod:name 1.3:surface 2.:surface", "[1.3 2. 3.x]surface",
        "`3.x` is not a surface number [3.x]surface"}},
      {"talnp 14 -4", {"14:tally -4:tally", "[14 -4]tally", ""}},
      // Cell-parameter cards: a lone number in parentheses is a transform.
      {"u 1 2 -3", {"1:universe:def 2:universe:def -3:universe:def", "[1 2 -3]universe/p", ""}},
      {"fill 1 (5) 2", {"1:universe 5:transform 2:universe", "[1 ( 5 ) 2]universe/p", ""}},
      {"fill 1 (1 0 0)", {"1:universe", "[1 ( 1 0 0 )]universe/p", ""}},
      {"fill 10[1 0 0] 2", {"10[1:universe 2:universe", "[10[1 0 0] 2]universe/p", ""}},
      {"trcl (2) 3", {"2:transform 3:transform", "[( 2 ) 3]transform/p", ""}},
      // Tallies: the type is the number modulo 10; parentheses hold bins too.
      {"f4 (1 2 3) 4 t",
       {"f4:tally:def:name 1:cell 2:cell 3:cell 4:cell", "[( 1 2 3 ) 4 t]cell", ""}},
      {"f14:n 1 < 2", {"f14:tally:def:name 1:cell 2:cell", "[1 < 2]cell", ""}},
      {"f2 1.3", {"f2:tally:def:name 1.3:surface", "[1.3]surface", ""}},
      {"+f8 1 2", {"+f8:tally:def:name 1:cell 2:cell", "[1 2]cell", ""}},
      {"+f18:e 1", {"+f18:tally:def:name 1:cell", "[1]cell", ""}},
      {"f15 1 2", {"f15:tally:def:name", "", ""}},
      {"f25 1 2", {"f25:tally:def:name", "", ""}},
      {"f4 1 10[0 0 0] 2",
       {"f4:tally:def:name 1:cell 10[0:cell 2:cell", "[1 10[0 0 0] 2]cell", ""}},
      {"fmesh14:n geom=xyz tr=3", {"fmesh14:tally:def:name 3:transform", "[3]transform/p", ""}},
      // In a chain `U=n` is a universe, and the levels after a `<` are cells on every tally.
      {"f4:n (u=1)", {"f4:tally:def:name 1:universe", "[( u =]cell [1 )]universe", ""}},
      {"f1:n (1 2 < 3 < 4) 5",
       {"f1:tally:def:name 1:surface 2:surface 3:cell 4:cell 5:surface",
        "[( 1 2 <]surface [3 < 4 )]cell [5]surface", ""}},
      {"f2 (1 < u=2 < 3[0 0 0]) (4 < 5)",
       {"f2:tally:def:name 1:surface 2:universe 3[0:cell 4:surface 5:cell",
        "[( 1 < u =]surface [2 <]universe [3[0 0 0] ) (]cell [4 <]surface [5 )]cell", ""}},
      // Material multipliers: the second number of a set, or every other after -1.
      {"fm14 (1 2 102) (3 4)", {"fm14:tally:mod:name 2:material 4:material", "", ""}},
      {"fm4 (-1 -1 5 6 7)", {"fm4:tally:mod:name 5:material 7:material", "", ""}},
      {"fm4 2 3", {"fm4:tally:mod:name 3:material", "", ""}},
      {"fm4 2", {"fm4:tally:mod:name", "", ""}},
      // FU lists cells only for an ICD tally.
      {"ft4 icd\nfu4 1 2", {"fu4:tally:mod:name 1:cell 2:cell", "[1 2]cell", ""}},
      {"ft4 geb 1 2 3\nfu4 1 2", {"fu4:tally:mod:name", "", ""}},
      {"histp -100 1 2", {"1:cell 2:cell", "[1 2]cell", ""}},
      {"histp 1 2", {"1:cell 2:cell", "[1 2]cell", ""}},
      {"wwg 14 3 0 1", {"14:tally 3:cell", "[14]tally [3]cell", ""}},
      {"ssw 1 2 (3 4) 5 sym 1 cel 7",
       {"1:surface 2:surface 5:surface 3:cell 4:cell 7:cell",
        "[1 2 ( 3 4 ) 5]surface/p [3 4]cell [7]cell/p", ""}},
      // Keyword cards.
      {"ptrac event=src cell=1 2 tally=4 (5)",
       {"1:cell 2:cell 4:tally", "[1 2]cell/p [4 ( 5 )]tally/p", ""}},
      {"pert1:n cell=3 mat=2 rho=-1", {"3:cell 2:material", "[3]cell/p [2]material/p", ""}},
      {"pert1:n cell=3 cell=4",
       {"", "",
        "its keywords cannot be read: `CELL` is given twice [cell = 3 cell = 4]cell | "
        "its keywords cannot be read: `CELL` is given twice [cell = 3 cell = 4]material"}},
      {"embed3 meshgeo=abaqus mgeoin=m.inp background=2 matcell= 7 1 8 3 length=1.0",
       {"embed3:universe:name 2:cell 1:cell 3:cell", "[2]cell/p", ""}},
      // EMBEDn is the universe of the mesh's pseudo-cells.
      {"embed7 background=2", {"embed7:universe:name 2:cell", "[2]cell/p", ""}},
      {"embed3 matcell 1 1 2r 3",
       {"embed3:universe:name 1:cell", "",
        "`2r` after `matcell` hides which values are cell numbers [2r 3]cell"}},
      {"embed3 background=x",
       {"embed3:universe:name", "[]cell/p", "`x` after `background` is not a cell number [x]cell"}},
      {"sdef cel=d1 erg=fcel d2", {"", "[d1]cell/p", ""}},
      {"sdef CEL=ABC", {"", "[]cell/p", "`ABC` after `CEL` is not a cell number [ABC]cell"}},
      {"sdef sur=1 fcel x=2", {"1:surface", "[1 fcel]surface/p", ""}},
      {"ssr new=1 x tr=2",
       {"1:surface 2:transform", "[1]surface/p [2]transform/p",
        "`x` after `new` is not a surface number [x]surface"}},
      // OLD and CEL name another run's surfaces and cells.
      {"ssr old 7 new 1 cel 100", {"1:surface", "[1]surface/p", ""}},
      {"sdef sur=1 2 ab cd",
       {"1:surface 2:surface", "[1 2]surface/p",
        "`ab` after `sur` is not a surface number [ab cd]surface"}},
      // Distributions take their kind from the keyword that names them.
      {"si3 l 1 2", {}},
      {"sdef cel=d3\nsi3 l 1 2", {"1:cell 2:cell", "[1 2]cell", ""}},
      {"sdef cel=d3\nsi3 1 2", {"1:cell 2:cell", "[1 2]cell", ""}},
      {"sdef cel=d3\nsi3 s 1 2", {}},
      {"sdef cel=d3\nds3 q 1 2 3 4", {}},
      {"sdef cel=d3\nsi3 t 1 2 3",
       {"", "", "the cell numbers of a `T` distribution are not read [t 1 2 3]cell"}},
      // A source path: every level is a cell, a bracket a lattice index.
      {"sdef cel=d3\nsi3 L (10 < 25 < 50[0:2 0:1 0] < 60) 70",
       {"10:cell 25:cell 50[0:cell 60:cell 70:cell",
        "[( 10 < 25 < 50[0 : 2 0 : 1 0] < 60 ) 70]cell", ""}},
      {"sdef sur=d3\nsi3 L (1 2) 3", {"3:surface", "[( 1 2 ) 3]surface/p", ""}},
      // BURN: MAT lists materials; OMIT gives a material, a count and that many nuclides, and
      // a material -1 means every one.
      {"burn time=1 mat=1 2 omit=3 2 1001 8016 -1 1 92235 matvol=5",
       {"1:material 2:material 3:material", "[1 2]material/p", ""}},
      {"burn mat=1 omit=3 2r 4",
       {"1:material 3:material", "[1]material/p",
        "`2r` after `omit` hides which values are material numbers [2r 4]material"}},
      // Written with commas, OMIT's groups are read from the values between them.
      {"burn omit=1,2,1001,8016, 3, 1, 8016,-1,1,1001", {"1:material 3:material", "", ""}},
      {"burn omit=1,x,1001",
       {"1:material", "",
        "`x` after `omit` hides which values are material numbers [1,x,1001]material"}},
      {"burn omit=1,1,1001,2.5,0",
       {"1:material", "", "`2.5` is not a material number [1,1,1001,2.5,0]material"}},
      {"kpert1 cell=1 2 mat=3 rho=-1 iso=1001 linear=yes",
       {"1:cell 2:cell 3:material", "[1 2]cell/p [3]material/p", ""}},
      {"burn matmod=1 1 2 1 1001 0.5",
       {"", "", "the material numbers of `matmod` are not read [1 1 2 1 1001 0.5]material"}},
      {"sdef cel=d1\nsi1 s 2 3\nsi2 l 5 6", {"5:cell 6:cell", "[5 6]cell", ""}},
      {"sdef cel=d1 sur=d1\nsi1 l 5 6", {"5:surface 6:surface", "[5 6]surface/p", ""}},
      // Vertical-format rows: c + 1 values have a key, c values none, any other count is unread.
      {vertical + "5 1 2 3", {"5:cell 2:universe:def 3:universe", "", ""}},
      {vertical + "c between\n1 2 3", {"2:universe:def 3:universe", "", ""}},
      {vertical + "1 2",
       {"", "",
        "a vertical-format row of 2 values under 3 columns [1 2]cell | "
        "a vertical-format row of 2 values under 3 columns [1 2]universe | "
        "a vertical-format row of 2 values under 3 columns [1 2]universe"}},
      {"# imp:n u fill trcl\n5 1 2r",
       {"", "", "a vertical-format row with shortcuts: its columns are not read [5 1 2r]universe"}},
      {"# u fill\n     5 1 2\n     7 3 4",
       {"5:cell 1:universe:def 2:universe 7:cell "
        "3:universe:def 4:universe",
        "", ""}},
      {"# area\n3 1.5", {"3:surface", "", ""}},
      {"# imp:n\n1 x", {"1:cell", "", ""}},
      // A row that holds a shortcut but no column with a kind is read for its key alone.
      {"# imp:n imp:p\n1 2r", {"1:cell", "", ""}},
      {"mode n\n1 2 3", {}},
      // A count past 2^64 stays at the largest count instead of wrapping round to 2.
      {"# u fill\n1 18446744073709551615r 2r",
       {"", "",
        "a vertical-format row of 18446744073709551615 values under 2 columns "
        "[1 18446744073709551615r 2r]cell | "
        "a vertical-format row of 18446744073709551615 values under 2 columns "
        "[1 18446744073709551615r 2r]universe | "
        "a vertical-format row of 18446744073709551615 values under 2 columns "
        "[1 18446744073709551615r 2r]universe"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(last_card(c.deck), c.expected) << c.deck;
}

// Runs keep the range they were given, also when it is empty.
TEST(CardRefs, RunsKeepTheirRange) {
  Model m = Model::from_data_cards("talnp\nsdef cel=abc");
  Context context = Context::build(m.cst());
  std::vector<uint32_t> order = test::order(m.cst());
  const Card& talnp = *m.cst().get(order[order.size() - 2]);
  EXPECT_EQ(refs::card_refs(talnp, context).runs,
            (std::vector<quarvel::Run>{{1, 1, IdKind::Tally, false}}));
  const Card& sdef = *m.cst().get(order.back());
  CardRefs r = refs::card_refs(sdef, context);
  size_t abc = 3;  // sdef cel = abc
  ASSERT_EQ(sdef.token_text(abc), "abc");
  EXPECT_EQ(r.runs, (std::vector<quarvel::Run>{{abc, abc, IdKind::Cell, true}}));
  EXPECT_EQ(r.unread.at(0).start, abc);
  EXPECT_EQ(r.unread.at(0).end, abc + 1);
}

TEST(CardRefs, OnlyDataCards) {
  Model m = Model::parse("t\n1 0 -1 u=2 fill=3\n\n1 so 1\n\nu 1\n");
  Context context = Context::build(m.cst());
  for (uint32_t slot : test::order(m.cst())) {
    const Card& card = *m.cst().get(slot);
    EXPECT_EQ(refs::card_refs(card, context).refs.empty(), card.kind() != CardKind::Data)
        << card.text();
  }
}

TEST(CardRefs, CardName) {
  Model m = Model::from_data_cards("*TR3 0 0 1\nF4:N 1\nmode n\n# u\n1 2\n");
  std::vector<std::string> names;
  for (uint32_t slot : test::order(m.cst()))
    if (m.cst().get(slot)->kind() == CardKind::Data)
      names.emplace_back(refs::card_name(*m.cst().get(slot)));
  EXPECT_EQ(names, (std::vector<std::string>{"TR3", "F4", "mode", "#", "#"}));
}

}  // namespace
}  // namespace quarvel
