/*
 * Tests cell::param_problems, which checks the parameters that cell::layout finds on a cell card
 * and returns one ReadError per problem. Stray words come first, then each parameter's problems.
 * The problems helper turns each error into its message and the card text it covers, so every case
 * fixes both what is reported and where. The last tests check that a clean card returns a vector
 * that never allocated, and that a fill array naming 67 million elements is checked from a few
 * words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/readers/cell.hpp"
#include "read_error_print.hpp"

namespace quarvel {
namespace {

struct Problem {
  std::string message;
  std::string covers;  // the card text of the problem's range
  friend bool operator==(const Problem&, const Problem&) = default;
};

void PrintTo(const Problem& p, std::ostream* os) {
  *os << '"' << p.message << "\" over `" << p.covers << '`';
}

// The problems of the parameters of `1 0 -1 <params>`.
std::vector<Problem> problems(const std::string& params) {
  // The prefix is a whole cell with geometry -1, so only the parameter text varies between cases.
  Card card("1 0 -1 " + params, CardKind::Cell);
  std::vector<Problem> out;
  for (const ReadError& p : cell::param_problems(card, cell::layout(card).params))
    out.push_back({p.text(), covered(card, p)});
  return out;
}

// -0 is not negative, and 1e400, past double range, is not reported. The message prints -1e-7 as
// -0.0000001 while covering the text as written. The last case raises nothing: words that only
// begin like IMP, LAT or FILL, U with a particle, a negative VOL and two TMP values.
TEST(ParamProblems, ValueChecks) {
  using P = std::vector<Problem>;
  struct {
    std::string params;
    P problems;
  } cases[] = {
      {"imp:n=1 u=2 lat=1 mat=0 rho=-1 trcl=(1 2) fill=3 vol=-1 pwt=1 2 3", {}},
      {"imp:n=-1", {{"IMP value -1 is negative", "-1"}}},
      {"imp:n=-0.25", {{"IMP value -0.25 is negative", "-0.25"}}},
      {"imp:n=-1e-7", {{"IMP value -0.0000001 is negative", "-1e-7"}}},
      {"imp:n=-0 imp:e=1e400", {}},
      {"imp:n=x", {{"IMP has no value", ""}}},  // the word starts a parameter of its own
      {"imp:n=1x", {{"IMP value `1x` is not a number", "1x"}}},
      {"IMP:N", {{"IMP has no value", ""}}},
      {"imp:n=1 2", {{"IMP takes one value, found `1 2`", "1 2"}}},
      {"lat=3", {{"LAT=3; expected 0, 1 or 2", "3"}}},
      {"LAT=-1", {{"LAT=-1; expected 0, 1 or 2", "-1"}}},
      {"lat=1.0", {{"LAT value `1.0` is not an integer", "1.0"}}},
      {"mat=-2", {{"MAT=-2 is negative", "-2"}}},
      {"u=a", {{"U has no value", ""}}},
      {"u=2.0", {{"U value `2.0` is not an integer", "2.0"}}},
      {"rho=1x", {{"RHO value `1x` is not a number", "1x"}}},
      {"trcl=(1 2 3 4)",
       {{"a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)",
         "(1 2 3 4)"}}},
      {"*trcl=0", {{"transform number `0` is not a positive integer", "0"}}},
      {"fill=1 2", {{"unexpected `2` in FILL", "2"}}},
      {"*fill=0:0 0:0 0:0 1 (1 2 3 4)",
       {{"a transform has 4 values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)",
         "(1 2 3 4)"}}},
      {"fill=0:1 0:0 0:0 1 2j", {{"shortcut `2j` is not allowed in a fill array", "2j"}}},
      {"imps=1 lattice=x fills=1 2 u:n=1 vol=-1 tmp=1 2", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(problems(c.params), c.problems) << c.params;
}

// Repeats are found across and within parameters, and are named in upper case in the order the
// later parameter lists them, P then N. An empty value still claims its particle. An empty name
// after a comma counts as a particle: once it raises nothing, twice it is reported as `IMP:`.
TEST(ParamProblems, ImportanceParticles) {
  using P = std::vector<Problem>;
  struct {
    std::string params;
    P problems;
  } cases[] = {
      {"imp:n=1 imp:p=1", {}},
      {"imp=1", {{"IMP needs a particle, as in `IMP:N`", "imp=1"}}},
      {"imp=-1",
       {{"IMP value -1 is negative", "-1"}, {"IMP needs a particle, as in `IMP:N`", "imp=-1"}}},
      {"imp:n=1 imp:n=2", {{"IMP:N is given more than once", "imp:n=2"}}},
      {"imp:n,p=1 imp:P=1", {{"IMP:P is given more than once", "imp:P=1"}}},
      {"imp:n,n=1", {{"IMP:N is given more than once", "imp:n,n=1"}}},
      {"imp:n,p=1 imp:p,n,e=1",
       {{"IMP:P is given more than once", "imp:p,n,e=1"},
        {"IMP:N is given more than once", "imp:p,n,e=1"}}},
      {"imp:n", {{"IMP has no value", ""}}},
      {"imp:n= imp:n=1", {{"IMP has no value", ""}, {"IMP:N is given more than once", "imp:n=1"}}},
      {"imp:n,,p=1", {}},
      {"imp:n,=1 imp:p,=1", {{"IMP: is given more than once", "imp:p,=1"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(problems(c.params), c.problems) << c.params;
}

TEST(ParamProblems, ManyParticlesOnOneCard) {
  std::string params = "imp:";
  for (int k = 0; k < 5000; ++k)
    params += "p" + std::to_string(k) + ",";
  // One IMP lists p0 to p4999 and then repeats P17 in upper case; a second IMP repeats p4999. Both
  // repeats are found, so the case of a name does not hide a match.
  params += "P17=1 imp:p4999,x=1";
  Card card("1 0 -1 " + params, CardKind::Cell);
  std::vector<std::string> messages;
  for (const ReadError& p : cell::param_problems(card, cell::layout(card).params))
    messages.push_back(p.text());
  EXPECT_EQ(messages, (std::vector<std::string>{"IMP:P17 is given more than once",
                                                "IMP:P4999 is given more than once"}));
}

TEST(ParamProblems, StraysComeFirst) {
  // The stray `*` follows imp:n=-1 on the card yet is listed before the IMP problem; `6` after u=x
  // raises nothing.
  Card card("2 like 1 but 5 imp:n=-1 * u=x 6 *", CardKind::Cell);
  std::vector<std::string> messages;
  for (const ReadError& p : cell::param_problems(card, cell::layout(card).params))
    messages.push_back(p.text());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "`5` is not part of any parameter",
                          "`*` is not part of any parameter",
                          "IMP value -1 is negative",
                          "U has no value",
                      }));
}

TEST(ParamProblems, CleanCardAllocatesNoProblems) {
  Card card("1 0 -1 imp:n=1 u=2 fill=0:1 0:0 0:0 1 r", CardKind::Cell);
  std::vector<ReadError> got = cell::param_problems(card, cell::layout(card).params);
  EXPECT_TRUE(got.empty());
  // Capacity 0 shows the returned vector never allocated. fill=0:1 0:0 0:0 names 2 elements, and
  // `1 r` gives exactly 2 entries.
  EXPECT_EQ(got.capacity(), 0u);
}

// Every check runs over a card a few words long that names 67 million lattice elements.
TEST(ParamProblems, HugeFillIsCheckedByCounting) {
  // 0:999 0:999 0:66 spans 1000 × 1000 × 67 = 67,000,000 elements, and 1 plus 66999999R fills them
  // exactly; with 67999999R there are 68,000,000 entries and one problem.
  Card card("1 0 -1 fill=0:999 0:999 0:66 1 66999999R imp:n=1", CardKind::Cell);
  EXPECT_TRUE(cell::param_problems(card, cell::layout(card).params).empty());
  Card over("1 0 -1 fill=0:999 0:999 0:66 1 67999999R", CardKind::Cell);
  std::vector<ReadError> got = cell::param_problems(over, cell::layout(over).params);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text(), "fill array has 68000000 entries for 67000000 elements");
}

}  // namespace
}  // namespace quarvel
