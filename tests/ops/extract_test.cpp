/*
 * Tests taking cells or a universe out of a deck into a new deck, listing a deck's universes, and
 * clearing a deck's data block. Most tests are tables of deck text and exact expected output.
 * After the text check they re-parse the output and check that it validates or reads without
 * diagnostics. The helpers parse and extract in one step, compare the cell ids of each extracted
 * universe as sets, and remove a title card so that the title-less paths are reached. The Corpus
 * fixture runs the same operations over every corpus deck: it checks that extraction reports no
 * problem the source lacks, and that extracted and cleared text reads back the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/model/view.hpp"
#include "corpus.hpp"
#include "doc_order.hpp"
#include "edit/blocks.hpp"
#include "edit/cards.hpp"
#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/validate.hpp"

namespace quarvel {
namespace {

// Parses `deck`, keeps the cells in `ids` and returns the new deck's text. The parsed source is a
// temporary, so the result must not lean on it after this returns.
std::string extracted(const std::string& deck, const std::vector<int64_t>& ids) {
  return ops::extract_cells(Model::parse(deck), ids).cst().to_source();
}

// For each universe of `universes`, the ids of the cells extract_universe keeps from `m`.
void expect_universes(const Model& m,
                      std::span<const std::pair<int64_t, std::vector<int64_t>>> universes,
                      const std::string& name) {
  // Each expected list becomes a set, so order and repeats in the list do not matter. Only which
  // cells extract_universe kept is compared.
  for (const auto& [u, ids] : universes) {
    std::set<int64_t> expected(ids.begin(), ids.end()), got;
    Model extracted = ops::extract_universe(m, u);
    // The extracted model's cell index holds exactly the cells that were kept, so its keys are the
    // answer.
    for (const auto& [id, slot] : extracted.index(IdKind::Cell))
      got.insert(id);
    EXPECT_EQ(got, expected) << name << ": universe " << u;
  }
}

// A model of `deck` whose title card has been taken out.
Model untitled(const std::string& deck) {
  Model m = Model::parse(deck);
  // kinds lists each card's kind in card order, so the offset of the first Title is the position
  // that remove takes. A deck without a title comes back unchanged.
  std::vector<CardKind> kinds = test::kinds(m.cst());
  auto title = std::find(kinds.begin(), kinds.end(), CardKind::Title);
  if (title != kinds.end()) m.remove(static_cast<size_t>(title - kinds.begin()));
  return m;
}

// A deck, the cells taken out of it and the deck they make.
struct ExtractCase {
  std::string name;
  std::string deck;
  // Cells to keep. An id that names no cell is passed over and does not fail the extraction.
  std::vector<int64_t> ids;
  std::string expected;
};

TEST(ExtractCells, WhatTheNewDeckHolds) {
  // Cells named by a kept cell are kept too: through LIKE n BUT, through a complement #n, and
  // through FILL, whose universe's cells come along whatever their U's sign. In the FILL case,
  // cell 1 fill=4 keeps u=4 and u=-4 but drops cell 4 of u=5. A data card stays only when a kept
  // card names it, and an empty selection writes just the title and two blank lines.
  ExtractCase cases[] = {
      {"no cells: the title and two blank lines",
       "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n",
       {},
       "t\n\n\n"},
      {"LIKE n BUT brings in cell n",
       "t\n1 0 -1\n2 like 1 but u=3\n3 0 -3\n\n1 so 1\n3 so 3\n",
       {2},
       "t\n1 0 -1\n2 like 1 but u=3\n\n1 so 1\n\n"},
      {"a complement brings in its cell, and that cell's own",
       "t\n1 0 -1 #3\n2 0 -2\n3 0 -3 #4\n4 0 -4\n\n1 so 1\n2 so 2\n3 so 3\n4 so 4\n",
       {1},
       "t\n1 0 -1 #3\n3 0 -3 #4\n4 0 -4\n\n1 so 1\n3 so 3\n4 so 4\n\n"},
      {"FILL brings in every cell of the universe, whatever the sign of U",
       "t\n1 0 -1 fill=4\n2 0 -2 u=4\n3 0 -3 u=-4\n4 0 -4 u=5\n\n1 so 1\n2 so 2\n3 so 3\n4 so 4\n",
       {1},
       "t\n1 0 -1 fill=4\n2 0 -2 u=4\n3 0 -3 u=-4\n\n1 so 1\n2 so 2\n3 so 3\n\n"},
      {"a lattice fill brings in every universe of its array",
       "t\n1 0 -1 lat=1 fill=0:1 0:0 0:0 4 5\n2 0 -2 u=4\n3 0 -3 u=5\n4 0 -4 u=6\n\n1 so 1\n"
       "2 so 2\n3 so 3\n4 so 4\n",
       {1},
       "t\n1 0 -1 lat=1 fill=0:1 0:0 0:0 4 5\n2 0 -2 u=4\n3 0 -3 u=5\n\n1 so 1\n2 so 2\n"
       "3 so 3\n\n"},
      {"M5 is kept with the MT, MX and MPN cards of material 5, a void cell keeps nothing",
       "t\n1 5 -1.0 -1\n2 0 -2\n\n1 so 1\n2 so 2\n\nm5 1001 1\nmt5 lwtr.10t\nm6 1001 1\n"
       "mt6 grph.10t\nmx5:p 1001\nMPN5 1001\nmx0 1001\n",
       {1, 2},
       "t\n1 5 -1.0 -1\n2 0 -2\n\n1 so 1\n2 so 2\n\nm5 1001 1\nmt5 lwtr.10t\nmx5:p 1001\n"
       "MPN5 1001\n"},
      {"a surface's transform keeps its TR card",
       "t\n1 0 -10\n\n10 7 px 1\n\n*tr7 0 0 0\ntr9 0 0 0\n",
       {1},
       "t\n1 0 -10\n\n10 7 px 1\n\n*tr7 0 0 0\n"},
      {"a periodic surface keeps the surface it names, and what that one needs, but no TR card",
       "t\n1 0 -10 11\n\n10 -12 px 1\n11 py 1\n12 9 px 3\n13 -11 px 5\n14 px 6\n\n"
       "tr9 0 0 0\ntr12 0 0 0\n",
       {1},
       "t\n1 0 -10 11\n\n10 -12 px 1\n11 py 1\n12 9 px 3\n\ntr9 0 0 0\n"},
      {"periodic partners listed before the surface that names them are kept too",
       "t\n1 0 -10\n\n13 px 4\n12 -13 px 3\n10 -12 px 1\n14 px 6\n",
       {1},
       "t\n1 0 -10\n\n13 px 4\n12 -13 px 3\n10 -12 px 1\n\n"},
      {"M0 comes with any material, not without one",
       "t\n1 5 -1.0 -1\n2 0 -2\n\n1 so 1\n2 so 2\n\nm0 nlib=80c\nm5 1001 1\n",
       {1},
       "t\n1 5 -1.0 -1\n\n1 so 1\n\nm0 nlib=80c\nm5 1001 1\n"},
      {"M0 alone is not kept",
       "t\n1 5 -1.0 -1\n2 0 -2\n\n1 so 1\n2 so 2\n\nm0 nlib=80c\nm5 1001 1\n",
       {2},
       "t\n2 0 -2\n\n2 so 2\n\n"},
      {"tallies, source and run control stay behind",
       "t\n1 0 -1\n\n1 so 1\n\nmode n\nnps 10\nsdef pos=0 0 0\nu 0\nfill 0\nf4:n 1\n"
       "pd4 1\n",
       {1},
       "t\n1 0 -1\n\n1 so 1\n\n"},
      {"ids that name no cell are passed over", "t\n1 0 -1\n\n1 so 1\n", {99}, "t\n\n\n"},
      {"a cell's TRCL keeps the TR card it names",
       "t\n1 0 -1 trcl=7\n2 like 1 but trcl=8\n\n1 so 1\n\ntr7 0 0 0\ntr8 0 0 0\n",
       {1},
       "t\n1 0 -1 trcl=7\n\n1 so 1\n\ntr7 0 0 0\n"},
      {"the transforms of a fill keep their TR cards",
       "t\n1 0 -1 fill=4 (7)\n2 0 -1 lat=1 fill=0:1 0:0 0:0 4 (8) 4 (9)\n3 0 -1 u=4\n\n"
       "1 so 1\n\ntr7 0 0 0\ntr8 0 0 0\ntr9 0 0 0\ntr10 0 0 0\n",
       {1, 2},
       "t\n1 0 -1 fill=4 (7)\n2 0 -1 lat=1 fill=0:1 0:0 0:0 4 (8) 4 (9)\n3 0 -1 u=4\n\n"
       "1 so 1\n\ntr7 0 0 0\ntr8 0 0 0\ntr9 0 0 0\n"},
      {"a MAT parameter keeps its M card",
       "t\n1 1 -1.0 -1\n2 like 1 but mat=5\n\n1 so 1\n\nm1 1001 1\nm5 1001 1\n",
       {2},
       "t\n1 1 -1.0 -1\n2 like 1 but mat=5\n\n1 so 1\n\nm1 1001 1\nm5 1001 1\n"},
      {"a universe that a U data card gives is written on the kept cell",
       "t\n1 0 -1\n2 0 1 -2 fill=350\n3 0 2\n\n1 so 1\n2 so 2\n\nu 350 j j\n",
       {2},
       "t\n1 0 -1 u=350\n2 0 1 -2 fill=350\n\n1 so 1\n2 so 2\n\n"},
      {"and its sign with it, from a U column of a vertical table, which loses that column",
       "t\n1 0 -1\n2 0 1 -2 fill=350\n\n1 so 1\n2 so 2\n\n# imp:n u\n1 -350\n1 j\n",
       {2},
       "t\n1 0 -1 u=-350\n2 0 1 -2 fill=350\n\n1 so 1\n2 so 2\n\n# imp:n\n1\n1\n"},
      {"a FILL data card is followed and written, with its transform",
       "t\n1 0 -1\n2 0 1 -2\n3 0 2\n\n1 so 1\n2 so 2\n\nu 350 j j\nfill j 350 (7) j\n"
       "tr7 1 0 0\n",
       {2},
       "t\n1 0 -1 u=350\n2 0 1 -2 fill=350 (7)\n\n1 so 1\n2 so 2\n\ntr7 1 0 0\n"},
      {"a *FILL data card in degrees, its shortcuts expanded",
       "t\n1 0 -1\n2 0 1 -2\n3 0 2\n\n1 so 1\n2 so 2\n\nu 6 2j\n*fill 1j 6 (0 0 1) 0\n",
       {2},
       "t\n1 0 -1 u=6\n2 0 1 -2 *fill=6 (0 0 1)\n\n1 so 1\n2 so 2\n\n"},
      {"a cell's own FILL is not overwritten by a data card's",
       "t\n1 0 -1 u=4\n2 0 1 -2 fill=4\n\n1 so 1\n2 so 2\n\nfill 0 5\n",
       {2},
       "t\n1 0 -1 u=4\n2 0 1 -2 fill=4\n\n1 so 1\n2 so 2\n\n"},
      {"a LIKE cell in a filled universe by its cell's U",
       "t\n1 0 -1 u=2\n2 like 1 but trcl=(1 0 0)\n3 0 -2 fill=2\n\n1 so 1\n2 so 2\n",
       {3},
       "t\n1 0 -1 u=2\n2 like 1 but trcl=(1 0 0)\n3 0 -2 fill=2\n\n1 so 1\n2 so 2\n\n"},
      {"a geometry entry `5.` keeps surface 5",
       "t\n1 0 -5. 1\n\n1 so 1\n5 so 5\n",
       {1},
       "t\n1 0 -5. 1\n\n1 so 1\n5 so 5\n\n"},
      {"a kept card that ends the deck without a line break gets one",
       "t\n1 0 -1\n2 0 -2\n\n1 so 1\n2 so 2",
       {2},
       "t\n2 0 -2\n\n2 so 2\n\n"},
  };
  for (const auto& c : cases) {
    // The whole output is compared, so kept cards must come out in source order with their own
    // spacing.
    std::string text = extracted(c.deck, c.ids);
    EXPECT_EQ(text, c.expected) << c.name;
    // Whatever the kept cards name is in the new deck.
    EXPECT_TRUE(ops::validate(Model::parse(text)).empty()) << c.name;
  }
}

// A card that holds an entry per cell or per surface keeps the entries of the kept ones; what
// such a card gives a cell that no kept card can (a transform, a lattice) is written on it.
TEST(ExtractCells, KeepsWhatDataCardsSayAboutTheCells) {
  // Three cells, each bounded by its own surface. The trailing blank line ends the surfaces, so
  // each case appends its data block directly.
  const std::string three = "t\n1 0 -1\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n";
  // Per-cell entries are picked by cell position, and shortcuts are read first. For example, "tmp
  // 2 2m 2m" reads as 2 4 8, so cells 1 and 3 keep "tmp 2 8". "pwt 2j 5" reads as J J 5, so the
  // same cells keep "pwt J 5". An entry a cell lacks, or a card whose words do not read, drops the
  // card.
  ExtractCase cases[] = {
      {"importance, temperature and volume of the kept cell",
       "t\n1 1 -1 -1\n2 0 1\n\n1 so 5\n\nm1 1001 1\nimp:n 1 0\ntmp 2.5e-7 2.5e-8\nvol 4 0\n",
       {1},
       "t\n1 1 -1 -1\n\n1 so 5\n\nm1 1001 1\nimp:n 1\ntmp 2.5e-7\nvol 4\n"},
      {"every per-cell card, its words as written",
       three + "pwt 1 2 3\next:n 0 0.7v1 s\nfcl:n 1 0 -1\ndxc1:n 0.5 0.6 0.7\ndxt:n 0 0 0 1 2\n"
               "nonu 1 0 1\nelpt:n 1 2 3\ncosy 1 2 3\nbflcl 0 1 0\nbfld1 const\nunc:n 1 0 1\n"
               "wwn1:n 1 2 3\nwwn2:n 4 5 6\nwwe:n 1 20\nwwp:n 5 3 5\nwwe:p 1 20\n",
       {2, 3},
       "t\n2 0 -2\n3 0 -3\n\n2 so 2\n3 so 3\n\npwt 2 3\next:n 0.7v1 s\nfcl:n 0 -1\n"
       "dxc1:n 0.6 0.7\ndxt:n 0 0 0 1 2\nnonu 0 1\nelpt:n 2 3\ncosy 2 3\nbflcl 1 0\n"
       "bfld1 const\nunc:n 0 1\nwwn1:n 2 3\nwwn2:n 5 6\nwwe:n 1 20\nwwp:n 5 3 5\n"},
      {"temperatures at several times keep their times",
       three + "thtme 0 1\ntmp1 1 2 3\ntmp2 4 5 6\n",
       {3},
       "t\n3 0 -3\n\n3 so 3\n\nthtme 0 1\ntmp1 3\ntmp2 6\n"},
      {"shortcuts give the kept entries as values, jumps as J",
       three + "imp:n 1 2r\nvol 1 1i 3\ntmp 2 2m 2m\npwt 2j 5\next:n 0 s r\n",
       {1, 3},
       "t\n1 0 -1\n3 0 -3\n\n1 so 1\n3 so 3\n\nimp:n 1 1\nvol 1 3\ntmp 2 8\npwt J 5\n"
       "ext:n 0 s\n"},
      {"VOL NO keeps its NO; a card without values is kept whole",
       three + "vol no 1 2 3\nnonu\n",
       {2},
       "t\n2 0 -2\n\n2 so 2\n\nvol no 2\nnonu\n"},
      {"a card shorter than the cells keeps what it has; one left empty goes",
       three + "imp:n 1 2\nvol 1\n",
       {2, 3},
       "t\n2 0 -2\n3 0 -3\n\n2 so 2\n3 so 3\n\nimp:n 2\n"},
      {"a card whose words do not read goes",
       three + "imp:n 1 2i\nvol 1 2 3\n",
       {1},
       "t\n1 0 -1\n\n1 so 1\n\nvol 1\n"},
      {"AREA by the kept surfaces",
       "t\n1 0 -1 -3\n\n1 so 1\n2 so 2\n3 so 3\n\narea 1 2 3\n",
       {1},
       "t\n1 0 -1 -3\n\n1 so 1\n3 so 3\n\narea 1 3\n"},
      {"TRCL and LAT data cards are written on the kept cells with their TR cards",
       "t\n1 0 -1 u=1 fill=0:0 0:0 0:0 1\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n"
       "lat 1 0 0\ntrcl j 1 j\ntr1 1 0 0\n",
       {1, 2},
       "t\n1 0 -1 u=1 fill=0:0 0:0 0:0 1 lat=1\n2 0 -2 trcl=1\n\n1 so 1\n2 so 2\n\n"
       "tr1 1 0 0\n"},
      {"a vertical table keyed by cells keeps the rows of the kept cells as written",
       three + "c rows\n#  imp:n   vol\n   3  1   6\n   1  1   4\n2 0 5\n",
       {1, 3},
       "t\n1 0 -1\n3 0 -3\n\n1 so 1\n3 so 3\n\nc rows\n#  imp:n   vol\n   3  1   6\n"
       "   1  1   4\n"},
      {"by position, a row card going whole, rows past the last cell too",
       three + "# imp:n vol\n      1 4\n      0 5\n1 r\n9 9\n",
       {1, 3},
       "t\n1 0 -1\n3 0 -3\n\n1 so 1\n3 so 3\n\n# imp:n vol\n      1 4\n1 r\n"},
      {"a key that names no cell, and entries past the last cell, stay behind",
       three + "# imp:n\n3 1\n7 1\n1 0\nvol 1 2 3 4 5\n",
       {3},
       "t\n3 0 -3\n\n3 so 3\n\n# imp:n\n3 1\nvol 3\n"},
      {"TRCL and LAT columns go on the cells; PD, U and FILL columns go",
       three + "# *trcl imp:n pd4 lat u\n2 1 0 j 0\n3 2 r   j 0\n4 1 0 1 4\ntr2 1 0 0\ntr3 0 1 0\n"
               "tr4 0 0 1\n",
       {1, 2},
       "t\n1 0 -1 *trcl=2\n2 0 -2 *trcl=3\n\n1 so 1\n2 so 2\n\n# imp:n\n1\n2\n"
       "tr2 1 0 0\ntr3 0 1 0\n"},
      {"a FILL column is written on the kept cell and brings the cells of its universe",
       three + "# imp:n fill u\n1 j 5\n1 5 j\n0 j j\n",
       {2},
       "t\n1 0 -1 u=5\n2 0 -2 fill=5\n\n1 so 1\n2 so 2\n\n# imp:n\n1\n1\n"},
      {"a table of areas by the kept surfaces",
       "t\n1 0 -1 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n# area\n1 5\n2 6\n3 7\n",
       {1},
       "t\n1 0 -1 -3\n\n1 so 1\n3 so 3\n\n# area\n1 5\n3 7\n"},
      {"a cell's own TRCL is not overwritten, nor is the card's TR kept for it",
       "t\n1 0 -1 trcl=5\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n"
       "*trcl 2 j 3\ntr2 1 0 0\ntr3 0 1 0\ntr5 0 0 1\n",
       {1, 3},
       "t\n1 0 -1 trcl=5\n3 0 -3 *trcl=3\n\n1 so 1\n3 so 3\n\ntr3 0 1 0\ntr5 0 0 1\n"},
  };
  for (const auto& c : cases) {
    std::string text = extracted(c.deck, c.ids);
    EXPECT_EQ(text, c.expected) << c.name;
    // Only the reading is checked here, not ops::validate. The rewritten per-cell cards must parse
    // without diagnostics.
    EXPECT_TRUE(Model::parse(text).diagnostics().empty()) << c.name;
  }
}

// The source keeps its text after extraction, and the part still writes its own text after the
// source is replaced.
TEST(ExtractCells, SourceUnchangedAndResultIndependent) {
  std::string deck = "t\n1 1 -1.0 -1\n2 0 -2\n\n1 so 1\n2 so 2\n\nm1 1001 1\n";
  Model source = Model::parse(deck);
  Model part = ops::extract_cells(source, std::vector<int64_t>{1});
  // The source deck is byte for byte as parsed: extraction does not edit its input.
  EXPECT_EQ(source.cst().to_source(), deck);
  EXPECT_TRUE(part.index(IdKind::Cell).contains(1));
  EXPECT_FALSE(part.index(IdKind::Cell).contains(2));
  EXPECT_TRUE(part.index(IdKind::Material).contains(1));
  // The source is overwritten before the part is written, so the part's text cannot depend on
  // anything the source still held.
  source = Model();
  EXPECT_EQ(part.cst().to_source(), "t\n1 1 -1.0 -1\n\n1 so 1\n\nm1 1001 1\n");
}

TEST(ExtractCells, WithoutTitleTheModelsLineEnding) {
  // The title card is taken out, so extraction writes its own title "extracted". It ends every
  // line it adds in the CRLF that the source's other cards use.
  EXPECT_EQ(ops::extract_cells(untitled("t\r\n1 0 -1\r\n2 0 -2\r\n\r\n1 so 1\r\n"),
                               std::vector<int64_t>{1})
                .cst()
                .to_source(),
            "extracted\r\n1 0 -1\r\n\r\n1 so 1\r\n\r\n");
  // With no cells kept and no title, the result is that title and two blank separator lines in LF.
  EXPECT_EQ(ops::extract_cells(untitled("t\n1 0 -1\n"), std::vector<int64_t>{}).cst().to_source(),
            "extracted\n\n\n");
}

TEST(ExtractUniverse, TakesTheCellsOfOneUniverseOnly) {
  // Cell 4's `u=x` does not read as a number, and the output shows it lands in universe 0. Cell 5
  // is LIKE 2, so extracting universe 6 also keeps cell 2.
  std::string deck =
      "t\n1 0 -1 fill=4\n2 0 -1 u=4\n3 0 -1 u=0\n4 0 -1 u=x\n5 like 2 but u=6\n6 0 -1 u=-4\n\n"
      "1 so 1\n";
  struct {
    int64_t u;
    std::string expected;
  } cases[] = {
      // With the cells of the universe it fills.
      {0, "t\n1 0 -1 fill=4\n2 0 -1 u=4\n3 0 -1 u=0\n4 0 -1 u=x\n6 0 -1 u=-4\n\n1 so 1\n\n"},
      // A negative U is the same universe: its sign only says the cell is fully inside.
      {4, "t\n2 0 -1 u=4\n6 0 -1 u=-4\n\n1 so 1\n\n"},
      {-4, "t\n2 0 -1 u=4\n6 0 -1 u=-4\n\n1 so 1\n\n"},
      // With the cell it is like.
      {6, "t\n2 0 -1 u=4\n5 like 2 but u=6\n\n1 so 1\n\n"},
      {9, "t\n\n\n"},
  };
  // A fresh parse for each case, so an extraction cannot affect the next case.
  for (const auto& c : cases)
    EXPECT_EQ(ops::extract_universe(Model::parse(deck), c.u).cst().to_source(), c.expected) << c.u;
}

// Cells without a U parameter take their universe from a U data card or a U column of a
// vertical table, by their position among the cells (or by a row's key); a jumped entry gives
// none.
TEST(ExtractUniverse, UniversesGivenOnDataCards) {
  // Cell 99 is the fourth cell, so a card's fourth entry goes to cell 99 and not to an id-4 cell.
  // Cell 5 sets u=7 itself, so a card entry at its position is overridden.
  const std::string cells = "t\n1 0 -1\n2 0 -1\n3 0 -1\n99 0 -1\n5 0 -1 u=7\n\n1 so 1\n\n";
  // Each universes pair is a universe and the cells expected in it. For example, "u 350 2J -1"
  // puts cell 1 in 350, leaves cells 2 and 3 jumped in universe 0, and gives cell 99 universe 1
  // from -1, with its sign dropped.
  struct {
    std::string name;
    std::string data;
    std::vector<std::pair<int64_t, std::vector<int64_t>>> universes;
  } cases[] = {
      {"a U card with jumps", "u 350 2J -1\n", {{350, {1}}, {1, {99}}, {0, {2, 3}}, {7, {5}}}},
      {"repeats and interpolations expanded", "u 2 R 3 1I 5\n", {{2, {1, 2}}, {3, {3}}, {4, {99}}}},
      {"the U parameter wins over the card", "u 4 4 4 4 4\n", {{4, {1, 2, 3, 99}}, {7, {5}}}},
      {"a value that is no integer gives none", "u 1.5 2\n", {{0, {1, 3, 99}}, {2, {2}}}},
      {"a card of more entries than cells gives nothing",
       "u 2 3 4 5 6 7\n",
       {{0, {1, 2, 3, 99}}, {2, {}}}},
      {"a keyed vertical table", "# imp:n u\n99 1 8\n2 1 -9\n", {{8, {99}}, {9, {2}}, {0, {1, 3}}}},
      {"a vertical table by position", "# imp:n u\n1 6\n1 j\n1 6\n", {{6, {1, 3}}, {0, {2, 99}}}},
      {"a table row with a shortcut", "# u imp:n\n6 1\n2 r\n", {{6, {1}}, {2, {2}}, {0, {3, 99}}}},
  };
  for (const auto& c : cases)
    expect_universes(Model::parse(cells + c.data), c.universes, c.name);
}

// A cell's universe: its U, else its entry on a U card, else for `LIKE n BUT` cell n's.
TEST(ExtractUniverse, LikeCellsTakeTheirCellsUniverse) {
  // Decks without a title line. The loop prefixes "t\n" so the first cell line is not read as the
  // title.
  struct {
    std::string name;
    std::string deck;
    std::vector<std::pair<int64_t, std::vector<int64_t>>> universes;
  } cases[] = {
      {"LIKE without U", "1 0 -1 u=2\n2 like 1 but trcl=(1 0 0)\n", {{2, {1, 2}}, {0, {}}}},
      // Extraction keeps cell n with a LIKE n BUT cell.
      {"a U of its own", "1 0 -1 u=2\n2 like 1 but u=3\n", {{2, {1}}, {3, {1, 2}}}},
      {"along a chain, whatever the order",
       "3 like 2 but imp:n=1\n2 like 1 but imp:n=2\n1 0 -1 u=-5\n",
       {{5, {1, 2, 3}}, {0, {}}}},
      {"from a U card", "1 0 -1\n2 like 1 but imp:n=2\n\n1 so 1\n\nu 4 j\n", {{4, {1, 2}}}},
      {"an entry of its own on the U card",
       "1 0 -1\n2 like 1 but imp:n=2\n\n1 so 1\n\nu 4 6\n",
       {{4, {1}}, {6, {1, 2}}}},
      {"a loop of LIKE cells has none",
       "1 like 2 but u=3\n2 like 3 but\n3 like 2 but\n",
       {{3, {1, 2, 3}}, {0, {2, 3}}}},
      {"a missing cell gives none", "1 like 9 but imp:n=1\n", {{0, {1}}}},
  };
  // Each deck is checked universe by universe through expect_universes, which compares cell ids as
  // sets.
  for (const auto& c : cases)
    expect_universes(Model::parse("t\n" + c.deck), c.universes, c.name);
  // `Cell.universe` stays the card's own: the universe list does not change either way.
  EXPECT_EQ(ops::universe_ids(Model::parse("t\n1 0 -1 u=2\n2 like 1 but trcl=(1 0 0)\n")),
            (std::vector<int64_t>{2}));
}

// extract_universe is closed over LIKE, `#` and FILL as extract_cells is.
TEST(ExtractUniverse, ClosedAsExtractCells) {
  // Universe 1 is cells 2, 3 and 5. Cell 2 brings cell 1 through LIKE, cell 3 brings cell 4
  // through #4, and cell 5's fill=7 brings cell 1 of u=7. Cell 6 is named by none of them and
  // stays behind.
  std::string deck =
      "t\n1 0 -1 u=7\n2 like 1 but u=1\n3 0 -2 #4 u=1\n4 0 -3\n5 0 -4 fill=7 u=1\n6 0 -5\n\n"
      "1 so 1\n2 so 2\n3 so 3\n4 so 4\n5 so 5\n";
  Model m = Model::parse(deck);
  std::string text = ops::extract_universe(m, 1).cst().to_source();
  // Extracting a universe must give the same text as extracting its own cells by id, closures
  // included.
  EXPECT_EQ(text, ops::extract_cells(m, std::vector<int64_t>{2, 3, 5}).cst().to_source());
  EXPECT_EQ(text,
            "t\n1 0 -1 u=7\n2 like 1 but u=1\n3 0 -2 #4 u=1\n4 0 -3\n5 0 -4 fill=7 u=1\n\n"
            "1 so 1\n2 so 2\n3 so 3\n4 so 4\n\n");
  EXPECT_TRUE(ops::validate(Model::parse(text)).empty());
}

// A U card reads one way in validation, the universe list and extraction: shortcuts expanded,
// `2.0` is universe 2, and an entry that is no integer gives its cell none, the others as read.
TEST(Universes, OneReadingOfAUCard) {
  // Six cells, where cells 5 and 6 fill universes 2 and 3. Whenever the U card leaves one of those
  // universes without a cell, validate reports the fill as undefined.
  const std::string cells =
      "t\n1 0 -1\n2 0 -1\n3 0 -1\n4 0 -1\n5 0 -1 fill=2\n6 0 -1 fill=3\n\n"
      "1 so 1\n\n";
  struct {
    std::string card;
    // ids is the expected universe_ids result in ascending order. cells[i] is the sorted cell list
    // of universe ids[i], so cells has no more entries than ids.
    std::vector<int64_t> ids;  // the universe list, and the cells of each of them in turn
    std::vector<std::vector<int64_t>> cells;
    std::vector<std::string> problems;
  } cases[] = {
      {"u 1 1i 3 0", {1, 2, 3}, {{1}, {2}, {3}}, {}},
      {"u 2.0 3 4 0", {2, 3, 4}, {{1}, {2}, {3}}, {}},
      {"u 2 foo 4 0 0", {2, 4}, {{1}, {3}}, {"cell 6: fill references undefined universe 3"}},
      {"u 2 2.5 3 0", {2, 3}, {{1}, {3}}, {}},
      {"u 2 foo 1r 3", {2, 3}, {{1}, {4}}, {}},
      {"u 3 1i 2", {2, 3}, {{3}, {1}}, {}},
      {"u 1 7 1 7 1 7 1",
       {},
       {},
       {"cell 5: fill references undefined universe 2",
        "cell 6: fill references undefined universe 3"}},
  };
  for (const auto& c : cases) {
    Model m = Model::parse(cells + c.card + "\n");
    EXPECT_EQ(ops::universe_ids(m), c.ids) << c.card;
    // Walks cells, not ids, so a case can list a universe without checking its cells.
    for (size_t i = 0; i < c.cells.size(); ++i) {
      std::vector<int64_t> got;
      Model extracted = ops::extract_universe(m, c.ids[i]);
      for (const auto& [id, slot] : extracted.index(IdKind::Cell))
        got.push_back(id);
      // Index iteration order is not relied on. The ids are sorted before they are compared.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.cells[i]) << c.card << ": universe " << c.ids[i];
    }
    std::vector<std::string> problems;
    for (const Problem& p : ops::validate(m))
      problems.push_back(p.text());
    EXPECT_EQ(problems, c.problems) << c.card;
  }
}

// A FILL brings in the cells that a U data card puts in its universe.
TEST(ExtractCells, FillFindsCellsOfAUDataCard) {
  // "u 0 J -6" puts cell 3 in universe 6 with a negative sign. Cell 1's fill=6 brings cell 3,
  // whose universe is written on the card as u=-6, while the U card itself is not kept.
  EXPECT_EQ(extracted("t\n1 0 -1 fill=6\n2 0 -2\n3 0 -3\n\n1 so 1\n2 so 2\n3 so 3\n\n"
                      "u 0 J -6\n",
                      {1}),
            "t\n1 0 -1 fill=6\n3 0 -3 u=-6\n\n1 so 1\n3 so 3\n\n");
}

// The list is ascending and each universe appears once, with signs dropped: -2 and 2 give 2, and
// -5 gives 5. Zero appears when a cell writes u=0, not when only a card gives it. A card value is
// listed even where the cell's own U wins, as 7 is for cell 2 in the first case.
TEST(UniverseIds, FromCellsAndUDataCards) {
  struct {
    std::string deck;
    std::vector<int64_t> ids;
  } cases[] = {
      {"t\n1 0 -1 u=3\n2 0 -1 u=1\n3 0 -1\n\n1 so 1\n\nu 0 7 3\n", {1, 3, 7}},
      {"t\n1 0 -1 u=0\n2 0 -1 u=-2\n3 0 -1 u=x\n4 0 -1 u=2\n\n1 so 1\n", {0, 2}},
      {"t\n1 0 -1\n2 0 -1\n\n1 so 1\n\nu 0 -5\n", {5}},
      {"t\n1 0 -1\n2 0 -1\n\n1 so 1\n\n# u\n1 8\n2 0\n", {8}},
      {"t\n1 0 -1\n\n1 so 1\n", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ops::universe_ids(Model::parse(c.deck)), c.ids) << c.deck;
}

// Comments inside the cell block stay. A missing separator is added in the deck's line ending, and
// anything after the data block goes.
TEST(ClearDataCards, KeepsTitleCellsSurfacesAndTwoSeparators) {
  struct {
    std::string name;
    std::string deck;
    std::string expected;
  } cases[] = {
      {"the data block goes", "t\n1 1 -1.0 -1\nc after cells\n\n1 so 1\n\nm1 1001 1\ntr1 0 0 0\n",
       "t\n1 1 -1.0 -1\nc after cells\n\n1 so 1\n\n"},
      {"one missing separator is added", "t\n1 0 -1\n\n1 so 1\n", "t\n1 0 -1\n\n1 so 1\n\n"},
      {"two missing separators, in the deck's line ending", "t\r\n1 0 -1\r\n",
       "t\r\n1 0 -1\r\n\r\n\r\n"},
      {"a message block and its blank line are not separators",
       "message: hi\n\nt\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n", "t\n1 0 -1\n\n1 so 1\n\n"},
      {"trailing cards go", "t\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n\nafter the end\n",
       "t\n1 0 -1\n\n1 so 1\n\n"},
      {"a last card without a line break ends its line before the separator", "t\n1 0 -1\n\n1 so 1",
       "t\n1 0 -1\n\n1 so 1\n\n"},
  };
  // Each case clears in place, checks the text, then re-parses and rewrites it. The cleared text
  // must read back unchanged, with its separators recognised as such.
  for (const auto& c : cases) {
    Model m = Model::parse(c.deck);
    ops::clear_data_cards(m);
    EXPECT_EQ(m.cst().to_source(), c.expected) << c.name;
    EXPECT_EQ(Model::parse(m.cst().to_source()).cst().to_source(), c.expected) << c.name;
  }
}

// Clearing empties the material and transform indices but leaves the cell and surface cards in the
// slots they had before.
TEST(ClearDataCards, IndicesAndSlots) {
  Model m = Model::parse("t\n1 1 -1.0 -1\n\n1 so 1\n\nm1 1001 1\ntr1 0 0 0\n");
  uint32_t cell = m.index(IdKind::Cell).at(1), surface = m.index(IdKind::Surface).at(1);
  ops::clear_data_cards(m);
  EXPECT_TRUE(m.index(IdKind::Material).empty());
  EXPECT_TRUE(m.index(IdKind::Transform).empty());
  EXPECT_EQ(m.index(IdKind::Cell).at(1), cell);
  EXPECT_EQ(m.index(IdKind::Surface).at(1), surface);
  // The kept cell card's text, including its line break, is untouched by the clearing.
  EXPECT_EQ(m.cst().get(cell)->text(), "1 1 -1.0 -1\n");
}

// Without a title the cells and surfaces stay as they would under one, and no index entry
// names a removed card.
TEST(ClearDataCards, WithoutTitle) {
  // With the title gone, clearing inserts a "cleared" title. Cell 2's slot must stay the one taken
  // before the clear.
  Model m = untitled("t\n1 0 -1\n2 0 -2\n\n1 so 1\n\nm1 1001 1\n");
  uint32_t cell = m.index(IdKind::Cell).at(2);
  ops::clear_data_cards(m);
  EXPECT_EQ(m.cst().to_source(), "cleared\n1 0 -1\n2 0 -2\n\n1 so 1\n\n");
  EXPECT_EQ(m.index(IdKind::Cell).at(2), cell);
  EXPECT_EQ(test::kinds(m.cst()).front(), CardKind::Title);
  // Every slot that the cell and surface indices still hold must resolve to a card, so no entry
  // points at a removed one.
  for (const IdMap* index : {&m.index(IdKind::Cell), &m.index(IdKind::Surface)})
    for (const auto& [id, slot] : *index)
      EXPECT_NE(m.cst().get(slot), nullptr) << id;

  // The message block and its blank line go along with the data block, and the same title is
  // inserted.
  Model message = untitled("message: hi\n\nt\n1 0 -1\n\n1 so 1\n\nm1 1001 1\n");
  ops::clear_data_cards(message);
  EXPECT_EQ(message.cst().to_source(), "cleared\n1 0 -1\n\n1 so 1\n\n");

  // A model with no cards still gets a title and two separators.
  Model empty;
  ops::clear_data_cards(empty);
  EXPECT_EQ(empty.cst().to_source(), "cleared\n\n\n");
}

using test::Corpus;

// The U data card of a real deck puts cell 1 in universe 350 and cell 99 in universe 1; cell
// 3, of universe 0, is filled with 350 by the FILL card, and cell 5 names #99.
TEST_F(Corpus, UniversesOfAUDataCard) {
  // The deck is looked up by file name among the corpus files. ASSERT_NE stops the test if it is
  // not there, before the iterator is dereferenced.
  auto deck = std::find_if(files.begin(), files.end(), [](const std::filesystem::path& p) {
    return p.filename() == "test_universe_data.imcnp";
  });
  ASSERT_NE(deck, files.end());
  Model m = Model::parse(test::read_file(*deck));
  std::vector<std::pair<int64_t, std::vector<int64_t>>> universes = {
      {350, {1}}, {1, {99}}, {0, {1, 2, 3, 5, 99}}};
  for (const auto& [u, ids] : universes) {
    std::set<int64_t> expected(ids.begin(), ids.end()), got;
    Model extracted = ops::extract_universe(m, u);
    for (const auto& [id, slot] : extracted.index(IdKind::Cell))
      got.insert(id);
    EXPECT_EQ(got, expected) << "universe " << u;
  }
}

// The FILL data card of the same deck fills cell 3 with universe 350, cell 1.
TEST_F(Corpus, FillOfAFillDataCard) {
  auto deck = std::find_if(files.begin(), files.end(), [](const std::filesystem::path& p) {
    return p.filename() == "test_universe_data.imcnp";
  });
  ASSERT_NE(deck, files.end());
  // Keeping only cell 3 also keeps cell 1, the one cell in the universe its FILL card gives it.
  Model m = ops::extract_cells(Model::parse(test::read_file(*deck)), std::vector<int64_t>{3});
  std::set<int64_t> got;
  for (const auto& [id, slot] : m.index(IdKind::Cell))
    got.insert(id);
  EXPECT_EQ(got, (std::set<int64_t>{1, 3}));
  // The universe comes from the U data card and is now written on cell 1. It is read back through
  // the view from the extracted model.
  std::optional<int64_t> u = *view::Cell{&m, m.index(IdKind::Cell).at(1)}.universe();
  EXPECT_EQ(u, 350);
  std::optional<Fill> fill = *view::Cell{&m, m.index(IdKind::Cell).at(3)}.fill();
  // A single fill of 350 with no transform: the FILL card gives none for cell 3.
  EXPECT_EQ(fill, (Fill{Fill::Single{350, std::nullopt}}));
  EXPECT_TRUE(ops::validate(m).empty());
}

// An extraction adds no dangling reference: every problem of the extracted deck is one the
// source has about the same card. Every universe of every deck, and every cell of the decks
// under 100 kB.
TEST_F(Corpus, ExtractionAddsNoDanglingReference) {
  for (const std::filesystem::path& path : files) {
    std::string text = test::read_file(path);
    Model source = Model::parse(text);
    // binary_search below expects this list to be ordered as Problem compares. A problem of the
    // part must equal one of the source's to count as known.
    std::vector<Problem> known = ops::validate(source);
    auto expect_known = [&](const Model& part, const std::string& what) {
      for (const Problem& p : ops::validate(part))
        EXPECT_TRUE(std::binary_search(known.begin(), known.end(), p))
            << path << " " << what << ": " << p.text();
    };
    std::vector<int64_t> universes = ops::universe_ids(source);
    // Zero is added because universe_ids may leave it out. A deck that already lists 0 checks it
    // twice, which gives the same result.
    universes.push_back(0);
    for (int64_t u : universes)
      expect_known(ops::extract_universe(source, u), "universe " + std::to_string(u));
    // 100 * 1024 = 102400 bytes. Larger decks skip the one-extraction-per-cell pass but still had
    // every universe checked above.
    if (text.size() >= 100 * 1024) continue;
    for (const auto& [id, slot] : source.index(IdKind::Cell))
      expect_known(ops::extract_cells(source, std::vector<int64_t>{id}),
                   "cell " + std::to_string(id));
  }
}

TEST_F(Corpus, ExtractionsAndClearingReadBack) {
  for (const std::filesystem::path& path : files) {
    Model source = Model::parse(test::read_file(path));
    std::string before = source.cst().to_source();
    std::vector<int64_t> some;
    // The first three cells in the index's iteration order, or fewer if the deck has fewer.
    for (const auto& [id, slot] : source.index(IdKind::Cell))
      if (some.size() < 3) some.push_back(id);
    std::string text = ops::extract_cells(source, some).cst().to_source();
    // The extracted text must read back to itself, and the source must still write what it did
    // before extraction.
    EXPECT_EQ(Model::parse(text).cst().to_source(), text) << path;
    EXPECT_EQ(source.cst().to_source(), before) << path;
    ops::clear_data_cards(source);
    Model cleared = Model::parse(source.cst().to_source());
    // block_counts of the re-read deck has no third block: nothing is left after the surfaces. Its
    // counts must match the cleared model's, so what was cleared reads back as the same blocks.
    EXPECT_EQ(test::block_counts(cleared)[2], 0u) << path;
    EXPECT_EQ(test::block_counts(cleared), test::block_counts(source)) << path;
  }
}

}  // namespace
}  // namespace quarvel
