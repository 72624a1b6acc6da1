#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/readers/cell.hpp"
#include "corpus.hpp"
#include "deck_ids.hpp"
#include "doc_order.hpp"
#include "env.hpp"
#include "ops/interpolate.hpp"
#include "ops/renumber.hpp"
#include "ops/validate.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

using ops::IdMapping;
using ops::Refusal;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

IdMapping table(std::initializer_list<std::pair<const int64_t, int64_t>> pairs) {
  return ops::renumber_mapping(ops::RenumberMap(pairs));
}

// The slot of the first card whose text starts with `start`.
uint32_t slot_of(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.text().starts_with(start)) return c.slot();
  throw std::logic_error("no card starts with " + std::string(start));
}

TEST(Remap, TokenKeepsItsSignAndReadsTheRestAsAnInteger) {
  IdMapping m = table({{5, 12}, {3, 30}, {-5, 7}});
  struct {
    std::string text;
    bool surface;
    std::optional<std::string> out;
  } cases[] = {
      {"-5", false, "-12"}, {"+5", false, "+12"},      {"005", false, "12"}, {"--5", false, "-7"},
      {"1.5", false, {}},   {"2R", false, {}},         {"1e3", false, {}},   {"", false, {}},
      {"-", false, {}},     {"-3.2", true, "-30.2"},   {"3", true, "30"},    {"3.", true, "30."},
      {"3.x", true, {}},    {"+3.12", true, "+30.12"},
  };
  for (const auto& c : cases) {
    ops::CardMapping mapping(m, IdKind::Cell);
    EXPECT_EQ(
        c.surface ? ops::remap_surface_ref(c.text, mapping) : ops::remap_token(c.text, mapping),
        c.out)
        << c.text;
  }
}

// `count` ids `step` apart from -kMax - 1 upwards, each moved to its negation.
ops::IdPairs strided(int64_t count, int64_t step) {
  ops::IdPairs pairs;
  for (int64_t k = 0; k < count; ++k) {
    int64_t id = static_cast<int64_t>(static_cast<uint64_t>(-kMax - 1) + k * step);
    pairs.emplace_back(id, -(id + 1));
  }
  return pairs;
}

// Tables whose keys are a close run (read from an array) and scattered ones (hashed) map
// each id alike: a later pair of an id wins, ids outside the table stay, and the extremes of
// the i64 range neither wrap nor collide. The hashed form has its own rows for a later pair
// that gives an id back, for 0 and negative ids, and for a thousand keys in a stride and in a
// run with gaps.
TEST(Mapping, TableOfEveryShapeMapsLikeItsPairs) {
  const ops::IdPairs tables[] = {
      {},
      {{5, 12}, {3, 30}, {-5, 7}},
      {{1, 2}, {1, 3}},
      {{1, 2}, {2, 9}, {1, 1}},
      {{kMax, 3}, {kMax - 1, kMax}},
      {{-kMax - 1, 4}, {-kMax, -kMax - 1}},
      {{-kMax - 1, 1}, {kMax, 2}},
      {{1, 2}, {1000000, 3}},
      {{7, 7}, {8, 8}},
      {{-kMax - 1, 5}, {kMax, 1}, {-kMax - 1, -kMax - 1}},
      {{-kMax - 1, 5}, {3, -kMax - 1}, {1 << 30, 0}},
      {{0, 1}, {-1, 0}, {1 << 30, -(1 << 30)}, {1 << 30, 1 << 30}},
      strided(1000, int64_t{1} << 40),
      strided(1000, 5),
  };
  for (const ops::IdPairs& pairs : tables) {
    std::map<int64_t, int64_t> expected;
    for (const auto& [from, to] : pairs)
      expected[from] = to;
    std::vector<int64_t> probes = {0, 1, -1, kMax, -kMax - 1, 999999, 1000001};
    for (const auto& [from, to] : pairs)
      for (int64_t near : {-1, 0, 1})
        probes.push_back(static_cast<int64_t>(static_cast<uint64_t>(from) + near));
    IdMapping m = ops::renumber_mapping(pairs);
    std::string what = ::testing::PrintToString(pairs);
    for (int64_t id : probes) {
      auto it = expected.find(id);
      EXPECT_EQ(m(id), it == expected.end() ? id : it->second) << what << " at " << id;
      EXPECT_FALSE(m.overflows(id)) << what;
    }
    std::map<int64_t, int64_t> moved;
    m.for_each_moved([&](int64_t from, int64_t to) { moved[from] = to; });
    std::erase_if(expected, [](const auto& pair) { return pair.first == pair.second; });
    EXPECT_EQ(moved, expected) << what;
    EXPECT_EQ(m.moved(), expected.size()) << what;
    EXPECT_TRUE(m.is_table());
    EXPECT_EQ(m.delta(), std::nullopt);
  }
}

TEST(Remap, InterpolationCount) {
  struct {
    std::string text;
    std::optional<int64_t> count;
  } cases[] = {{"3I", 3},     {"007i", 7}, {"0I", 0},  {"I", {}},
               {"2ILOG", {}}, {"-2I", {}}, {"3J", {}}, {"99999999999999999999I", {}}};
  for (const auto& c : cases)
    EXPECT_EQ(ops::interp_count(c.text), c.count) << c.text;
}

// Each row renumbers (or offsets) one kind of a small deck and gives the whole text after.
TEST(Renumber, RewritesEveryReferenceOfTheKind) {
  struct {
    std::string deck;
    IdKind kind;
    IdMapping mapping;
    std::string out;
  } cases[] = {
      {"t\n1 0 -1 2\n2 0 #1 1\n\n1 so 1\n2 so 2\n\n", IdKind::Surface, table({{1, 10}}),
       "t\n1 0 -10 2\n2 0 #1 10\n\n10 so 1\n2 so 2\n\n"},
      {"t\n5 0 -1 #6\n6 0 1\n7 LIKE 5 BUT TRCL=2\n\n1 so 1\n\nf4 5 6\n", IdKind::Cell,
       table({{5, 50}, {6, 60}}),
       "t\n50 0 -1 #60\n60 0 1\n7 LIKE 50 BUT TRCL=2\n\n1 so 1\n\nf4 50 60\n"},
      {"t\n007 0 -1 #  (2)\n\n1 so 1\n\n", IdKind::Cell, table({}),
       "t\n7 0 -1 #  (2)\n\n1 so 1\n\n"},
      {"t\n1 0 -3.2 4 #3\n\n*3 pz 0\n+4 pz 0\n\n", IdKind::Surface, table({{3, 30}, {4, 40}}),
       "t\n1 0 -30.2 40 #3\n\n*30 pz 0\n+40 pz 0\n\n"},
      // `+F6` and `+F8` are tallies like F6 and F8; the `+` stays.
      {"t\n1 0 -1\n\n1 so 1\n\n+f6 1\n+F18:e 1\n", IdKind::Cell, ops::offset_mapping(10),
       "t\n11 0 -1\n\n1 so 1\n\n+f6 11\n+F18:e 11\n"},
      {"t\n1 0 -1\n\n1 so 1\n\n+f6 1\n+F18:e 1\n", IdKind::Tally, ops::offset_mapping(10),
       "t\n1 0 -1\n\n1 so 1\n\n+f16 1\n+F28:e 1\n"},
      // A geometry entry `5.` is surface 5; the point stays.
      {"t\n1 0 -5. 1\n\n1 so 1\n5 so 5\n\nf2 5.\n", IdKind::Surface, ops::offset_mapping(10),
       "t\n1 0 -15. 11\n\n11 so 1\n15 so 5\n\nf2 15.\n"},
      {"t\n4 0 -1\n5 1 -2.7 -1\n\n1 so 1\n\nm1 1001 1\n", IdKind::Material, table({{0, 9}, {1, 2}}),
       "t\n4 0 -1\n5 2 -2.7 -1\n\n1 so 1\n\nm2 1001 1\n"},
      {"t\n1 0 -2 TRCL=1 FILL=3 (1)\n2 0 2 TRCL=(0 0 1)\n\n2 1 pz 0\n\ntr1 0 0 0\n",
       IdKind::Transform, table({{1, 11}}),
       "t\n1 0 -2 TRCL=11 FILL=3 (11)\n2 0 2 TRCL=(0 0 1)\n\n2 11 pz 0\n\ntr11 0 0 0\n"},
      {"t\n1 0 -1 U=3 FILL=3\n2 0 -1 FILL=0:1 0:0 0:0 3 3\n\n1 so 1\n\n", IdKind::Universe,
       table({{3, 33}}), "t\n1 0 -1 U=33 FILL=33\n2 0 -1 FILL=0:1 0:0 0:0 33 33\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 1 2I 4\n\n1 so 1\n\n", IdKind::Universe, table({{2, 20}}),
       "t\n1 0 -1 FILL=0:3 0:0 0:0 1 20 3 4\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 1 2I 4\n\n1 so 1\n\n", IdKind::Universe,
       table({{1, 11}, {2, 12}, {3, 13}, {4, 14}}),
       "t\n1 0 -1 FILL=0:3 0:0 0:0 11 2I 14\n\n1 so 1\n\n"},
      // A descending run; an offset keeps every interpolation; `1 2I 5` is no run of ids.
      {"t\n1 0 -1\n\n1 so 1\n\nf4 10 3I 2\n", IdKind::Cell, table({{6, 60}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 10 8 60 4 2\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 10 3I 2\n", IdKind::Cell, ops::offset_mapping(100),
       "t\n101 0 -1\n\n1 so 1\n\nf4 110 3I 102\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 2I 5\n", IdKind::Cell, table({{2, 20}, {5, 6}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 1 2I 6\n"},
      // A bare `I`, a word where `1I` is a number, interpolates as `1I` does.
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 I 3\n", IdKind::Cell, table({{2, 20}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 1 20 3\n"},
      {"t\n1 0 -1 FILL=0:2 0:0 0:0 1 i 3\n\n1 so 1\n\n", IdKind::Universe, table({{2, 20}}),
       "t\n1 0 -1 FILL=0:2 0:0 0:0 1 20 3\n\n1 so 1\n\n"},
      // Runs longer than the table: a moved id inside, moved ends, a table that keeps the run.
      // The run is split around the ids that leave its line, a lone value written.
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 8I 10\n", IdKind::Cell, table({{5, 50}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 1 2I 4 50 6 3I 10\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 8I 10\n", IdKind::Cell, table({{1, 11}, {10, 20}}),
       "t\n11 0 -1\n\n1 so 1\n\nf4 11 2 6I 9 20\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4:n 1 9999998i 10000000\n", IdKind::Cell, table({{5, 6}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4:n 1 2i 4 6 6 9999993i 10000000\n"},
      {"t\n10 0 -1 lat=1 u=2 fill=0:67108863 0:0 0:0 1 67108862i 67108864\n\n1 so 1\n\n",
       IdKind::Universe, table({{5, 100'000'000}}),
       "t\n10 0 -1 lat=1 u=2 fill=0:67108863 0:0 0:0 1 2i 4 100000000 6 67108857i 67108864\n"
       "\n1 so 1\n\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 8I 10\n", IdKind::Cell, table({{-1, 7}, {12, 3}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 1 8I 10\n"},
      {"t\n1 0 -1 FILL=0:6 0:0 0:0 1 5I 7\n\n1 so 1\n\n", IdKind::Universe, ops::offset_mapping(10),
       "t\n1 0 -1 FILL=0:6 0:0 0:0 11 5I 17\n\n1 so 1\n\n"},
      {"t\n5 0 -1\n6 0 1\n\n1 so 1\n\nf4 5[1 0 0] 6\n", IdKind::Cell, table({{5, 50}, {6, 60}}),
       "t\n50 0 -1\n60 0 1\n\n1 so 1\n\nf4 50[1 0 0] 60\n"},
      // A 0 is never an id and never moves: on a data card, as a geometry, as the defaults of
      // `M0` and of the tally modifiers numbered 0; a mapping key 0 is passed over.
      {"t\n1 0 -1\n\n1 so 1\n\nf4 0 1\nm0 nlib=80c\n", IdKind::Cell, ops::offset_mapping(5),
       "t\n6 0 -1\n\n1 so 1\n\nf4 0 6\nm0 nlib=80c\n"},
      {"t\n1 0 -1\n2 100 -18.7 0 u=1\n\n1 so 1\n\n", IdKind::Surface, ops::offset_mapping(1000),
       "t\n1 0 -1001\n2 100 -18.7 0 u=1\n\n1001 so 1\n\n"},
      {"t\n1 5 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm5 1001 1\n", IdKind::Material,
       ops::offset_mapping(1000), "t\n1 1005 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm1005 1001 1\n"},
      {"t\n1 5 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm5 1001 1\n", IdKind::Material,
       ops::offset_mapping(-1), "t\n1 4 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm4 1001 1\n"},
      {"t\n1 5 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm5 1001 1\n", IdKind::Material,
       table({{0, 7}, {5, 6}}), "t\n1 6 -1 -1\n\n1 so 1\n\nm0 nlib=80c\nm6 1001 1\n"},
      {"t\n1 0 -1\n\n1 so 1\n\ne0 1 10\nt0 1\nc0 0 1\nem0 1\ntm0 1\ncm0 1\nfq0 e f\n"
       "de0 1\ndf0 1\nf4 1\ne4 1 2\n",
       IdKind::Tally, ops::offset_mapping(10),
       "t\n1 0 -1\n\n1 so 1\n\ne0 1 10\nt0 1\nc0 0 1\nem0 1\ntm0 1\ncm0 1\nfq0 e f\n"
       "de0 1\ndf0 1\nf14 1\ne14 1 2\n"},
      {"t\n1 0 -1\n\n1 so 1\n\ne0 1 10\nf4 1\n", IdKind::Tally, table({{0, 4}, {4, 14}}),
       "t\n1 0 -1\n\n1 so 1\n\ne0 1 10\nf14 1\n"},
      // A negative number in a surface's transform position names a periodic surface.
      {"t\n1 0 -1 2 -3\n\n1 so 5\n2 pz 0\n3 -2 pz 5\n4 1 px 0\n\ntr1 0 0 1\n", IdKind::Surface,
       ops::offset_mapping(100),
       "t\n1 0 -101 102 -103\n\n101 so 5\n102 pz 0\n103 -102 pz 5\n104 1 px 0\n\ntr1 0 0 1\n"},
      {"t\n1 0 -1 2 -3\n\n1 so 5\n2 pz 0\n3 -2 pz 5\n4 1 px 0\n\ntr1 0 0 1\n", IdKind::Transform,
       ops::offset_mapping(10),
       "t\n1 0 -1 2 -3\n\n1 so 5\n2 pz 0\n3 -2 pz 5\n4 11 px 0\n\ntr11 0 0 1\n"},
      // The value of a MAT parameter is a material; MAT=0 is void.
      {"t\n1 5 -1 -1\n2 like 1 but mat=5\n3 like 1 but MAT = 0\n\n1 so 1\n\nm5 1001 1\n",
       IdKind::Material, table({{5, 50}, {0, 9}}),
       "t\n1 50 -1 -1\n2 like 1 but mat=50\n3 like 1 but MAT = 0\n\n1 so 1\n\nm50 1001 1\n"},
      // EMBED: the background cell, and the pseudo-cells at the even places of MATCELL.
      {"t\n1 0 -1\n2 0 1\n\n1 so 1\n\nembed1 background=2 matcell= 1 1 2 2 overlap=entry\n",
       IdKind::Cell, ops::offset_mapping(10),
       "t\n11 0 -1\n12 0 1\n\n1 so 1\n\nembed1 background=12 matcell= 1 11 2 12 overlap=entry\n"},
      // EMBEDn names the universe of the mesh's pseudo-cells.
      {"t\n1 0 -1 fill=1\n2 100 -18.7 0 u=1\n\n1 so 1\n\nembed1 background=1 matcell= 1 2\n",
       IdKind::Universe, ops::offset_mapping(100),
       "t\n1 0 -1 fill=101\n2 100 -18.7 0 u=101\n\n1 so 1\n\nembed101 background=1 matcell= 1 2\n"},
      // Every level of a source path is a cell; a lattice index and a level 0 stay.
      {"t\n10 0 -1\n25 0 1\n\n1 so 1\n\nsdef cel=d3\nsi3 L (10 < 25 < 50[0:2 0:1 0] < 0)\n",
       IdKind::Cell, ops::offset_mapping(100),
       "t\n110 0 -1\n125 0 1\n\n1 so 1\n\nsdef cel=d3\nsi3 L (110 < 125 < 150[0:2 0:1 0] < 0)\n"},
      // BURN's MAT and OMIT name materials; an OMIT material -1 is every material.
      {"t\n1 1 -1 -1\n\n1 so 1\n\nm1 1001 1\nburn time=1 mat=1 omit=1 1 1001 -1 1 8016\n",
       IdKind::Material, ops::offset_mapping(10),
       "t\n1 11 -1 -1\n\n1 so 1\n\nm11 1001 1\nburn time=1 mat=11 omit=11 1 1001 -1 1 8016\n"},
      // Written with commas, OMIT is groups of a material, a count and that many nuclides.
      {"t\n1 1 -1 -1\n\n1 so 1\n\nm1 1001 1\nburn mat=1 omit=1,1,8017\n", IdKind::Material,
       table({{1, 5}}), "t\n1 5 -1 -1\n\n1 so 1\n\nm5 1001 1\nburn mat=5 omit=5,1,8017\n"},
      {"t\n\n\nburn omit=1,2,1001,8016,-1,1,2004, 2, 1, 92235\n", IdKind::Material,
       table({{1, 10}, {1001, 9}, {2004, 8}, {2, 20}}),
       "t\n\n\nburn omit=10,2,1001,8016,-1,1,2004, 20, 1, 92235\n"},
      // Tally chains: `U=n` is a universe, levels after `<` are cells; MPN and PD follow their
      // material and tally.
      {"t\n1 0 -1 u=1\n\n1 so 1\n\nf4:n (u=1)\nf1:n (1 < 1 < 2)\n", IdKind::Cell,
       ops::offset_mapping(100), "t\n101 0 -1 u=1\n\n1 so 1\n\nf4:n (u=1)\nf1:n (1 < 101 < 102)\n"},
      {"t\n1 0 -1 u=1\n\n1 so 1\n\nf4:n (u=1)\nf1:n (1 < 1 < 2)\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 u=11\n\n1 so 1\n\nf4:n (u=11)\nf1:n (1 < 1 < 2)\n"},
      {"t\n1 0 -1 u=1\n\n1 so 1\n\nf4:n (u=1)\nf1:n (1 < 1 < 2)\n", IdKind::Surface,
       ops::offset_mapping(10), "t\n1 0 -11 u=1\n\n11 so 1\n\nf4:n (u=1)\nf1:n (11 < 1 < 2)\n"},
      {"t\n1 1 -1 -1\n\n1 so 1\n\nm1 1001 1\nmpn1 1001\n", IdKind::Material, ops::offset_mapping(5),
       "t\n1 6 -1 -1\n\n1 so 1\n\nm6 1001 1\nmpn6 1001\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf5:p 0 0 0 1\npd5 1\n", IdKind::Tally, ops::offset_mapping(10),
       "t\n1 0 -1\n\n1 so 1\n\nf15:p 0 0 0 1\npd15 1\n"},
      {"t\n1 0 -1 PD5=0.5 imp:n=1\n2 0 1 pd15 0\n\n1 so 1\n\nf5:n 0 0 0 1\nf15:n 0 0 0 1\n",
       IdKind::Tally, table({{5, 25}, {15, 35}}),
       "t\n1 0 -1 PD25=0.5 imp:n=1\n2 0 1 pd35 0\n\n1 so 1\n\nf25:n 0 0 0 1\nf35:n 0 0 0 1\n"},
      // DD1 and DD2 tell of the DXTRAN spheres; DD5 follows point detector 5.
      {"t\n1 0 -1\n\n1 so 1\n\nf5:n 0 0 0 1\ndd1 0.1 1000\nDD2 0.1\ndd5 0.1\ndd -0.2\n",
       IdKind::Tally, ops::offset_mapping(10),
       "t\n1 0 -1\n\n1 so 1\n\nf15:n 0 0 0 1\ndd1 0.1 1000\nDD2 0.1\ndd15 0.1\ndd -0.2\n"},
      // PHL names pairs of an F6 tally and a bin of it, in two counted lists; bins stay.
      {"t\n1 0 -1\n\n1 so 1\n\nf6 1\nf16 1\nf8 1\nft8 phl 2 6 1 16 2 1 16 1 geb 1 2 3\n",
       IdKind::Tally, ops::offset_mapping(100),
       "t\n1 0 -1\n\n1 so 1\n\nf106 1\nf116 1\nf108 1\n"
       "ft108 phl 2 106 1 116 2 1 116 1 geb 1 2 3\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf6 1\nf8 1\nft8 phl 1 6 1 0\n", IdKind::Tally,
       table({{6, 16}, {1, 99}}), "t\n1 0 -1\n\n1 so 1\n\nf16 1\nf8 1\nft8 phl 1 16 1 0\n"},
      // KPERT lists cells and materials; SSR's OLD and CEL are another run's, NEW this deck's.
      {"t\n1 0 -1\n2 0 1\n\n1 so 1\n\nkpert1 cell=1 2 mat=1 0 rho=-1 1\n"
       "ssr old 7 new 1 cel 2 1\n",
       IdKind::Cell, ops::offset_mapping(10),
       "t\n11 0 -1\n12 0 1\n\n1 so 1\n\nkpert1 cell=11 12 mat=1 0 rho=-1 1\n"
       "ssr old 7 new 1 cel 2 1\n"},
      {"t\n1 0 -1\n2 0 1\n\n1 so 1\n\nkpert1 cell=1 2 mat=1 0 rho=-1 1\n"
       "ssr old 7 1 new 1 cel 2 1\n",
       IdKind::Surface, ops::offset_mapping(10),
       "t\n1 0 -11\n2 0 11\n\n11 so 1\n\nkpert1 cell=1 2 mat=1 0 rho=-1 1\n"
       "ssr old 7 1 new 11 cel 2 1\n"},
      {"t\n1 0 -1\n2 0 1\n\n1 so 1\n\nkpert1 cell=1 2 mat=1 0 rho=-1 1\n", IdKind::Material,
       ops::offset_mapping(10),
       "t\n1 0 -1\n2 0 1\n\n1 so 1\n\nkpert1 cell=1 2 mat=11 0 rho=-1 1\n"},
      // A geometry that is no more than a 0 (`00` too) is void and is never rewritten.
      {"t\n1 0 -1\n2 100 -18.7 00 u=1\n\n1 so 1\n\n", IdKind::Surface, ops::offset_mapping(1000),
       "t\n1 0 -1001\n2 100 -18.7 00 u=1\n\n1001 so 1\n\n"},
      // Universe 0 stays on cells, on data cards and at the ends of interpolations.
      {"t\n1 0 -1 U=0 FILL=0\n2 0 -1 FILL=0:3 0:0 0:0 0 2I 3\n\n1 so 1\n\nu 0 4\n",
       IdKind::Universe, ops::offset_mapping(10),
       "t\n1 0 -1 U=0 FILL=0\n2 0 -1 FILL=0:3 0:0 0:0 0 11 12 13\n\n1 so 1\n\nu 0 14\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 0 2I 3\n\n1 so 1\n\n", IdKind::Universe, table({{0, 7}}),
       "t\n1 0 -1 FILL=0:3 0:0 0:0 0 2I 3\n\n1 so 1\n\n"},
      // A U card's universe written with a point is that whole universe, and moves written
      // whole; its sign stays. Not a whole number, it is no universe.
      {"t\n1 0 -1\n2 0 1 fill=2\n3 0 -1\n4 0 -1\n5 0 -1\n\n1 so 5\n\nu 2.0 j 2. -2e0 2.5\n",
       IdKind::Universe, ops::offset_mapping(1000),
       "t\n1 0 -1\n2 0 1 fill=1002\n3 0 -1\n4 0 -1\n5 0 -1\n\n1 so 5\n\nu 1002 j 1002 -1002 2.5\n"},
      {"t\n1 0 -1\n2 0 1 fill=2\n\n1 so 5\n\n# u\n1 2.0\n", IdKind::Universe, table({{2, 7}}),
       "t\n1 0 -1\n2 0 1 fill=7\n\n1 so 5\n\n# u\n1 7\n"},
      {"t\n1 0 -1\n2 0 1 fill=2\n\n1 so 5\n\nu 2.0 3.\n", IdKind::Universe, table({{3, 5}}),
       "t\n1 0 -1\n2 0 1 fill=2\n\n1 so 5\n\nu 2.0 5\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1\nfm4 2 3 4\nf14 1\n", IdKind::Tally, table({{4, 24}, {14, 4}}),
       "t\n1 0 -1\n\n1 so 1\n\nf24 1\nfm24 2 3 4\nf4 1\n"},
      // An interpolation after a repeat starts from the repeated id.
      {"t\n1 0 -1 FILL=0:5 0:0 0:0 2 2R 2I 8\n\n1 so 1\n\n", IdKind::Universe, table({{4, 40}}),
       "t\n1 0 -1 FILL=0:5 0:0 0:0 2 2R 40 6 8\n\n1 so 1\n\n"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 2R 2I 7\n", IdKind::Cell, table({{3, 30}}),
       "t\n1 0 -1\n\n1 so 1\n\nf4 1 2R 30 5 7\n"},
      // A multiplication in a fill array gives the product of the new universe before it,
      // or the new product is written.
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 1 2 2M 2M\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:3 0:0 0:0 11 12 14 18\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 2 2M 2M 3I 16\n\n1 so 1\n\n", IdKind::Universe, table({{2, 3}}),
       "t\n1 0 -1 FILL=0:3 0:0 0:0 3 4 2M 3I 16\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:2 0:0 0:0 2 -1M 1M\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:2 0:0 0:0 12 -1M 1M\n\n1 so 1\n\n"},
      // A universe written negative moves as the same universe, inside an interpolation too.
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 -1 2I -4\n\n1 so 1\n\n", IdKind::Universe, table({{2, 20}}),
       "t\n1 0 -1 FILL=0:3 0:0 0:0 -1 -20 -3 -4\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 -1 2I -4\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:3 0:0 0:0 -11 2I -14\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 3 2I -3\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:3 0:0 0:0 13 11 -11 -13\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:7 0:0 0:0 -1 6I -8\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:7 0:0 0:0 -11 6I -18\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:7 0:0 0:0 -3 6I 4\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:7 0:0 0:0 -13 -12 -11 0 11 2I 14\n\n1 so 1\n\n"},
      {"t\n1 0 -1 FILL=0:20 0:0 0:0 -10 19I 10\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(10), "t\n1 0 -1 FILL=0:20 0:0 0:0 -20 8I -11 0 11 8I 20\n\n1 so 1\n\n"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    ASSERT_TRUE(ops::renumber(m, c.kind, c.mapping)) << c.deck;
    EXPECT_EQ(m.cst().to_source(), c.out) << c.deck;
  }
}

// The ids two cards would share are found among many, whatever bytes of them differ: two moved
// onto one far past 2^32, one moved onto an id that stays; ids that trade places are not.
TEST(Renumber, DoubledIdsAreFoundAmongMany) {
  std::string cells;
  for (int c = 1; c <= 600; ++c)
    cells += std::to_string(c * 257) + " 0 -1\n";
  Model m = Model::parse("t\n" + cells + "\n1 so 1\n\nnps 1\n");
  constexpr int64_t kFar = (int64_t{1} << 40) + 5;
  IdMapping mapping = table({{257, kFar},
                             {514, kFar},
                             {771, int64_t{1} << 33},
                             {1028, 1285},
                             {1542, 1799},
                             {1799, 1542},
                             {2056, 1}});
  EXPECT_EQ(ops::doubled_ids(m, IdKind::Cell, mapping), (std::vector<int64_t>{1285, kFar}));
  EXPECT_TRUE(ops::doubled_ids(m, IdKind::Cell, ops::offset_mapping(7)).empty());
}

TEST(Renumber, RebuildsOnlyTheIndexOfTheKindAndTheFirstCardKeepsAnId) {
  Model m = Model::parse("t\n1 0 -1 2\n2 0 #1 1\n\n1 so 1\n2 so 2\n\nm5 1001 1\nm5 1002 1\n");
  IdMap cells = m.index(IdKind::Cell);
  ASSERT_TRUE(ops::renumber_surfaces(m, table({{1, 10}})));
  EXPECT_FALSE(m.index(IdKind::Surface).contains(1));
  EXPECT_EQ(m.index(IdKind::Surface).at(10), slot_of(m, "10 so"));
  EXPECT_EQ(m.index(IdKind::Cell), cells);

  IdMap surfaces = m.index(IdKind::Surface);
  ASSERT_TRUE(ops::renumber_materials(m, table({{5, 6}})));
  EXPECT_EQ(m.cst().to_source(),
            "t\n1 0 -10 2\n2 0 #1 10\n\n10 so 1\n2 so 2\n\nm6 1001 1\nm6 1002 1\n");
  EXPECT_EQ(m.index(IdKind::Material).size(), 1u);
  EXPECT_EQ(m.index(IdKind::Material).at(6), slot_of(m, "m6 1001"));
  EXPECT_EQ(m.index(IdKind::Surface), surfaces);

  ASSERT_TRUE(ops::renumber_cells(m, table({{1, 2}})));
  EXPECT_EQ(m.index(IdKind::Cell).size(), 1u);
  EXPECT_EQ(m.index(IdKind::Cell).at(2), slot_of(m, "2 0 -10"));

  IdMap materials = m.index(IdKind::Material);
  ASSERT_TRUE(ops::renumber_universes(m, ops::offset_mapping(3)));
  ASSERT_TRUE(ops::renumber_tallies(m, ops::offset_mapping(3)));
  EXPECT_EQ(m.index(IdKind::Material), materials);
}

// An `m5` after the data block is no material card, as at parse time.
TEST(Renumber, ReindexTakesMaterialsAndTransformsFromDataCardsOnly) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n\nm5 1001 1\ntr7 0 0 0\n");
  ASSERT_FALSE(m.index(IdKind::Material).contains(5));
  m.reindex(IdKind::Material);
  m.reindex(IdKind::Transform);
  EXPECT_FALSE(m.index(IdKind::Material).contains(5));
  EXPECT_TRUE(m.index(IdKind::Material).contains(1));
  EXPECT_TRUE(m.index(IdKind::Transform).empty());
  EXPECT_THROW(m.reindex(IdKind::Universe), std::logic_error);
}

// Enough cells that, on many workers, their ids are read in several pieces: each id, repeated
// next to itself and in another piece, keys its first card.
TEST(Renumber, ReindexOfManyIdsKeysTheFirstCardOfEachId) {
  std::string deck = "t\n";
  for (int j = 0; j < 6000; ++j)
    deck += std::to_string(j * 7919 % 2500 + 1) + " 0 -1\n";
  deck += "\n1 so 1\n\n";
  Model m = Model::parse(deck);
  std::map<int64_t, uint32_t> first;
  for (const Card& c : m.cst().cards())
    if (c.kind() == CardKind::Cell) first.try_emplace(*cell::id(c), c.slot());
  m.reindex(IdKind::Cell);
  const IdMap& index = m.index(IdKind::Cell);
  ASSERT_EQ(index.size(), first.size());
  for (const auto& [id, slot] : first)
    EXPECT_EQ(index.at(id), slot) << id;
}

// A written-out interpolation is lexed again, one token per value, so that whatever reads the
// card next (another renumbering, validation) sees each value as an id of its own.
TEST(Renumber, WrittenOutInterpolationsReadAgainAsSeparateIds) {
  struct Case {
    const char* deck;
    IdKind kind;
    const char* once;   // after {2: 20}
    const char* twice;  // and then an offset by 100
    const char* problem;
  };
  const Case cases[] = {
      {"t\n1 0 -1 FILL=0:3 0:0 0:0 1 2I 4\n2 0 -1\n\n1 so 1\n\nu 1 4\n", IdKind::Universe,
       "t\n1 0 -1 FILL=0:3 0:0 0:0 1 20 3 4\n2 0 -1\n\n1 so 1\n\nu 1 4\n",
       "t\n1 0 -1 FILL=0:3 0:0 0:0 101 120 103 104\n2 0 -1\n\n1 so 1\n\nu 101 104\n",
       "cell 1: fill references undefined universe 103"},
      {"t\n1 0 -1\n     FILL=0:3 0:0 0:0 1 2I 4\n2 0 -1\n\n1 so 1\n\nu 1 4\n", IdKind::Universe,
       "t\n1 0 -1\n     FILL=0:3 0:0 0:0 1 20 3 4\n2 0 -1\n\n1 so 1\n\nu 1 4\n",
       "t\n1 0 -1\n     FILL=0:3 0:0 0:0 101 120 103 104\n2 0 -1\n\n1 so 1\n\nu 101 104\n",
       "cell 1: fill references undefined universe 103"},
      {"t\n1 0 -1\n4 0 -1\n\n1 so 1\n\nf4 1 2I 4\n", IdKind::Cell,
       "t\n1 0 -1\n4 0 -1\n\n1 so 1\n\nf4 1 20 3 4\n",
       "t\n101 0 -1\n104 0 -1\n\n1 so 1\n\nf4 101 120 103 104\n",
       "data card f4: references undefined cell 103"},
  };
  for (const Case& c : cases) {
    Model m = Model::parse(c.deck);
    ASSERT_TRUE(ops::renumber(m, c.kind, table({{2, 20}})));
    ASSERT_EQ(m.cst().to_source(), c.once);
    ASSERT_TRUE(ops::renumber(m, c.kind, ops::offset_mapping(100)));
    EXPECT_EQ(m.cst().to_source(), c.twice);
    std::vector<Problem> problems = ops::validate(m);
    ASSERT_FALSE(problems.empty()) << c.deck;
    EXPECT_EQ(problems.front().text(), c.problem);
  }
}

// Values written out of an interpolation (every other id of it moves) go onto lines of five
// blanks where they would pass column 80, which MCNP does not read past; what followed them
// stays after them.
TEST(Renumber, WrittenOutValuesKeepWithinEightyColumns) {
  struct Case {
    std::string deck;
    IdKind kind;
    std::string out;
  } cases[] = {
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 38I 40 $ all\nf14 1 3I 5\n", IdKind::Cell,
       "t\n1 0 -1\n\n1 so 1\n\n"
       "f4 1 200 3 400 5 600 7 800 9 1000 11 1200 13 1400 15 1600 17 1800 19 2000 21\n"
       "     2200 23 2400 25 2600 27 2800 29 3000 31 3200 33 3400 35 3600 37 3800 39\n"
       "     40 $ all\n"
       "f14 1 200 3 400 5\n"},
      {"t\n1 0 -1 lat=1 FILL=0:30 0:0 0:0 1 29I 31 $ row\n\n1 so 1\n\n", IdKind::Universe,
       "t\n1 0 -1 lat=1 FILL=0:30 0:0 0:0 1 200 3 400 5 600 7 800 9 1000 11 1200 13 1400 15\n"
       "     1600 17 1800 19 2000 21 2200 23 2400 25 2600 27 2800 29 3000 31 $ row\n\n1 so 1\n\n"},
  };
  for (const Case& c : cases) {
    Model m = Model::parse(c.deck);
    ops::RenumberMap evens;
    for (int64_t id = 2; id < 40; id += 2)
      evens.emplace(id, 100 * id);
    ASSERT_TRUE(ops::renumber(m, c.kind, ops::renumber_mapping(evens)));
    EXPECT_EQ(m.cst().to_source(), c.out);
    // The values read back as the ids they are: an offset moves each of them.
    Model again = Model::parse(m.cst().to_source());
    ASSERT_TRUE(ops::renumber(m, c.kind, ops::offset_mapping(1000)));
    ASSERT_TRUE(ops::renumber(again, c.kind, ops::offset_mapping(1000)));
    EXPECT_EQ(m.cst().to_source(), again.cst().to_source());
  }
}

// The texts of every token of the deck, in order.
std::vector<std::string> token_texts(const Model& m) {
  std::vector<std::string> out;
  for (const Card& card : m.cst().cards())
    for (size_t i = 0; i < card.tokens().size(); ++i)
      out.emplace_back(card.token_text(i));
  return out;
}

// The surfaces from -`first` to -`last`, each moved by `by`, joined by `join`.
std::string surfaces(int first, int last, int by = 0, std::string_view join = " ") {
  std::string out;
  for (int k = first; k <= last; ++k)
    out += (k > first ? std::string(join) : "") + "-" + std::to_string(k + by);
  return out;
}

// A line that ids grow past what MCNP reads breaks before a value onto a line of five blanks:
// within 80 columns for a line of at most 80, within 128 for a longer one, and no longer than
// it was for one past 128. What followed stays after the moved values; a line that still fits
// is left as it is, and a vertical-format row, which cannot be continued, is never broken.
TEST(Renumber, LengthenedLinesKeepWithinTheColumnsMcnpReads) {
  struct Case {
    std::string cells;
    IdKind kind;
    std::string out;
  } cases[] = {
      // 78 columns.
      {"1 0 " + surfaces(1, 20) + " $ n\n", IdKind::Surface,
       "1 0 " + surfaces(1, 12, 1000) + "\n     " + surfaces(13, 20, 1000) + " $ n\n"},
      // 106 and 154 columns.
      {"1 0 " + surfaces(1, 28) + "\n", IdKind::Surface,
       "1 0 " + surfaces(1, 20, 1000) + "\n     " + surfaces(21, 28, 1000) + "\n"},
      {"1 0 " + surfaces(1, 40) + "\n", IdKind::Surface,
       "1 0 " + surfaces(1, 25, 1000) + "\n     " + surfaces(26, 40, 1000) + "\n"},
      // The cell's own id grows; only the line it stands on breaks.
      {"1 0 " + surfaces(10, 28) + "\n     imp:n=1\n", IdKind::Cell,
       "1001 0 " + surfaces(10, 27) + "\n     -28\n     imp:n=1\n"},
      {"1 0 " + surfaces(1, 12) + "\n", IdKind::Surface, "1 0 " + surfaces(1, 12, 1000) + "\n"},
      {"1 0 -1 u=2 $ " + std::string(60, 'x') + "\n", IdKind::Universe,
       "1 0 -1 u=1002 $ " + std::string(60, 'x') + "\n"},
      {"1 0 -1 imp:n=1 u=2 $ " + std::string(58, 'x') + "\n", IdKind::Universe,
       "1 0 -1 imp:n=1\n     u=1002 $ " + std::string(58, 'x') + "\n"},
      // The growth comes out of the blanks before a comment, which stays where it stood.
      {"1 0 " + surfaces(1, 3) + std::string(60, ' ') + "$ xxxxx\n", IdKind::Surface,
       "1 0 " + surfaces(1, 3, 1000) + std::string(51, ' ') + "$ xxxxx\n"},
      // A geometry written without blanks breaks between its terms.
      {"1 0 (" + surfaces(1, 19, 0, ":") + ")\n", IdKind::Surface,
       "1 0 (" + surfaces(1, 12, 1000, ":") + ":\n     " + surfaces(13, 19, 1000, ":") + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    Model m = Model::parse("t\n" + c.cells + "\n1 so 1\n\nnps 1\n");
    ASSERT_TRUE(ops::renumber(m, c.kind, ops::offset_mapping(1000)));
    EXPECT_EQ(m.cst().to_source().substr(0, c.out.size() + 2), "t\n" + c.out);
    EXPECT_EQ(m.cst().to_source(), Model::parse(m.cst().to_source()).cst().to_source());
    // Back down, every token is as it was; the breaks stay.
    ASSERT_TRUE(ops::renumber(m, c.kind, ops::offset_mapping(-1000)));
    EXPECT_EQ(token_texts(m), token_texts(Model::parse("t\n" + c.cells + "\n1 so 1\n\nnps 1\n")));
  }
  // A vertical-format row stays one line.
  std::string row = "100001 1 1 8 $ " + std::string(64, 'x') + "\n";
  Model m = Model::parse("t\n100001 0 -1\n\n1 so 1\n\n# imp:n imp:p u\n" + row);
  ASSERT_TRUE(ops::renumber(m, IdKind::Universe, ops::offset_mapping(1000)));
  EXPECT_TRUE(m.cst().to_source().ends_with("# imp:n imp:p u\n100001 1 1 1008 $ " +
                                            std::string(64, 'x') + "\n"));
}

// Cards whose lines are broken are written with the other rewritten cards, one after the
// other in the rewrite's blocks: each in a block of its own scatters a deck's cards, and a
// merge of offset models read them twice as slowly.
TEST(Renumber, BrokenCardsAreWrittenSideBySide) {
  std::string deck = "t\n";
  for (int c = 1; c <= 2000; ++c)
    deck += std::to_string(c) + " 0 " + surfaces(1, 20) + "\n";
  Model m = Model::parse(deck + "\n1 so 1\n\nnps 1\n");
  ASSERT_TRUE(ops::renumber(m, IdKind::Surface, ops::offset_mapping(1000)));
  size_t broken = 0, side_by_side = 0;
  const Card* before = nullptr;
  for (const Card& card : m.cst().cards()) {
    if (card.kind() != CardKind::Cell) continue;
    broken += card.text().find("\n     ") != std::string_view::npos;
    side_by_side += before && before->text().data() + before->text().size() == card.text().data();
    before = &card;
  }
  EXPECT_EQ(broken, 2000u);
  // Each piece of the deck that the pool rewrites has blocks of its own.
  EXPECT_GE(side_by_side, 1999 - pool::pieces(m.cst().size()));
}

// In a deck whose lines end in CR LF, every line renumbering breaks ends so too: a lengthened
// line, and values written out of an interpolation.
TEST(Renumber, BrokenLinesEndAsTheDecksLinesDo) {
  std::string comment = " $ " + std::string(64, 'x');
  Model m = Model::parse("t\r\n1 0 " + surfaces(1, 20) + " $ n\r\n\r\n1 so 1\r\n\r\n" +
                         "f4 1 38I 40" + comment + "\r\n");
  ASSERT_TRUE(ops::renumber(m, IdKind::Surface, ops::offset_mapping(1000)));
  ASSERT_TRUE(ops::renumber(m, IdKind::Cell, table({{2, 200}})));
  EXPECT_EQ(m.cst().to_source(),
            "t\r\n1 0 " + surfaces(1, 12, 1000) + "\r\n     " + surfaces(13, 20, 1000) +
                " $ n\r\n\r\n1001 so 1\r\n\r\nf4 1 200 3 36I\r\n     40" + comment + "\r\n");
}

TEST(Renumber, UnfollowedReferencesAreReportedAndTheRestMoves) {
  Model m = Model::parse("t\n1 0 -1\n5 0 -1\n\n1 so 1\n\nF4 1 2ILOG 5\n");
  std::vector<ops::Unfollowed> found = ops::unfollowed(m, IdKind::Cell);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text(), "F4: `2ILOG` among cell numbers stands for ids it does not write");
  EXPECT_EQ(
      m.cst().get(found[0].slot)->text().substr(found[0].start, found[0].end - found[0].start),
      "2ILOG");
  EXPECT_TRUE(ops::unfollowed(m, IdKind::Surface).empty());
  // The move lists them as a read of the deck before it does.
  std::expected<std::vector<ops::Unfollowed>, Refusal> moved =
      ops::renumber_listing(m, IdKind::Cell, table({{1, 10}, {5, 50}}));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, found);
  EXPECT_EQ(m.cst().to_source(), "t\n10 0 -1\n50 0 -1\n\n1 so 1\n\nF4 10 2ILOG 50\n");
}

// A refused call names the first id it could not write, in document order, and leaves the
// deck and its indices as they were.
TEST(Renumber, RefusesIdsOutsideTheRangeOrNotPositiveAndChangesNothing) {
  std::string big = std::to_string(kMax);
  const std::string kTallies =
      "t\n1 1 -1 -1\n2 0 1\n\n1 so 5\n\nm1 1001 1\nf4:n 1\nfc4 flux\nfm4 1 1 -4\nf2:n 1\n"
      "fmesh14:n geom=xyz origin=-5 -5 -5 imesh 5 jmesh 5 kmesh 5\nfir5:p 0 0 0\n";
  struct {
    std::string deck;
    IdKind kind;
    IdMapping mapping;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {"t\n" + big + " 0 -1\n\n1 so 1\n\n", IdKind::Cell, ops::offset_mapping(1),
       ErrorCode::IdsOverflow,
       "cell ids offset by 1 leave the 64-bit range at 9223372036854775807"},
      {"t\n2 0 -1\n1 0 -1\n\n1 so 1\n\n", IdKind::Cell, ops::offset_mapping(kMax),
       ErrorCode::IdsOverflow,
       "cell ids offset by 9223372036854775807 leave the 64-bit range at 2"},
      {"t\n1 0 -5\n\n5 so 1\n\n", IdKind::Surface, ops::offset_mapping(-10),
       ErrorCode::IdNotPositive, "surface 5 would become -5; ids must be positive"},
      {"t\n1 0 -1\n5 0 -1\n\n1 so 1\n\n", IdKind::Cell, table({{5, -1}}), ErrorCode::IdNotPositive,
       "cell 5 would become -1; ids must be positive"},
      {"t\n1 0 -1 u=3\n\n1 so 1\n\n", IdKind::Universe, table({{3, 0}}), ErrorCode::IdNotPositive,
       "universe 3 would become 0; ids must be positive"},
      // A value written out of an interpolation is checked as well.
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1 2I 4\n", IdKind::Cell, table({{2, 0}}),
       ErrorCode::IdNotPositive, "cell 2 would become 0; ids must be positive"},
      // So is one left inside a split interpolation: the first in document order.
      {"t\n1 0 -1 FILL=0:40 0:0 0:0 -20 39I 20\n\n1 so 1\n\n", IdKind::Universe,
       ops::offset_mapping(-5), ErrorCode::IdNotPositive,
       "universe 5 would become 0; ids must be positive"},
      {"t\n1 0 -1\n\n1 so 1\n\nf4 1\nf14 1\n", IdKind::Tally, ops::offset_mapping(-10),
       ErrorCode::IdNotPositive, "tally 4 would become -6; ids must be positive"},
      // A tally's number tells its type: an F tally's last digit, and an FMESH number ends in 4.
      {kTallies, IdKind::Tally, ops::offset_mapping(5), ErrorCode::TallyType,
       "tally 4 would become 9: the last digit of a tally's number is its type"},
      {kTallies, IdKind::Tally, table({{4, 14}, {2, 5}}), ErrorCode::TallyType,
       "tally 2 would become 5: the last digit of a tally's number is its type"},
      {kTallies, IdKind::Tally, table({{14, 15}}), ErrorCode::MeshTallyNumber,
       "tally 14 would become 15: an FMESH tally's number ends in 4"},
      {kTallies, IdKind::Tally, table({{5, 6}}), ErrorCode::TallyType,
       "tally 5 would become 6: the last digit of a tally's number is its type"},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    Model before = m;
    std::expected<void, Refusal> result = ops::renumber(m, c.kind, c.mapping);
    ASSERT_FALSE(result) << c.deck;
    EXPECT_EQ(result.error().code, c.code) << c.deck;
    EXPECT_EQ(result.error().text(), c.message) << c.deck;
    EXPECT_EQ(m.cst().to_source(), before.cst().to_source()) << c.deck;
    EXPECT_EQ(m.index(IdKind::Cell), before.index(IdKind::Cell));
    EXPECT_EQ(m.index(IdKind::Surface), before.index(IdKind::Surface));
  }
}

// Ids already at or below zero that a call leaves alone are no reason to refuse it.
TEST(Renumber, IdsThatKeepTheirValueAreNeverRefused) {
  Model m = Model::parse("t\n1 0 -1\n\n1 so 1\n\nf4 1 -05\n");
  ASSERT_TRUE(ops::renumber_cells(m, table({{1, 3}})));
  EXPECT_EQ(m.cst().to_source(), "t\n3 0 -1\n\n1 so 1\n\nf4 3 -5\n");
}

// Counts far too large to walk: the decision is made without walking, and a word too long to
// write out stays as written.
TEST(Renumber, HugeInterpolationsAreDecidedWithoutWalkingThem) {
  std::string word = std::to_string(kMax - 6) + "I ";
  std::string deck = "t\n5 0 -1\n\n1 so 1\n\nf4 5 " + word + std::to_string(kMax) + "\n";
  struct {
    IdMapping mapping;
    std::string tail;
  } cases[] = {
      // To be written out, but too long: kept as written.
      {table({{7, 70}}), word + std::to_string(kMax)},
      {table({{kMax, kMax - 1}}), word + std::to_string(kMax - 1)},
      {table({{-4, 9}, {kMax - 3, kMax - 3}}), word + std::to_string(kMax)},
      {ops::offset_mapping(-1), word + std::to_string(kMax - 1)},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(deck);
    ASSERT_TRUE(ops::renumber_cells(m, c.mapping));
    std::string text = m.cst().to_source();
    EXPECT_TRUE(text.ends_with(c.tail + "\n")) << text;
  }
  IdMapping two = table({{2, 20}});
  ops::CardMapping walked(two, IdKind::Cell);
  auto edit = ops::interpolate(0, "3I", 3, 1, 5, walked);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->view(), "20 3 4");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// More than 100,000 cards holding ids of every kind in every form the passes rewrite.
std::string large_deck() {
  std::string s = "large\n";
  auto n = [](int64_t v) { return std::to_string(v); };
  for (int i = 1; i <= 45000; ++i) {
    s += n(i) + " " + (i % 5 ? n(i % 20 + 1) + " -1.0" : "0") + " -" + n(i) + " " + n(i + 1) +
         ".2 #" + n(i % 100 + 1);
    if (i % 7 == 0) s += " u=" + n(i % 30 + 1);
    if (i % 11 == 0) s += " fill=0:2 0:0 0:0 " + n(i % 9 + 1) + " 1I " + n(i % 9 + 3);
    if (i % 13 == 0) s += " trcl=" + n(i % 10 + 1);
    s += "\n";
    if (i % 17 == 0) s += n(i + 100000) + " like " + n(i) + " but u=" + n(i % 4) + "\n";
  }
  s += "\n";
  for (int i = 1; i <= 45001; ++i)
    s += (i % 23 ? "" : "*") + n(i) + (i % 3 ? " " : " " + n(i % 10 + 1) + " ") + "px 0\n";
  s += "\n";
  for (int i = 1; i <= 20; ++i)
    s += "m" + n(i) + " 1001 1\n";
  for (int i = 1; i <= 10; ++i)
    s += "tr" + n(i) + " 0 0 0\n";
  for (int i = 1; i <= 3000; ++i) {
    s += "f" + n(10 * i + 4) + " " + n(i) + " 3I " + n(i + 8) + " " + n(i + 20) + "[0 0 0]\n" +
         "fm" + n(10 * i + 4) + " 1 " + n(i % 20 + 1) + "\nf" + n(10 * i + 2) + " " + n(i) + ".3 " +
         n(i + 1) + "\n";
    // Cell numbers that renumbering cannot follow, spread over the data block.
    if (i % 6 == 0) s += "f" + n(10 * i + 40004) + " " + n(i) + " 2ilog " + n(i + 5) + "\n";
  }
  s += "u 1 2 3 0 4\n";
  return s;
}

// Every kind renumbered by a table (a reversal of the first ids) and offset, one after the
// other; the references each could not follow, then the text, written into a file by a fresh
// process whose pool has `size` workers.
std::string renumbered_apart(const std::string& text, const char* size, bool many) {
  std::string path = test::scratch_path(std::string("renumber_") + size);
  test::ScopedEnv env("RAYON_NUM_THREADS", size);
  // The model goes before the child exits, so a leak check sees nothing left.
  auto run = [&] {
    Model m = Model::parse(text);
    bool ok = true;
    std::string listed;
    for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform,
                        IdKind::Universe, IdKind::Tally}) {
      ops::RenumberMap map;
      // A tally keeps its last digit, its type.
      for (int64_t id = 1; id <= 50000; id += 3)
        map.emplace(id, kind == IdKind::Tally ? 120000 - id / 10 * 10 + id % 10 : 120001 - id);
      std::expected<std::vector<ops::Unfollowed>, Refusal> left =
          ops::renumber_listing(m, kind, ops::renumber_mapping(std::move(map)));
      ok = ok && left && ops::renumber(m, kind, ops::offset_mapping(1000));
      for (const ops::Unfollowed& u : left.value_or(std::vector<ops::Unfollowed>{}))
        listed += u.text() + " at " + std::to_string(u.start) + "\n";
    }
    std::ofstream out(path);
    out << listed << m.cst().to_source();
    return ok && !listed.empty();
  };
  EXPECT_EXIT(std::exit(run() && (pool::workers() > 1) == many ? 0 : 1), testing::ExitedWithCode(0),
              "");
  std::string out = test::read_file(path);
  std::remove(path.c_str());
  return out;
}

TEST(RenumberDeathTest, OneWorkerWritesWhatManyWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (tbb::info::default_concurrency() < 2)
    GTEST_SKIP() << "one processor to run on: no pool of many workers";
  std::string text = large_deck();
  ASSERT_GT(Model::parse(text).cst().size(), 100000u);
  std::string one = renumbered_apart(text, "1", false);
  ASSERT_NE(one, text);
  EXPECT_EQ(renumbered_apart(text, "7", true), one);
}

// On a deck the pool cuts into many pieces, pieces after the refusal have their edits found
// too: the first refusal in document order is the one given, and no card changes.
TEST(Renumber, RefusalInALargeDeckIsTheFirstAndChangesNothing) {
  Model m = Model::parse(large_deck());
  Model before = m;
  ops::RenumberMap map;
  for (int64_t id = 1; id <= 45001; ++id)
    map.emplace(id, id + 100000);
  map[40000] = -5;
  map[20000] = 0;
  std::expected<void, Refusal> result =
      ops::renumber(m, IdKind::Surface, ops::renumber_mapping(std::move(map)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "surface 20000 would become 0; ids must be positive");
  EXPECT_EQ(m.cst().to_source(), before.cst().to_source());
  EXPECT_EQ(m.index(IdKind::Surface), before.index(IdKind::Surface));
  EXPECT_EQ(m.cst().data_version(), before.cst().data_version());
}

std::vector<std::string> messages(const Model& m) {
  std::vector<std::string> out;
  for (const Diagnostic& d : m.diagnostics())
    out.push_back(d.message);
  return out;
}

using test::Corpus;

// Each deck's cells shuffled, and its surfaces offset: the text parses again with as many
// diagnostics, and validates to the same problems with their ids moved.
TEST_F(Corpus, RenumberedDecksParseAndValidateAlike) {
  for (const std::filesystem::path& path : files) {
    std::string text = test::read_file(path);
    Model m = Model::parse(text);
    std::vector<int64_t> ids;
    for (const auto& [id, slot] : m.index(IdKind::Cell))
      ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    std::vector<int64_t> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(ids.size()));
    ops::RenumberMap map;
    for (size_t i = 0; i < ids.size(); ++i)
      map.emplace(ids[i], shuffled[i]);
    struct {
      IdKind kind;
      IdMapping mapping;
    } steps[] = {{IdKind::Cell, ops::renumber_mapping(map)},
                 {IdKind::Surface, ops::offset_mapping(1000)}};
    for (const auto& step : steps) {
      std::vector<Problem> expected = test::moved(ops::validate(m), step.kind, step.mapping);
      std::vector<std::string> before = messages(Model::parse(m.cst().to_source()));
      ASSERT_TRUE(ops::renumber(m, step.kind, step.mapping)) << path;
      Model again = Model::parse(m.cst().to_source());
      EXPECT_EQ(messages(again).size(), before.size()) << path;
      EXPECT_EQ(ops::validate(again), expected) << path << " " << id_kind_word(step.kind);
    }
  }
}

}  // namespace
}  // namespace quarvel
