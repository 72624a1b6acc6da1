#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/model.hpp"

// A small deck holding a card of every kind and the references each id kind can have, and
// what a change that is all or nothing must leave as it was.
namespace quarvel::test {

// A message block, a title, comment cards, cells with LIKE n BUT, complements, fills, a lattice,
// universes, transforms and a READ card, surfaces with transforms and a periodic pair, data
// cards of materials, transforms, tallies, cell parameters (a vertical table among them), and
// trailing cards after the data block.
inline constexpr std::string_view kEveryKind =
    "message: outp=every.o\n"
    "\n"
    "every kind of card\n"
    "c the cells\n"
    "1 1 -1.0 -1 2 -3 imp:n=1 u=2 $ fuel\n"
    "2 0 1 -2 imp:n=1 fill=2 (1)\n"
    "3 like 1 but mat=2 trcl=2 u=4\n"
    "4 0 #1 #(2 -3) -6 imp:n=1\n"
    "5 0 -5 lat=1 u=3 imp:n=1\n"
    "     fill=0:0 0:0 0:0 2\n"
    "6 2 -2.5 -4 imp:n=1 trcl=(1 0 0)\n"
    "7 0 6 imp:n=0\n"
    "read file=cells.i\n"
    "\n"
    "c the surfaces\n"
    "1 so 5\n"
    "2 1 px 1\n"
    "*3 pz 2\n"
    "4 3 cz 1\n"
    "5 rpp -1 1 -1 1 -1 1\n"
    "-7 px -9\n"
    "6 so 100\n"
    "8 px 9\n"
    "\n"
    "m1 1001.80c 1 8016.80c 2\n"
    "mt1 lwtr\n"
    "m2 6000 1\n"
    "m0 nlib=80c\n"
    "tr1 0 0 1\n"
    "*tr2 1 0 0 30 60 90 120 30 90 90 90 0\n"
    "tr3 0 0 0\n"
    "c the tallies\n"
    "f4:n 1 2 (3 4)\n"
    "fm4 1 1 102\n"
    "e4 1 2 3\n"
    "f14:n 2 6\n"
    "fc14 the second tally\n"
    "sd14 1 1\n"
    "# imp:p vol\n"
    "  1 1\n"
    "  1 1\n"
    "  1 1\n"
    "  1 1\n"
    "  1 1\n"
    "  1 1\n"
    "  0 1\n"
    "area 1 2 3 4 5 6 7 8\n"
    "sdef cel=2 pos=0 0 0\n"
    "nps 100\n"
    "print\n"
    "\n"
    "trailing notes\n";

inline constexpr IdKind kIndexedKinds[] = {IdKind::Cell, IdKind::Surface, IdKind::Material,
                                           IdKind::Transform};

// What the lookups of a model give: the text of the card each indexed id names, the READ
// cards' files and the data cards by name. Two models with equal lookups answer every lookup
// alike.
struct Lookups {
  std::vector<std::map<int64_t, std::string>> ids;
  std::vector<ReadFile> reads;
  size_t cell_reads = 0, surface_reads = 0;
  std::vector<std::string> data_cards;

  explicit Lookups(const Model& m)
      : reads(m.read_files()),
        cell_reads(m.read_cards(CardKind::Cell)),
        surface_reads(m.read_cards(CardKind::Surface)) {
    for (IdKind kind : kIndexedKinds) {
      std::map<int64_t, std::string>& texts = ids.emplace_back();
      for (const auto& [id, slot] : m.index(kind)) {
        const Card* card = m.cst().get(slot);
        texts[id] = card ? std::string(card->text()) : "(an empty slot)";
      }
    }
    for (const Card& card : m.cst().cards())
      if (card.kind() == CardKind::Data) data_cards.emplace_back(card.text());
    // Slots differ from a fresh parse's; the files are compared by path.
    for (ReadFile& read : reads)
      read.slot = 0;
  }
  friend bool operator==(const Lookups&, const Lookups&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Lookups& l) {
    out << "ids:";
    for (const auto& texts : l.ids)
      out << ' ' << testing::PrintToString(texts);
    return out << ", " << l.cell_reads << '+' << l.surface_reads << " READ cards";
  }
};

// The model's text is `source`, and its lookups are those of a fresh parse of it; gives whether
// both hold.
inline bool expect_as_parsed(const Model& m, const std::string& source, const std::string& label) {
  std::string now = m.cst().to_source();
  Lookups lookups(m), parsed(Model::parse(now));
  EXPECT_EQ(now, source) << label;
  EXPECT_EQ(lookups, parsed) << label;
  return now == source && lookups == parsed;
}

}  // namespace quarvel::test
