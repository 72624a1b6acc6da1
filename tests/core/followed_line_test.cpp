#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/model/change.hpp"
#include "core/model/model.hpp"

// A run of changes on long lines, each change's line rule kept from what the changes before it
// followed of the line, gives the text that the same change gives on a fresh parse of the deck,
// where every line is read anew.
namespace quarvel {
namespace {

// `n` terms of a cell's geometry, from `-first` on.
std::string terms(size_t first, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += " -" + std::to_string(first + i);
  return out;
}

// Long lines of each shape: flat with a `$` comment holding a tab and a two-byte character; a
// tab early on; one of exactly 80 columns after a long one; a `&` going on; a material.
std::string deck() {
  std::string eighty = "     " + terms(10, 12);
  eighty += std::string(80 - eighty.size(), ' ');
  return "t\n"
         "1 0" +
         terms(1, 3000) +
         " $ cómment\twith a tab\n     -3 -4\n"
         "2 0\t-1" +
         terms(2, 3000) +
         "\n     -5\n"
         "3 0" +
         terms(1, 3000) + "\n" + eighty +
         "\n     -7 -8\n"
         "4 0" +
         terms(1, 3000) +
         " &\n     -9 $ é\n"
         "5 0 -1\n\n1 so 1\n\n"
         "m1" +
         [] {
           std::string out;
           for (int i = 0; i < 500; ++i)
             out += " " + std::to_string(1001 + i) + ".80c 0.5";
           return out;
         }() +
         "\n";
}

// One step, as applied to the card in `slot`.
struct Step {
  enum class Kind { Token, Tokens, Splice } kind;
  uint32_t slot;
  std::vector<TokenEdit> edits;  // Token: one; Tokens: several
  size_t start = 0, end = 0;
  std::string text;

  void apply(Model::Change& change) const {
    switch (kind) {
      case Kind::Token:
        change.set_token_text(slot, edits[0].token, edits[0].view());
        break;
      case Kind::Tokens:
        change.rewrite_tokens(slot, edits);
        break;
      case Kind::Splice:
        change.splice(slot, start, end, text);
        break;
    }
  }
};

constexpr std::string_view kNumbers[] = {"-1", "-7", "-1234567", "-12", "3", "-99999999999"};
constexpr std::string_view kBlanks[] = {" ", "  ", "        ", "  ", " ", "  ", " ", "\n     "};
constexpr std::string_view kComment[] = {"xx", "  ", "$", "é"};

// A step on the card in `slot` as the change holds it now.
Step random_step(std::mt19937& rng, const Model::Change& change, uint32_t slot) {
  const Card& card = change.card(slot);
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  std::vector<uint32_t> numbers;
  for (uint32_t i = 1; i < tokens.size(); ++i)
    if (tokens[i].kind == TokenKind::Number) numbers.push_back(i);
  auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
  Step step{Step::Kind::Token, slot, {}, 0, 0, {}};
  switch (rng() % 8) {
    default:
      step.edits.emplace_back(pick(numbers), pick(kNumbers));
      return step;
    case 2: {
      step.kind = Step::Kind::Tokens;
      uint32_t a = pick(numbers), b = pick(numbers);
      if (a == b) return random_step(rng, change, slot);
      step.edits.emplace_back(std::min(a, b), pick(kNumbers));
      step.edits.emplace_back(std::max(a, b), pick(kNumbers));
      return step;
    }
    case 3: {
      // The blanks between two values.
      step.kind = Step::Kind::Splice;
      uint32_t i = pick(numbers);
      if (i + 1 >= tokens.size() || tokens[i + 1].kind != TokenKind::Number)
        return random_step(rng, change, slot);
      step.start = tokens[i].end();
      step.end = tokens[i + 1].start;
      step.text = pick(kBlanks);
      return step;
    }
    case 4: {
      // A tab, now and then: the line no longer takes a column a byte.
      if (rng() % 8 != 0) return random_step(rng, change, slot);
      step.kind = Step::Kind::Splice;
      step.start = step.end = tokens[pick(numbers)].start;
      step.text = "\t";
      return step;
    }
    case 5: {
      // Inside a `$` comment, when the card has one.
      step.kind = Step::Kind::Splice;
      size_t dollar = text.find('$');
      if (dollar == text.npos) return random_step(rng, change, slot);
      step.start = step.end = dollar + 1 + rng() % 3;
      step.text = pick(kComment);
      return step;
    }
  }
}

TEST(FollowedLine, ARunOfChangesBreaksLinesAsAFreshParseDoes) {
  Model m = Model::parse(deck());
  std::vector<uint32_t> slots;
  for (const Card& card : m.cst().cards())
    if (card.text().size() > 4096) slots.push_back(card.slot());
  ASSERT_EQ(slots.size(), 5u);
  std::mt19937 rng(11);
  for (int round = 0; round < 1500; ++round) {
    std::string before = m.cst().to_source();
    std::vector<Step> steps;
    bool commit = rng() % 8 != 0;
    {
      Model::Change change(m);
      // Mostly one card at a time, as a run of edits goes.
      uint32_t slot = rng() % 16 == 0 ? slots[rng() % slots.size()] : slots[(round / 150) % 5];
      for (size_t k = 0, n = 1 + rng() % 3; k < n; ++k) {
        steps.push_back(random_step(rng, change, slot));
        steps.back().apply(change);
      }
      if (commit) change.commit();
    }
    SCOPED_TRACE("round " + std::to_string(round));
    if (!commit) {
      ASSERT_EQ(m.cst().to_source(), before);
      continue;
    }
    // On a thread of its own, so that nothing this thread followed reaches it.
    std::string fresh;
    std::thread([&] {
      Model again = Model::parse(before);
      Model::Change change(again);
      for (const Step& step : steps)
        step.apply(change);
      change.commit();
      fresh = again.cst().to_source();
    }).join();
    ASSERT_EQ(m.cst().to_source(), fresh);
  }
}

// A step that writes lines, measured once where it is the first of its change to note a line,
// keeps them as the same step measured at commit does: after another step of the same change
// noted a line, which leaves every line to the commit.
TEST(FollowedLine, LinesAStepWritesAreKeptAsWhenMeasuredAtCommit) {
  constexpr std::string_view kFirst[] = {"2 0 -1 -2 -3", "2 0\t-1 -2 -3", "2 0 -1 -2 $ é",
                                         "2 0 -1 -2 -3 &"};
  constexpr std::string_view kWritten[] = {" -4\n     -5 ", " -44444\n     -5",       "\n     -5 ",
                                           " -4\n",         " -4\n     -5\n     -6 ", "\n"};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string eol = rng() % 4 == 0 ? "\r\n" : "\n";
    // A first line of about 80 columns, or past 128; a second of about 80 or fewer.
    std::string first(kFirst[rng() % std::size(kFirst)]);
    first.insert(first.find("-2"),
                 std::string(rng() % 2 ? 60 + rng() % 12 : 120 + rng() % 20, ' '));
    std::string second = "     -6" + std::string(rng() % 70, ' ') + "-7";
    std::string card = first + eol + second + eol + "     -8" + std::string(76, ' ') + "-9" + eol;
    std::string deck = "t" + eol + "1 0 -1" + eol + card + eol + "1 so 1" + eol + eol;
    // Over the blanks before a value of the first two lines, or across the line end.
    std::vector<size_t> blanks;
    for (size_t i = 1; i + 1 < first.size() + eol.size() + second.size(); ++i)
      if (card[i] == ' ' && card[i - 1] != ' ') blanks.push_back(i);
    size_t start = blanks[rng() % blanks.size()];
    size_t end = rng() % 4 == 0 ? first.size() + eol.size() + 5 : start + 1;
    if (end < start) std::swap(start, end);
    std::string written(kWritten[rng() % std::size(kWritten)]);
    if (eol == "\r\n" && rng() % 2)
      for (size_t at = written.find('\n'); at != written.npos; at = written.find('\n', at + 2))
        written.insert(at, "\r");
    SCOPED_TRACE(testing::PrintToString(card) + " [" + std::to_string(start) + ", " +
                 std::to_string(end) + ") <- " + testing::PrintToString(written));
    // The last line, past 80 columns, lengthened first within its limit: it is noted.
    auto lengthen_last = [&](Model::Change& change, uint32_t slot) {
      size_t nine = change.card(slot).text().rfind("-9");
      change.splice(slot, nine, nine + 2, "-99");
    };
    auto write = [&](Model::Change& change, uint32_t slot) {
      size_t at = change.card(slot).text().find("2 0");
      change.splice(slot, at + start, at + end, written);
    };
    Model alone = Model::parse(deck), after = Model::parse(deck);
    uint32_t slot = alone.cst().slot_at(2);
    {
      Model::Change change(alone);
      lengthen_last(change, slot);
      change.commit();
    }
    {
      Model::Change change(alone);
      write(change, slot);
      change.commit();
    }
    {
      Model::Change change(after);
      lengthen_last(change, slot);
      write(change, slot);
      change.commit();
    }
    ASSERT_EQ(alone.cst().to_source(), after.cst().to_source());
  }
}

}  // namespace
}  // namespace quarvel
