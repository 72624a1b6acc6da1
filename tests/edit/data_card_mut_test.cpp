#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "edit/data_card_mut.hpp"
#include "handle_case.hpp"

namespace quarvel {
namespace {

using edit::DataCardMut;
using test::done;

constexpr std::string_view kSdef[] = {"erg", "pos", "par"};

const test::Refused kSplits = test::invalid(
    "the edit would start a line within the first five columns without a `&` before it, so that "
    "line would read back as a card of its own");
const test::Refused kRunsOn = test::invalid(
    "the edit would end the card with `&`, so the card after it would read back as part of it");

auto words(std::vector<std::string_view> w) {
  return [w](DataCardMut d) { return d.set_words(w); };
}

TEST(DataCardMut, Edits) {
  std::vector<test::HandleCase<DataCardMut>> cases = {
      // Words: trimmed, blank ones dropped, joined by one blank.
      {"sdef erg=1", words({"1", " ", "2 "}), "sdef 1 2\n"},
      {"sdef erg=1 $ c", words({"par=n"}), "sdef par=n $ c\n"},
      {"sdef erg=1 $ c\n     pos=0 0 0", words({"par=n"}), "sdef par=n\n"},
      {"f4:n 1 2 3", words({" "}), "f4:n\n"},
      {"f4:n 1\n     2 3", words({}), "f4:n\n"},
      {"f4:n $ c", words({"1"}), "f4:n 1 $ c\n"},
      {"nps", words({"10"}), "nps 10\n"},
      {"nps", words({""}), "nps\n"},
      // Values written where the first one touched the name stand apart from it: joined to
      // it they would rename the card.
      {"tr2*0 0 1", words({"0", "1"}), "tr2 0 1\n"},
      // Words that would split the card, or carry it into the next one, are refused, in place
      // of values or as the first ones; a line past column 5 continues it, and so does one after
      // a `&`, which stays.
      {"mode n", words({"n\np"}), kSplits},
      {"mode n", words({"n\n      p"}), "mode n\n      p\n"},
      {"imp:n 1 2\nnps 1", words({"1 &"}), kRunsOn},
      {"imp:n 1 2\nnps 1", words({"1", "& $ c"}),
       test::invalid("a field cannot hold `$`, which starts a comment: `& $ c`")},
      {"nps\nprdmp 1", words({"1 &"}), kRunsOn},
      {"imp:n 1 2\nnps 1", words({"1 &\n2"}), "imp:n 1 &\n2\n"},
      {"imp:n 1 2", words({"1\n\n     2"}),
       test::invalid("the edit would leave a blank line in the card, which would end its block")},
      {"sdef erg=1", [](DataCardMut d) { return d.set_keyword("erg", "2 &", kSdef); }, kRunsOn},
      {"1 2 3", words({"4"}), test::invalid("the card has no name to keep its values after")},
      // Keywords from the first token after the name, against the caller's list.
      {"sdef erg=1", [](DataCardMut d) { return d.set_keyword("ERG", "2", kSdef); },
       "sdef erg=2\n"},
      {"sdef erg=1", [](DataCardMut d) { return d.set_keyword("pos", "0 0 1", kSdef); },
       "sdef erg=1 pos=0 0 1\n"},
      {"sdef erg=1 pos=0 0 0", [](DataCardMut d) { return done(d.remove_keyword("erg", kSdef)); },
       "sdef pos=0 0 0\n"},
      {"sdef erg=1", [](DataCardMut d) { return d.set_keyword("wgt", "2", kSdef); },
       test::invalid("`wgt` is not one of the keywords given (erg, pos, par)")},
      {"1 2 3", [](DataCardMut d) { return d.set_keyword("erg", "2", kSdef); },
       test::invalid("the card has no name")},
      {"1 2 3", [](DataCardMut d) { return done(d.remove_keyword("erg", kSdef)); },
       test::invalid("the card has no name")},
  };
  for (const auto& c : cases) {
    Model m = Model::from_data_cards(c.card + "\n");
    test::check_case(m, test::first_of(m, CardKind::Data), c);
  }
}

// Unlike a material's, these keywords start right after the name: the entries of a material
// stand in the way.
TEST(DataCardMut, KeywordsStartAtTheValues) {
  Model m = Model::from_data_cards("m1 1001 1 gas=0\n");
  constexpr std::string_view gas[] = {"gas"};
  std::expected<void, EditError> r =
      DataCardMut{&m, test::first_of(m, CardKind::Data)}.set_keyword("gas", "1", gas);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("the card's keywords cannot be read: "));
}

}  // namespace
}  // namespace quarvel
