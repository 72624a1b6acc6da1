/*
 * Tests of ops::validate, which parses a deck with Model::parse and reports each reference to an
 * id that no card defines. Most tests compare the text of the returned problems against an
 * expected list. That list is written in the order the validator sorts problems, with repeats
 * already removed. Other tests cover the helpers the checks rely on: wrapping_abs, ops::IdTable
 * compared against IdMap, and the ordering of Problem values. A death test runs the same large
 * deck in separate processes with one worker and with seven, and checks that the output is
 * identical. The corpus test checks only that every deck's problems come sorted and without
 * adjacent duplicates.
 */
#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/model/idmap.hpp"
#include "corpus.hpp"
#include "env.hpp"
#include "ops/id_table.hpp"
#include "ops/validate.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

// Keeps the validator's order, so EXPECT_EQ compares readable strings and prints both lists when
// they differ.
std::vector<std::string> texts(const std::vector<Problem>& problems) {
  std::vector<std::string> out;
  for (const Problem& p : problems)
    out.push_back(p.text());
  return out;
}

// Expected vectors must list problems in the validator's sorted order, because the vectors are
// compared element by element.
std::vector<std::string> validate(const std::string& deck) {
  return texts(ops::validate(Model::parse(deck)));
}

// Every reference here resolves: #2 names cell 2, fill=5 is carried by cell 2, (3) and surface 2's
// transform are tr3, the FILL data card's 6 is cell 3's u=6, and cf4, fm4 and sf4 name cell 1,
// material 1 and surface 2.
TEST(Validate, CleanDeckHasNoProblems) {
  EXPECT_EQ(validate("clean\n"
                     "1 1 -1.0 -1 2 #2 imp:n=1 fill=5 (3)\n"
                     "2 0 1 -2 u=5 imp:n=1\n"
                     "3 like 2 but u=6\n"
                     "\n"
                     "1 so 1\n"
                     "2 3 px 0\n"
                     "\n"
                     "m1 1001 1\n"
                     "tr3 0 0 0\n"
                     "f4:n 1 2\n"
                     "cf4 1\n"
                     "fm4 (1 1)\n"
                     "sf4 2\n"
                     "fill 0 0 6\n"),
            std::vector<std::string>{});
}

// Every variant, most more than once and in a scrambled order, with repeats.
TEST(Validate, SortedByVariantThenFieldsWithoutRepeats) {
  // Cell 5 names surface 8 twice but expects one problem. Surfaces 4 and 9 have negative
  // transforms, so they name surfaces 12 and 2. Talnp's tallies 3 and 1 come out as 1 then 3.
  std::string deck =
      "all seven\n"
      "7 0 -8 fill=8\n"
      "5 4 -1.0 -8 -8 3 #6 imp:n=1\n"
      "-1 like 99 but u=3\n"
      "6 0 1\n"
      "\n"
      "1 77 so 1\n"
      "3 so 1\n"
      "9 -2 px 0\n"
      "4 -12 px 0\n"
      "\n"
      "talnp 3 1\n"
      "pert1:n cell=12 mat=10\n"
      "fm14 (1 2)\n"
      "cf14 30 30\n";
  // Cell problems are grouped by kind: surfaces, then materials, cells and fill universes. Inside
  // a group they order by referenced id and then by cell, so cells 5 and 7 on surface 8 come
  // before cell 5's material. Surface problems follow, then data cards by name.
  EXPECT_EQ(validate(deck), (std::vector<std::string>{
                                "cell 5: references undefined surface 8",
                                "cell 7: references undefined surface 8",
                                "cell 5: references undefined material 4",
                                "cell 0: references undefined cell 99",
                                "cell 7: fill references undefined universe 8",
                                "surface 1: references undefined transform 77",
                                "surface 4: references undefined surface 12",
                                "surface 9: references undefined surface 2",
                                "data card cf14: references undefined cell 30",
                                "data card fm14: references undefined material 2",
                                "data card pert1: references undefined cell 12",
                                "data card pert1: references undefined material 10",
                                "data card talnp: references undefined tally 1",
                                "data card talnp: references undefined tally 3",
                            }));
}

// Each case is a small deck with the exact problems it must produce; the case name is streamed on
// failure so a broken rule is identified.
TEST(Validate, Rules) {
  struct {
    std::string name;
    std::string deck;
    std::vector<std::string> problems;
  } cases[] = {
      {"the sign of a surface does not matter",
       "t\n1 0 -2 3\n\n",
       {"cell 1: references undefined surface 2", "cell 1: references undefined surface 3"}},
      {"a void cell names no material", "t\n1 0 -1\n\n1 so 1\n", {}},
      {"a geometry entry `5.` is surface 5",
       "t\n1 0 -5. 1.\n\n1 so 1\n\nf2 7.\n",
       {"cell 1: references undefined surface 5", "data card f2: references undefined surface 7"}},
      {"a universe defined only by a negative U", "t\n1 0 -1 fill=5\n2 0 -1 u=-5\n\n1 so 1\n", {}},
      {"a universe defined only by a U data card",
       "t\n1 0 -1 fill=5\n2 0 -1\n\n1 so 1\n\nu 0 5\n",
       {}},
      {"a universe of a vertical-format U column",
       "t\n1 0 -1 fill=5\n2 0 -1\n\n1 so 1\n\n# u\n1 0\n2 5\n",
       {}},
      {"parameters named in any case",
       "t\n1 0 -1 *FILL=5 (0 0 0)\n2 0 -1 U=-5\n3 0 -1 Fill=7\n\n1 so 1\n",
       {"cell 3: fill references undefined universe 7"}},
      {"FILL=0 is never a problem", "t\n1 0 -1 fill=0\n\n1 so 1\n", {}},
      {"a negative fill universe is looked up by its absolute value",
       "t\n1 0 -1 fill=-6\n2 0 -1 u=6\n\n1 so 1\n",
       {}},
      {"every entry of a fill array",
       "t\n1 0 -1 lat=1 fill=0:2 0:0 0:0 4 0 5\n2 0 -1 u=4\n\n1 so 1\n",
       {"cell 1: fill references undefined universe 5"}},
      {"an unreadable FILL is passed over", "t\n1 0 -1 fill=x\n\n1 so 1\n", {}},
      {"a missing transform of a surface",
       "t\n\n1 7 px 0\n",
       {"surface 1: references undefined transform 7"}},
      {"a negative transform number names the surface it is periodic with",
       "t\n1 0 -1 2 -3\n\n1 so 5\n2 pz 0\n3 -2 pz 5\n\n",
       {}},
      {"a periodic surface that is missing",
       "t\n1 0 -1 -3\n\n1 so 5\n3 -2 pz 5\n\ntr2 0 0 0\n",
       {"surface 3: references undefined surface 2"}},
      {"a transform number 0", "t\n\n1 0 px 0\n", {"surface 1: references undefined transform 0"}},
      {"a MAT parameter names a material, MAT=0 none",
       "t\n1 1 -1 -1\n2 like 1 but mat=5\n3 like 1 but MAT=0\n4 like 1 but mat=1\n\n1 so 1\n\n"
       "m1 1001 1\n",
       {"cell 2: references undefined material 5"}},
      {"EMBED names its background cell and the pseudo-cells at the even places of MATCELL",
       "t\n1 0 -1 u=1\n2 0 1 u=2\n\n1 so 1\n\n"
       "embed1 meshgeo=abaqus mgeoin=mesh.inp background=2 matcell= 7 1 8 3 calc_vols=yes\n"
       "embed2 background 9 matcell 1 2\n",
       {"data card embed1: references undefined cell 3",
        "data card embed2: references undefined cell 9"}},
      {"EMBEDn names a universe that some cell must carry",
       "t\n1 0 -1 fill=2\n2 100 -18.7 0 u=2\n\n1 so 1\n\nm100 1001 1\n"
       "embed1 background=1\nembed2 background=1\n",
       {"data card embed1: references undefined universe 1"}},
      {"every level of a source path is a cell",
       "t\n10 0 -1\n\n1 so 1\n\nsdef cel=d3\nsi3 L (10 < 0 < 50[0:2 0:1 0])\n",
       {"data card si3: references undefined cell 50"}},
      {"BURN names materials; an OMIT material -1 is every material",
       "t\n\n\nm1 1001 1\nburn mat=1 2 omit=-1 1 1001 3 1 8016\n",
       {"data card burn: references undefined material 2",
        "data card burn: references undefined material 3"}},
      {"OMIT written with commas names the material of each group",
       "t\n\n\nm1 1001 1\nburn mat=1 omit=2,2,1001,8016,1,1,3\n",
       {"data card burn: references undefined material 2"}},
      {"PHL names F6 tallies; its bins are no tallies",
       "t\n1 0 -1\n\n1 so 1\n\nf6 1\nf8 1\nft8 phl 1 6 9 2 16 3 26 4\n",
       {"data card ft8: references undefined tally 16",
        "data card ft8: references undefined tally 26"}},
      {"SSR names another run's surfaces with OLD and cells with CEL, this deck's with NEW",
       "t\n1 0 -1\n\n1 so 1\n\nssr old 7 8 new 1 9 cel 100\n",
       {"data card ssr: references undefined surface 9"}},
      {"KPERT names cells and materials",
       "t\n1 0 -1\n\n1 so 1\n\nkpert1 cell=1 5 mat=0 3\n",
       {"data card kpert1: references undefined cell 5",
        "data card kpert1: references undefined material 3"}},
      {"a tally chain names a universe with U=",
       "t\n1 0 -1 u=2\n\n1 so 1\n\nf4:n (u=2 < 1) (u=3)\nf1:n (1 < 1 < 7)\nmpn4 1001\n",
       {"data card f1: references undefined cell 7",
        "data card f4: references undefined universe 3",
        "data card mpn4: references undefined material 4"}},
      {"a material on a data card",
       "t\n\n\nfm14 (1 2)\n",
       {"data card fm14: references undefined material 2"}},
      {"a FILL column of a vertical-format table",
       "t\n1 0 -1\n\n1 so 1\n\n# fill\n1 9\n",
       {"data card #: references undefined universe 9"}},
      {"the own number of a modifier is not looked up",
       "t\n1 0 -1\n\n1 so 1\n\nf4 1\ncf4 5\nfc9 x\n",
       {"data card cf4: references undefined cell 5"}},
      {"FMESH and FIC define tallies",
       "t\n\n\nfmesh14:n geom=xyz\nfic24 x\ntalnp 14 24 34\n",
       {"data card talnp: references undefined tally 34"}},
      {"a surface facet and lattice indices are cut from the id",
       "t\n1 0 -1\n\n1 so 1\n\nf2 1.3 2.1\nf4 1[0 0 0] 3[1 0 0]\n",
       {"data card f2: references undefined surface 2",
        "data card f4: references undefined cell 3"}},
      {"a data card id of 0 and an id that does not read are passed over",
       "t\n\n\ncf4 0 1.3\n",
       {}},
      {"the unread parts of a card are not problems", "t\n\n\nsdef cel=abc\n", {}},
      {"a READ card is not checked as a cell", "t\nread file=x.i\n\n\n", {}},
      {"a READ card neither defines nor refers to anything, in either block",
       "t\nread 0 -2 #9 u=4\n1 0 -1 fill=4\n\n1 so 1\nread 7 px 0\n\n",
       {"cell 1: fill references undefined universe 4"}},
      // An interpolation between two ids names the ids between them, and a stretch of them
      // that is missing is one problem, joined to the missing ids beside it; ids written one by
      // one with no interpolation among them stay apart.
      {"an interpolation names the cells between its ends",
       "t\n1 0 -1\n2 0 -1\n4 0 -1\n5 0 -1\n\n1 so 1\n\nf4:n 1 3i 5\n",
       {"data card f4: references undefined cell 3"}},
      {"a missing stretch is one problem",
       "t\n1 0 -1\n500 0 -1\n\n1 so 1\n\nf4:n 1 998i 1000 2000\nf14:n 3 4 5 6 3I 10 11 I 13\n"
       "f24:n 3 4\n",
       {"data card f14: references undefined cells 3 to 13",
        "data card f24: references undefined cell 3", "data card f24: references undefined cell 4",
        "data card f4: references undefined cells 2 to 499",
        "data card f4: references undefined cells 501 to 1000",
        "data card f4: references undefined cell 2000"}},
      {"a stretch with a step, and an interpolation across 0 by magnitudes",
       "t\n1 0 -1\n14 0 -1\n\n1 so 1\n\nf4:n 9 10 4i 20 22\nf14:n -3 5i 3\n",
       {"data card f14: references undefined cells 2 to 3",
        "data card f4: references undefined cell 9",
        "data card f4: references undefined cells 10 to 12 in steps of 2",
        "data card f4: references undefined cells 16 to 22 in steps of 2"}},
      {"an interpolation that lands on no whole ids names none",
       "t\n1 0 -1\n\n1 so 1\n\nf4:n 1 2i 6 1 3 0i 4\n",
       {"data card f4: references undefined cell 3", "data card f4: references undefined cell 4",
        "data card f4: references undefined cell 6"}},
      {"universes a U data card defines by interpolation are no references, even on a card "
       "that has more entries than cells",
       "t\n1 0 -1\n2 0 -1\n\n1 so 1\n\nu 0 2 1i 4\n",
       {}},
      {"a lattice fill interpolation, one problem per missing stretch",
       "t\n10 0 -1 lat=1 u=2 fill=0:7 0:0 0:0 1 6I 8\n11 0 -1 lat=1 fill=0:7 0:0 0:0 3 2I 12 6 "
       "-6 I 6\n12 0 -1 u=9\n\n1 so 1\n",
       {"cell 10: fill references undefined universe 1",
        "cell 10: fill references undefined universes 3 to 8",
        "cell 11: fill references undefined universes 3 to 6 in steps of 3",
        "cell 11: fill references undefined universe 12"}},
      {"the smallest id keeps its sign as its absolute value",
       "t\n\n\ntalnp -9223372036854775808\n",
       {"data card talnp: references undefined tally -9223372036854775808"}},
  };
  // Runs every case even after one fails, since EXPECT_EQ does not stop the loop.
  for (const auto& c : cases)
    EXPECT_EQ(validate(c.deck), c.problems) << c.name;
}

// A cell's TRCL and the transforms of its FILL name TR cards as a TRCL data card does; values
// written inline in parentheses name none.
TEST(Validate, TransformsOfCells) {
  // Appended to each case's cells: it defines surface 1 and transforms 9 and 4, so only other
  // transform numbers can be missing. The leading newline ends the cell block.
  const std::string surfaces = "\n1 so 1\n\ntr9 0 0 0\n*tr4 0 0 0 90 0 90 90 90 0\n";
  struct {
    std::string name;
    std::string cells;
    std::vector<std::string> problems;
  } cases[] = {
      {"a TRCL number", "1 0 -1 trcl=5\n", {"cell 1: references undefined transform 5"}},
      {"a *TRCL number", "1 0 -1 *TRCL 5\n", {"cell 1: references undefined transform 5"}},
      {"defined by TR and *TR cards", "1 0 -1 trcl=9\n2 0 -1 *trcl=4\n", {}},
      {"inline values", "1 0 -1 trcl=(1 0 0)\n2 0 -1 *trcl=(0 0 0 90 0 90 90 90 0)\n", {}},
      {"after LIKE n BUT",
       "1 0 -1 trcl=9\n2 like 1 but trcl=6\n",
       {"cell 2: references undefined transform 6"}},
      {"the transform of a single fill",
       "1 0 -1 fill=3 (8)\n2 0 -1 *fill=3 (7)\n3 0 -1 u=3\n",
       {"cell 1: references undefined transform 8", "cell 2: references undefined transform 7"}},
      {"the transforms of a fill array",
       "1 0 -1 lat=1 fill=0:2 0:0 0:0 3 (8) 3 (9) 3 (1 0 0)\n3 0 -1 u=3\n",
       {"cell 1: references undefined transform 8"}},
      {"after a missing universe, before a surface's transform",
       "1 0 -1 fill=3 (8)\n2 0 -1 trcl=8\n",
       {"cell 1: fill references undefined universe 3", "cell 1: references undefined transform 8",
        "cell 2: references undefined transform 8"}},
      {"an unreadable TRCL is passed over", "1 0 -1 trcl=x\n", {}},
  };
  // The title line "t" is put in front so the case's first line is read as a cell, not as the
  // title.
  for (const auto& c : cases)
    EXPECT_EQ(validate("t\n" + c.cells + surfaces), c.problems) << c.name;
  // A cell's TRCL and a surface's transform that name the same missing number give two problems.
  // The cell problem is listed first.
  EXPECT_EQ(validate("t\n1 0 -1 trcl=5\n\n1 5 so 1\n"),
            (std::vector<std::string>{"cell 1: references undefined transform 5",
                                      "surface 1: references undefined transform 5"}));
}

// The absolute value of the smallest int64_t cannot be represented, so it wraps back to itself.
// This matches the rule case where talnp's most negative tally keeps its minus sign.
TEST(Validate, WrappingAbs) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    // Each case pairs an input with its expected wrapped absolute value.
    int64_t id, abs;
  } cases[] = {{0, 0}, {5, 5}, {-5, 5}, {kMin + 1, -(kMin + 1)}, {kMin, kMin}};
  for (const auto& c : cases)
    EXPECT_EQ(wrapping_abs(c.id), c.abs) << c.id;
}

// The checks' table of ids answers as the index does, whether it keeps bits or asks the index:
// at both ends of a span, across 64-bit words, and at the ends of the id range, where an
// offset computed carelessly overflows or wraps into the span.
TEST(Validate, IdTableAnswersAsTheIndex) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // `questions` goes to the table's constructor with the index. The "too few questions" case gives
  // 1 instead of 1000.
  struct {
    const char* name;
    std::vector<int64_t> ids;
    size_t questions;
  } cases[] = {
      {"dense, holes, word ends", {1, 2, 5, 63, 64, 65, 128, 200}, 1000},
      {"negative and zero", {-70, -1, 0, 3}, 1000},
      {"one id", {7}, 1000},
      {"at the bottom of the range", {kMin, kMin + 1, kMin + 100}, 1000},
      {"at the top of the range", {kMax - 3, kMax}, 1000},
      {"sparse", {kMin, 1, kMax}, 1000},
      {"too few questions", {1, 2, 3, 4, 5, 6, 7, 8}, 1},
      {"empty", {}, 1000},
  };
  // Adds in unsigned arithmetic so the sum wraps modulo 2^64 instead of overflowing a signed
  // value. For example, step(kMax, 1) is kMin and step(kMin, -1) is kMax.
  auto step = [](int64_t id, int64_t by) {
    return static_cast<int64_t>(static_cast<uint64_t>(id) + static_cast<uint64_t>(by));
  };
  // A fresh index per case, so ids from one case cannot leak into the next.
  for (const auto& c : cases) {
    IdMap index;
    for (int64_t id : c.ids)
      index.emplace(id, 0);
    // Built after the index is filled, from its complete contents.
    ops::IdTable table(index, c.questions);
    // Fixed probes cover both ends of the range and the ids near zero.
    std::vector<int64_t> probes = {kMin, kMax, -1, 0, 1, 64, 1000};
    // The offsets -65, -1, 1 and 64 probe each id's neighbours and the next 64-bit word. Near kMin
    // and kMax they wrap across the range ends.
    for (int64_t id : c.ids)
      for (int64_t by : {-65, -1, 0, 1, 64})
        probes.push_back(step(id, by));
    // The index is the reference answer for every probe, present or absent.
    for (int64_t id : probes)
      EXPECT_EQ(table.contains(id), index.contains(id)) << c.name << ": " << id;
  }
}

// Problems order bytewise by card name, a prefix first, then by kind and id.
TEST(Validate, ProblemOrder) {
  // Wraps a data-card problem so card names can be compared directly.
  auto data = [](std::string card, IdKind kind, int64_t id) {
    return Problem{Problem::DataCard{std::move(card), kind, id}};
  };
  // Listed in strictly increasing order. Cell-surface problems order by cell first (-3 before 2)
  // and then by surface (-1 before 4), and come before surface and data-card problems. "F4"
  // precedes "f" because upper-case bytes are smaller. "f" precedes "f4" as its prefix. In "f4" a
  // cell precedes a surface, and the 0xff byte puts "f4\xff" last.
  std::vector<Problem> sorted = {
      {Problem::CellSurface{-3, 9}},   {Problem::CellSurface{2, -1}},
      {Problem::CellSurface{2, 4}},    {Problem::SurfaceTransform{1, 1}},
      data("F4", IdKind::Tally, 1),    data("F4", IdKind::Tally, 2),
      data("f", IdKind::Tally, 1),     data("f4", IdKind::Cell, 7),
      data("f4", IdKind::Surface, -2), data("f4\xff", IdKind::Cell, 1),
  };
  // Each neighbour pair must be strictly ordered and also unequal, which checks operator< and
  // operator!= against each other.
  for (size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_LT(sorted[i - 1], sorted[i]) << sorted[i - 1].text() << " / " << sorted[i].text();
    EXPECT_NE(sorted[i - 1], sorted[i]);
  }
  // Two problems built from the same fields compare equal.
  EXPECT_EQ(data("f4", IdKind::Cell, 7), data("f4", IdKind::Cell, 7));
}

// Well over 10,000 cells and surfaces, with problems in every chunk.
std::string large_deck() {
  // Cell i names surface i, which exists, and surface i+30000, which never does because surfaces
  // stop at 26000. Every 11th cell complements the missing cell i+90000. Every 7th cell takes
  // material i%50+1, of which only 2 and 4 exist. Every 13th has fill=i%9 and every 17th has
  // u=i%5.
  std::string s = "large\n";
  for (int i = 1; i <= 24000; ++i)
    s += std::to_string(i) + " " + (i % 7 ? "0" : std::to_string(i % 50 + 1) + " -1") + " -" +
         std::to_string(i) + " " + std::to_string(i + 30000) + " #" +
         std::to_string(i % 11 ? i + 1 : i + 90000) +
         (i % 13 ? "" : " fill=" + std::to_string(i % 9)) +
         (i % 17 ? "" : " u=" + std::to_string(i % 5)) + "\n";
  s += "\n";
  // Every 19th surface takes transform i%40+1, and only tr3 is defined, so most of these are
  // problems.
  for (int i = 1; i <= 26000; ++i)
    s += std::to_string(i) + (i % 19 ? " " : " " + std::to_string(i % 40 + 1) + " ") + "px 0\n";
  // Only materials 2 and 4 and transform 3 exist, so most material and transform references in the
  // deck are problems.
  s += "\nm2 1001 1\ntr3 0 0 0\nm4 1001 1\n";
  // Data cards past the split too: tallies defined in one chunk and named in another, cells
  // missing here and there.
  s += "talnp 14 240004 99997\n";
  // Tally f(10i+4) names cell i, except that multiples of 29 name the missing cell i+90000. For
  // example, i=290 gives f2904 naming cell 90290.
  for (int i = 1; i <= 24000; ++i)
    s += "f" + std::to_string(i * 10 + 4) + ":n " + std::to_string(i % 29 ? i : i + 90000) + "\n";
  // The deck holds 24000 cell cards, 26000 surfaces and 24000 tallies, so problems arise
  // throughout.
  return s;
}

// The problems of `text` in a fresh process whose pool has the size `size` asks for; the child
// fails unless its pool really has one worker (`many` false) or more than one (`many` true).
std::string problems_apart(const std::string& text, const char* size, bool many) {
  // The lambda runs in the child process, which writes one problem per line. The parent gets that
  // text back for comparison.
  return test::text_apart("validate", size, many, [&] {
    std::string out;
    for (const std::string& t : texts(ops::validate(Model::parse(text))))
      out += t + '\n';
    return out;
  });
}

// Compares the single-worker output with the seven-worker output; both are checked in child
// processes.
TEST(ValidateDeathTest, OneWorkerGivesWhatManyGive) {
  // The threadsafe style re-runs the test binary for the child instead of only forking, which
  // keeps a thread pool in the parent out of the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A pool of many workers needs at least two processors, so the test is skipped otherwise.
  if (tbb::info::default_concurrency() < 2)
    GTEST_SKIP() << "one processor to run on: no pool of many workers";
  std::string text = large_deck();
  std::string one = problems_apart(text, "1", false);
  // Each of the 24000 cells names a missing surface i+30000, so well over 20000 lines are
  // expected.
  EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 20000);
  // 99997 is not of the form 10i+4, so no tally card defines it.
  EXPECT_NE(one.find("data card talnp: references undefined tally 99997\n"), std::string::npos);
  // 240004 is the last tally, f(24000*10+4), so it is defined and must not be reported.
  EXPECT_EQ(one.find("undefined tally 240004"), std::string::npos);
  // A problem from a tally defined deep in the data block, which shows the cards past the split
  // are checked.
  EXPECT_NE(one.find("data card f2904: references undefined cell 90290\n"), std::string::npos);
  // Seven workers must give byte-for-byte the same text as one, including order and the absence of
  // repeats.
  EXPECT_EQ(problems_apart(text, "7", true), one);
}

using test::Corpus;

// The corpus decks carry no expected problems, so only sortedness and the absence of adjacent
// duplicates are checked.
TEST_F(Corpus, EveryDeckValidates) {
  for (const std::filesystem::path& path : files) {
    Model m = Model::parse(test::read_file(path));
    std::vector<Problem> problems = ops::validate(m);
    EXPECT_TRUE(std::is_sorted(problems.begin(), problems.end())) << path;
    // Two equal neighbours would be a repeat; adjacent_find returns end only when there are none.
    EXPECT_EQ(std::adjacent_find(problems.begin(), problems.end()), problems.end()) << path;
  }
}

}  // namespace
}  // namespace quarvel
