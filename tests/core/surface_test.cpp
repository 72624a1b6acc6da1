/*
 * Tests how surface cards are read: where the id, `*` and `+` marks, transform, mnemonic and
 * coefficients sit among the card's tokens, and how the coefficient count is checked against each
 * mnemonic. `surface::layout` produces a `SurfaceLayout`, which `coeff_problem` and the
 * coefficient readers then take, so most tests build a card, lay it out and feed the result on.
 * The arity tests cover every accepted count from 0 to 40, plus 1000, for each mnemonic, and every
 * other word of up to three letters. The coefficient tests check that plain numbers, the `r`, `i`
 * and `j` shortcuts, and a shortcut with nothing before it are read and reported with byte spans.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/readers/surface.hpp"
#include "core/text/ascii.hpp"
#include "read_error_print.hpp"

namespace quarvel {

// Readable failures for table rows.
static void PrintTo(const SurfaceLayout& l, std::ostream* os) {
  // Prints a field's name, then its value or `-` when it is empty, so an empty field and one
  // holding 0 look different in a failure message.
  auto opt = [&](const char* name, const auto& v) {
    *os << name << '=';
    if (v)
      *os << *v;
    else
      *os << '-';
    *os << ' ';
  };
  // Only the optional fields go through `opt`; the plain fields follow on a single line.
  opt("id", l.id);
  opt("id_token", l.id_token);
  opt("star_token", l.star_token);
  opt("transform", l.transform);
  opt("transform_token", l.transform_token);
  opt("mnemonic_token", l.mnemonic_token);
  *os << "coeff_start=" << l.coeff_start << " reflective=" << l.reflective << " white=" << l.white
      << " well_formed=" << l.well_formed;
}

namespace {

// The readers take a `Card`, not text, so every case wraps its text as a Surface-kind card.
Card surface_card(std::string_view text) {
  return Card(text, CardKind::Surface);
}

// `count` number tokens after the mnemonic.
std::string with_values(std::string_view head, int count) {
  // For example, `with_values("1 box", 10)` gives ten `1` tokens after the mnemonic, at token
  // indexes 2 to 11.
  std::string out(head);
  for (int i = 0; i < count; ++i)
    out += " 1";
  return out;
}

// Fields not named in a case's designated initializer keep their defaults, so each case also
// asserts which parts are absent.
struct LayoutCase {
  std::string_view text;
  SurfaceLayout expected;
};

TEST(SurfaceLayout, PlacesEachPartOfTheCard) {
  // Comments and `&` count as tokens: in the `c lead` case, token 0 is the comment line, so the id
  // is token 1; `$ note` is token 2, `px` is token 3 and `&` is token 4. When there is no
  // mnemonic, `coeff_start` equals the token count, for example 4 for `1 ( px 5`.
  const LayoutCase cases[] = {
      {"1 px 5",
       {.id = 1, .id_token = 0, .mnemonic_token = 1, .coeff_start = 2, .well_formed = true}},
      {"1 2 px 5",
       {.id = 1,
        .id_token = 0,
        .transform = 2,
        .transform_token = 1,
        .mnemonic_token = 2,
        .coeff_start = 3,
        .well_formed = true}},
      // The transform number is read without a sign test; one that is no integer is placed
      // but not read.
      {"1 -2 px 5",
       {.id = 1,
        .id_token = 0,
        .transform = -2,
        .transform_token = 1,
        .mnemonic_token = 2,
        .coeff_start = 3,
        .well_formed = true}},
      {"1 2.5 px 5",
       {.id = 1,
        .id_token = 0,
        .transform_token = 1,
        .mnemonic_token = 2,
        .coeff_start = 3,
        .well_formed = true}},
      {"*1 so 5",
       {.id = 1,
        .id_token = 1,
        .star_token = 0,
        .mnemonic_token = 2,
        .coeff_start = 3,
        .reflective = true,
        .well_formed = true}},
      {"+1 so 5",
       {.id = 1,
        .id_token = 0,
        .mnemonic_token = 1,
        .coeff_start = 2,
        .white = true,
        .well_formed = true}},
      {"*+1 so 5",
       {.id = 1,
        .id_token = 1,
        .star_token = 0,
        .mnemonic_token = 2,
        .coeff_start = 3,
        .reflective = true,
        .white = true,
        .well_formed = true}},
      // No coefficient after the mnemonic.
      {"1 px", {.id = 1, .id_token = 0, .mnemonic_token = 1, .coeff_start = 2}},
      // A number not followed by a word: no mnemonic, so no transform either.
      {"1 2 5", {.id = 1, .id_token = 0, .coeff_start = 3}},
      {"1 2", {.id = 1, .id_token = 0, .coeff_start = 2}},
      {"1 ( px 5", {.id = 1, .id_token = 0, .coeff_start = 4}},
      // Ids below 1, or not numbers, are not ids; the rest is still laid out.
      {"0 px 1", {.id_token = 0, .mnemonic_token = 1, .coeff_start = 2}},
      {"-1 px 1", {.id_token = 0, .mnemonic_token = 1, .coeff_start = 2}},
      {"s1 px 1", {.id_token = 0, .mnemonic_token = 1, .coeff_start = 2}},
      {"1.0 px 1", {.id_token = 0, .mnemonic_token = 1, .coeff_start = 2}},
      // Comments and `&` between the parts are stepped over.
      {"c lead\n1 $ note\n     px & \n  5",
       {.id = 1, .id_token = 1, .mnemonic_token = 3, .coeff_start = 5, .well_formed = true}},
      {"*", {.star_token = 0, .coeff_start = 1, .reflective = true}},
      {"", {.coeff_start = 0}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The whole layout is compared with `==`; on a mismatch, `PrintTo` above shows both sides
    // field by field.
    EXPECT_EQ(surface::layout(surface_card(c.text)), c.expected);
  }
}

// A problem over the tokens [first, last) of the card.
struct TokenProblem {
  // Indexes are half-open, so `1 px` gives the empty range {2, 2} at the card's end.
  size_t first;
  size_t last;
  std::string text;
};

struct ProblemCase {
  std::string text;
  std::optional<TokenProblem> expected;
};

TEST(SurfaceCoeffProblem, ComparesTheCountWithTheMnemonic) {
  // The reported range starts at `coeff_start`, which is token 2, or token 3 after a transform,
  // and runs to the last token. For shortcuts, the message gives the count after expansion, so `1
  // 2j` counts as 3.
  const ProblemCase cases[] = {
      {"1 px 5", std::nullopt},
      {"1 Px 1 2", TokenProblem{2, 4, "PX takes 1 coefficient, not 2"}},
      {"1 px", TokenProblem{2, 2, "PX takes 1 coefficient, not 0"}},
      {"1 s 0 0 0", TokenProblem{2, 5, "S takes 4 coefficients, not 3"}},
      {"1 x 1 2 3", TokenProblem{2, 5, "X takes 2, 4 or 6 coefficients, not 3"}},
      {"1 5 sph 1 2", TokenProblem{3, 5, "SPH takes 1 or 4 coefficients, not 2"}},
      {"1 C/z 1 2", TokenProblem{2, 4, "C/Z takes 3 coefficients, not 2"}},
      {with_values("1 box", 10), TokenProblem{2, 12, "BOX takes 9 or 12 coefficients, not 10"}},
      {with_values("1 rhp", 16), TokenProblem{2, 18, "RHP takes 7 to 15 coefficients, not 16"}},
      {"1 p 1 2 3", TokenProblem{2, 5, "P takes at least 4 coefficients, not 3"}},
      {with_values("1 p", 7), std::nullopt},
      // The range runs to the card's end, trailing comment included.
      {"1 so 1 2 $ two", TokenProblem{2, 5, "SO takes 1 coefficient, not 2"}},
      // Shortcuts count once expanded, jumps included.
      {"1 px 1 2j", TokenProblem{2, 4, "PX takes 1 coefficient, not 3"}},
      {"1 rpp 0 5r", std::nullopt},
      {"1 so 2r", TokenProblem{2, 3, "`2r` has no value before it"}},
      {"1 s 1 2 abc 4", TokenProblem{4, 5, "`abc` is not a number"}},
      // Unknown mnemonics, and any of four or more letters, are not checked.
      {"1 qq 1 2 3", std::nullopt},
      {"1 pxyz 1 2", std::nullopt},
      // No mnemonic, nothing to check.
      {"1 2 5", std::nullopt},
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.text);
    Card card = surface_card(c.text);
    std::optional<ReadError> got = surface::coeff_problem(card, surface::layout(card));
    // Checking that both sides agree on whether there is a problem comes first, so `expected` is
    // dereferenced only when it holds a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    // `token_span` turns the token range into byte offsets, because a `Said` error carries byte
    // positions, not token indexes.
    Span span = token_span(card, c.expected->first, c.expected->last);
    EXPECT_EQ(*got, (Said{c.expected->text, span.start, span.end}));
  }
}

struct ArityRow {
  std::vector<std::string_view> mnemonics;
  // `and_above` is tested with the single count 1000, which stands for every count above 40.
  std::set<uint64_t> accepted;  // within 0..40
  bool and_above = false;       // every count above 40 as well
};

TEST(SurfaceArity, EachMnemonicTakesExactlyItsCounts) {
  const ArityRow rows[] = {
      {{"p"},
       {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
        23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
       true},
      {{"s"}, {4}},
      {{"x", "y", "z"}, {2, 4, 6}},
      {{"px", "py", "pz", "so", "cx", "cy", "cz"}, {1}},
      {{"sx", "sy", "sz"}, {2}},
      {{"kx", "ky", "kz"}, {2, 3}},
      {{"tx", "ty", "tz"}, {6}},
      {{"sq", "gq"}, {10}},
      {{"c/x", "c/y", "c/z"}, {3}},
      {{"k/x", "k/y", "k/z"}, {4, 5}},
      {{"rpp"}, {6}},
      {{"sph"}, {1, 4}},
      {{"rcc", "ell"}, {7}},
      {{"trc"}, {8}},
      {{"box"}, {9, 12}},
      {{"rec"}, {10, 12}},
      {{"rhp", "hex"}, {7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {{"wed"}, {12}},
      {{"arb"}, {30}},
  };
  for (const ArityRow& row : rows)
    for (std::string_view m : row.mnemonics) {
      // Every count from 0 to 40 is tried, so a count wrongly accepted fails just as a count
      // wrongly refused does.
      for (uint64_t count = 0; count <= 40; ++count) {
        SCOPED_TRACE(std::string(m) + " with " + std::to_string(count));
        EXPECT_EQ(surface::arity_problem(m, count).has_value(), !row.accepted.contains(count));
      }
      EXPECT_EQ(surface::arity_problem(m, 1000).has_value(), !row.and_above) << m;
    }
  // An empty mnemonic has no arity, so no count is a problem.
  EXPECT_EQ(surface::arity_problem("", 3), std::nullopt);
  // The lookup ignores case, and the message names the mnemonic in upper case.
  EXPECT_EQ(surface::arity_problem("Rcc", 3)->text(), "RCC takes 7 coefficients, not 3");
}

// Every word of up to three letters or `/` that is no mnemonic has no arity, whatever the
// count, in either case; so do longer words that begin like a mnemonic.
TEST(SurfaceArity, OtherWordsHaveNone) {
  // This set has to match the rows of the test above; the word scan below skips only these words.
  const std::set<std::string> mnemonics = {"p",   "s",   "x",   "y",   "z",   "px",  "py",  "pz",
                                           "so",  "cx",  "cy",  "cz",  "sx",  "sy",  "sz",  "kx",
                                           "ky",  "kz",  "tx",  "ty",  "tz",  "sq",  "gq",  "c/x",
                                           "c/y", "c/z", "k/x", "k/y", "k/z", "rpp", "sph", "rcc",
                                           "ell", "trc", "box", "rec", "rhp", "hex", "wed", "arb"};
  const std::string letters = "abcdefghijklmnopqrstuvwxyz/";
  // 27 characters give 27 + 729 + 19683 = 20439 words of one to three characters.
  std::vector<std::string> words;
  for (char a : letters) {
    words.push_back({a});
    for (char b : letters) {
      words.push_back({a, b});
      for (char c : letters)
        words.push_back({a, b, c});
    }
  }
  size_t found = 0;
  for (const std::string& w : words) {
    if (mnemonics.contains(w)) {
      ++found;
      continue;
    }
    // A count of 1000 is refused by every mnemonic except `p`, so a word wrongly taken for a
    // mnemonic would almost always show up here.
    EXPECT_EQ(surface::arity_problem(w, 1000), std::nullopt) << w;
    EXPECT_EQ(surface::arity_problem(ascii::to_upper(w), 1000), std::nullopt) << w;
  }
  // If a mnemonic were misspelled or used a character outside `letters`, it would never be found,
  // and this count would fall short.
  EXPECT_EQ(found, mnemonics.size());
  for (std::string w : {"pxx", "rccc", "sphere", "boxes", "px1", "p x", "c//x", "arbitrary"})
    EXPECT_EQ(surface::arity_problem(w, 1000), std::nullopt) << w;
}

TEST(SurfaceCoeffs, ReadsPlainNumbersAndExpandsShortcuts) {
  Card plain = surface_card("1 s 1 $ centre\n     2 -3.5 1.5-3");
  // Token 3, the `$ centre` comment, is skipped, and `1.5-3` is read with its exponent letter left
  // out.
  EXPECT_EQ(surface::coeff_tokens(plain, 2), (std::vector<uint32_t>{2, 4, 5, 6}));
  EXPECT_EQ(surface::coeffs(plain, 2), (std::vector<double>{1, 2, -3.5, 0.0015}));

  Card jumped = surface_card("1 px 1 2j");
  // With a shortcut present, coefficients no longer match tokens one to one, so there are no token
  // indexes, yet `coeffs` still expands the values: `2j` reads as two zeros.
  EXPECT_EQ(surface::coeff_tokens(jumped, 2), std::nullopt);
  EXPECT_EQ(surface::coeffs(jumped, 2), (std::vector<double>{1, 0, 0}));
  // `2r` repeats the previous value twice; `2i` puts two evenly spaced values between 3 and 6,
  // giving 4 and 5.
  EXPECT_EQ(surface::coeffs(surface_card("1 s 1 2r 3 2i 6"), 2),
            (std::vector<double>{1, 1, 1, 3, 4, 5, 6}));

  Card bad = surface_card("1 so 2r");
  std::expected<std::vector<double>, ReadError> read = surface::coeffs(bad, 2);
  ASSERT_FALSE(read.has_value());
  // Bytes 5 to 7 are the `2r` token in `1 so 2r`.
  EXPECT_EQ(read.error(), (Said{"`2r` has no value before it", 5, 7}));

  // No coefficients: an empty list, from the card's end as from past it.
  EXPECT_EQ(surface::coeff_tokens(surface_card("1 px"), 2), std::vector<uint32_t>{});
  // A start index of 9, past the two tokens of `1 px`, is not an error; it gives an empty list.
  EXPECT_EQ(surface::coeffs(surface_card("1 px"), 9), std::vector<double>{});
}

}  // namespace
}  // namespace quarvel
