#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/merge_notes.hpp"

namespace quarvel {
namespace {

// The notes for merging the decks after the first into the first.
ops::MergeNotes notes(const std::vector<std::string>& decks) {
  std::vector<Model> models;
  for (const std::string& d : decks)
    models.push_back(Model::parse(d));
  std::vector<const Model*> all;
  for (const Model& m : models)
    all.push_back(&m);
  return ops::merge_notes(all);
}

TEST(MergeNotes, RepeatedNamesAndCardsCutShort) {
  struct {
    std::vector<std::string> decks;
    std::vector<std::string> repeated, short_of_cells;
  } cases[] = {
      // Names fold case and star; each repeated name once, in the order it first repeats.
      {{"a\n1 0 -1\n\n1 so 1\n\nmode n\nIMP:N 1\nnps 9\n",
        "b\n2 0 -2\n3 0 -2\n\n2 so 2\n\nmode n\nimp:n 1 2r\nimp:p 1 1\nprdmp 2\n",
        "c\n\n3 so 3\n\n*IMP:n 1 0\nPRDMP 1\n"},
       {"mode", "imp:n", "prdmp"},
       {"IMP:N", "imp:p"}},
      // A name one model gives twice, a card that missed cells already: not the merge's.
      {{"a\n1 0 -1\n\n1 so 1\n\nvol 1 2\nnps 1\nnps 2\n", "b\n2 0 -2\n\n2 so 2\n\nm2 1001 1\n"},
       {},
       {}},
      // Repeats, jumps and interpolations count the entries they stand for; NO is no entry.
      {{"a\n1 0 -1\n2 0 -1\n3 0 -1\n4 0 -1\n\n1 so 1\n\nimp:n 1 2r j\nvol no 1 1i 3\n",
        "b\n5 0 -2\n"},
       {},
       {"imp:n"}},
      // A tally number names one tally, whatever the card and its particles.
      {{"a\n1 0 -1\n\n1 so 1\n\nf4:n 1\nsd4 1\n",
        "b\n\n2 so 2\n\nF4:p 2\nsd4 1\nfmesh14:n geom=xyz\n", "c\n\n3 so 3\n\n+f14:e 3\n"},
       {"tally 4", "sd4", "tally 14"},
       {}},
      // A card that two models cut short is named once, as its first model writes it.
      {{"a\n1 0 -1\n\n1 so 1\n\nIMP:N 1\nvol 1\n", "b\n2 0 -2\n\n2 so 2\n\nimp:n 1\nvol 1\n"},
       {"imp:n", "vol"},
       {"IMP:N", "vol"}},
      // Without cells of their own, the others leave every entry where it was.
      {{"a\n1 0 -1\n\n1 so 1\n\nvol 1\n", "b\n\n2 so 2\n"}, {}, {}},
  };
  for (const auto& c : cases) {
    ops::MergeNotes got = notes(c.decks);
    EXPECT_EQ(got.repeated, c.repeated) << c.decks.front();
    EXPECT_EQ(got.short_of_cells, c.short_of_cells) << c.decks.front();
  }
}

}  // namespace
}  // namespace quarvel
