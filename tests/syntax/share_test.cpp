// Cards share the blocks their changed texts live in, with copies of themselves and, after a
// batch rewrite, with the other cards of its piece: a change to one card, in any tree, must
// leave every other card and every copy exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lexed_whole.hpp"
#include "syntax/cst.hpp"

namespace quarvel {
namespace {

using test::expect_as_lexed_whole;

// A tree and the text each of its cells should hold.
struct Tree {
  Cst cst;
  std::map<uint32_t, std::string> texts;
};

Tree parsed(size_t cells) {
  std::string deck = "t\n";
  for (size_t i = 1; i <= cells; ++i)
    deck += std::to_string(i) + " 0 -" + std::to_string(i % 97 + 1) + " " +
            std::to_string(i % 13 + 2) + "\n";
  Tree tree{Cst::parse(deck), {}};
  for (uint32_t slot = 1; slot <= cells; ++slot)
    tree.texts[slot] = std::string(tree.cst.get(slot)->text());
  return tree;
}

// Random runs of batch rewrites (keeping or changing lengths), splices that grow or shrink a
// card, copies and drops, over several trees: every card keeps its own text, reads as a card
// lexed whole from it, and a card whose text changed never keeps its mark.
TEST(Sharing, EditsNeverReachAnotherCardOrCopy) {
  std::mt19937 rng(31);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto digits = [&](size_t n) {
    std::string out = std::to_string(1 + pick(9));
    while (out.size() < n)
      out += static_cast<char>('0' + pick(10));
    return out;
  };
  std::vector<Tree> trees;
  trees.push_back(parsed(300));
  std::map<std::pair<size_t, uint32_t>, std::pair<TextMark, std::string>> seen;
  for (int step = 0; step < 200; ++step) {
    size_t t = pick(trees.size());
    Tree& tree = trees[t];
    switch (pick(5)) {
      case 0:
        trees.push_back(trees[t]);
        break;
      case 1:
        if (trees.size() > 1) trees.erase(trees.begin() + static_cast<ptrdiff_t>(t));
        break;
      case 2:
      case 3: {
        // Every first or second token of a share of the cells: a new number of the same
        // length, or of any length.
        bool same = pick(2) == 0;
        std::vector<Rewrites> lists(2);
        for (auto& [slot, text] : tree.texts) {
          if (pick(3) != 0) continue;
          uint32_t i = static_cast<uint32_t>(pick(2) * 3);
          Token token = tree.cst.get(slot)->tokens()[i];
          std::string with = digits(same ? token.len() : 1 + pick(6));
          lists[pick(2)].add(*tree.cst.get(slot), std::vector<TokenEdit>{{i, with}});
          text.replace(token.start, token.len(), with);
        }
        tree.cst.rewrite_many(lists);
        break;
      }
      case 4: {
        auto it = std::next(tree.texts.begin(), static_cast<ptrdiff_t>(pick(tree.texts.size())));
        std::string& text = it->second;
        size_t at = text.size() - 1;
        std::string with = pick(2) ? " " + digits(1 + pick(40)) : "";
        // The last word keeps a byte, so that every card keeps its four tokens.
        size_t word = at - text.rfind(' ', at - 1) - 1;
        size_t cut = with.empty() ? std::min<size_t>(word - 1, 3) : 0;
        tree.cst.get_mut(it->first)->splice(at - cut, at, with);
        text.replace(at - cut, cut, with);
        break;
      }
    }
    for (size_t k = 0; k < trees.size(); ++k)
      for (const auto& [slot, text] : trees[k].texts) {
        const Card& card = *trees[k].cst.get(slot);
        std::string context = "step " + std::to_string(step) + ", tree " + std::to_string(k) +
                              ", slot " + std::to_string(slot);
        ASSERT_EQ(card.text(), text) << context;
        expect_as_lexed_whole(card, context);
        auto& [mark, was] = seen[{k, slot}];
        if (mark == card.mark()) {
          ASSERT_EQ(was, text) << context;
        }
        mark = card.mark();
        was = text;
      }
  }
}

}  // namespace
}  // namespace quarvel
