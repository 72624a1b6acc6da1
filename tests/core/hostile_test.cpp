// Decks built to hurt the parser: huge counts, deep nesting, very long lines and cards, a huge
// comment, NUL bytes, invalid UTF-8, CR-only line ends, runs of blank lines. Each is parsed in
// a child process of its own, so that the peak memory measured is that parse's alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child.hpp"
#include "core/model/model.hpp"
#include "doc_order.hpp"
#include "syntax/pool.hpp"

namespace quarvel {
namespace {

using namespace std::literals;

// A diagnostic cut down to its message and byte range [start, end). The defaulted == and the
// printer let a row's expected list be matched and shown by EXPECT_EQ.
struct Shown {
  std::string message;
  size_t start;
  size_t end;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.message << " [" << s.start << ", " << s.end << ")}";
  }
};

// What a child reports of its parse.
struct Outcome {
  size_t cards = 0;
  // True when the parsed tree prints back exactly the input text.
  bool lossless = false;
  size_t count = 0;          // diagnostics
  std::vector<Shown> first;  // the first few of them
  size_t growth_kib = 0;     // peak resident size during the parse, over the size before it
};

// At most this many diagnostics cross from the child. decode also clamps the count it reads to
// this value.
constexpr size_t kShown = 4;

// Writes the raw bytes of a size_t, and decode reads them back with the same width and byte order.
void put(std::string& out, size_t v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// A length prefix before the bytes lets text() take exactly that many, so messages holding NUL
// bytes pass intact.
void put(std::string& out, std::string_view s) {
  put(out, s.size());
  out.append(s);
}

// Reads from the front of `in`. A short read sets ok to false and yields 0 or an empty string, so
// decode can read on and check ok once at the end.
struct Reader {
  std::string_view in;
  bool ok = true;

  size_t number() {
    size_t v = 0;
    if (in.size() < sizeof v) return ok = false, 0;
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
    return v;
  }
  std::string text() {
    size_t n = number();
    // A length larger than the bytes left fails instead of reading past them.
    if (n > in.size()) return ok = false, std::string();
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
};

// The layout is five numbers in the order decode reads them, with lossless as 0 or 1, then
// message, start and end for each shown diagnostic. With an 8-byte size_t, one diagnostic with a
// 10-byte message gives 40 + 18 + 16 = 74 bytes.
std::string encode(const Outcome& o) {
  std::string out;
  for (size_t v : {o.cards, size_t{o.lossless}, o.count, o.first.size(), o.growth_kib})
    put(out, v);
  for (const Shown& s : o.first) {
    put(out, s.message);
    put(out, s.start);
    put(out, s.end);
  }
  return out;
}

std::optional<Outcome> decode(std::string_view bytes) {
  Reader r{bytes};
  Outcome o;
  o.cards = r.number();
  o.lossless = r.number() != 0;
  o.count = r.number();
  // The clamp keeps a corrupt count from pushing more than kShown entries.
  size_t shown = std::min(r.number(), kShown);
  o.growth_kib = r.number();
  for (size_t i = 0; i < shown && r.ok; ++i) {
    Shown s;
    s.message = r.text();
    s.start = r.number();
    s.end = r.number();
    o.first.push_back(std::move(s));
  }
  // A short read or leftover bytes both reject the whole reply, so no partial Outcome is returned.
  if (!r.ok || !r.in.empty()) return std::nullopt;
  return o;
}

// Parses `copies` models of the text, all kept until the end, and reports on the last one.
Outcome parse_measured(const std::string& text, size_t copies) {
  // The baseline is taken before any model exists, so the growth covers every copy, the vector and
  // its reservation.
  size_t before = test::peak_kib();
  std::vector<Model> models;
  models.reserve(copies);
  for (size_t i = 0; i < copies; ++i)
    models.push_back(Model::parse(text));
  Outcome o;
  // Measured while all copies are still alive, so they count together.
  o.growth_kib = test::peak_growth_kib(before);
  const Model& m = models.back();
  o.cards = m.cst().size();
  o.lossless = m.cst().to_source() == text;
  o.count = m.diagnostics().size();
  // Only the first kShown diagnostics of the last model are kept.
  for (size_t i = 0; i < std::min(kShown, o.count); ++i)
    o.first.push_back(
        {m.diagnostics()[i].message, m.diagnostics()[i].start, m.diagnostics()[i].end});
  return o;
}

// Runs the parse in a child process: a peak of its own, and a crash fails the row, not the run.
std::optional<Outcome> in_child(const std::function<std::string()>& deck, size_t copies) {
  std::optional<std::string> got = test::in_child([&]() -> std::optional<std::string> {
    // The deck is built before reset_peak, so a 50 MiB text does not count as parse growth.
    std::string text = deck();
    // The workers start before the count: their stacks and state are not the deck's.
    (void)pool::running();
    // If the peak cannot be reset, the child returns nothing instead of a misleading figure.
    if (!test::reset_peak()) return std::nullopt;
    return encode(parse_measured(text, copies));
  });
  // An empty reply from the child passes through. Otherwise decode can still refuse malformed
  // bytes.
  if (!got) return std::nullopt;
  return decode(*got);
}

// `piece` n times.
std::string times(std::string_view piece, size_t n) {
  std::string out;
  // Reserving piece.size() * n up front makes one allocation, even for the 16 MiB and 50 MiB
  // pieces.
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i)
    out += piece;
  return out;
}

// Sums the part sizes first so the result is allocated once.
std::string joined(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view p : parts)
    size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts)
    out += p;
  return out;
}

// A title, a cell, a blank, a surface and a blank: five cards, so a row that adds one data card
// expects 6.
constexpr std::string_view kHead = "t\n1 0 -1\n\n1 so 5\n\n";
constexpr size_t kMiB = 1 << 20;

// A sanitizer keeps freed blocks in quarantine and pads every allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSlack = 4;
#else
// Multiplies each row's ceiling. Without the sanitizer, a 28 MiB row allows 28 * 1 * 1024 = 28672
// KiB of growth.
constexpr size_t kSlack = 1;
#endif

// Each row gives a deck builder, the expected card count, the leading diagnostics, the total
// diagnostic count, a memory ceiling in MiB and a number of copies held at once.
TEST(Hostile, DecksParseInBoundedMemoryWithTheRightDiagnostics) {
  struct Row {
    std::string name;
    std::function<std::string()> deck;
    size_t cards;
    // Only these many are compared, against the start of what the child sends.
    std::vector<Shown> diagnostics;  // the first ones
    size_t count;                    // all of them
    size_t max_mib;
    size_t copies = 1;
  } rows[] = {
      {"a repeat count past the value limit",
       [] { return joined({kHead, "tr1 1 2 3 99999999999r\n"}); },
       6,
       {{"transform 1: `99999999999r` expands past 67108864 values", 28, 40}},
       1,
       4},
      {"a repeat count within the limit is counted, never expanded",
       [] { return joined({kHead, "tr1 1 0 0 0 60000000r\n"}); },
       6,
       {{"transform 1: a transform has 60000004 values; MCNP accepts 3, 6, 9, 12 or 13 (or "
         "fewer than 3 on a TR card)",
         18, 39}},
       1,
       4},
      {"a repeat of surface coefficients",
       [] { return std::string("t\n1 0 -1\n\n1 px 1 60000000r\n"); },
       4,
       {{"surface 1: PX takes 1 coefficient, not 60000001", 15, 26}},
       1,
       4},
      {"trailing jumps up to the limit cost nothing",
       [] { return joined({kHead, "tr1 1 2 3 67108861j\n"}); },
       6,
       {},
       0,
       4},
      {"a jump count past the value limit",
       [] { return joined({kHead, "tr1 1 67108864j 2\n"}); },
       6,
       {{"transform 1: `67108864j` expands past 67108864 values", 24, 33}},
       1,
       4},
      {"a lattice of 2^96 elements",
       [] {
         return std::string(
             "t\n1 0 -1 lat=1 fill=-2147483648:2147483647 -2147483648:2147483647 "
             "-2147483648:2147483647 1\n");
       },
       2,
       {{"cell 1: fill array of 79228162514264337593543950336 elements is too large to read", 20,
         88}},
       1,
       4},
      {"a lattice of 67 million elements by repeat is counted, never built",
       [] { return std::string("t\n1 0 -1 lat=1 fill=0:999 0:999 0:66 1 66999999r\n"); },
       2,
       {},
       0,
       4},
      {"a lattice of 67 million elements by interpolation is counted, never built",
       [] { return std::string("t\n1 0 -1 lat=1 fill=0:999 0:999 0:66 1 66999998i 67000000\n"); },
       2,
       {},
       0,
       4},
      {"100,000 nested groups",
       [] { return joined({"t\n1 0 ", times("(", 100000), "-1", times(")", 100000), "\n"}); },
       2,
       {{"cell 1: geometry nested more than 256 deep", 262, 263}},
       2,
       8},
      {"100,000 groups never closed",
       [] { return joined({"t\n1 0 ", times("(", 100000), "\n"}); },
       2,
       {{"cell 1 is not well formed", 2, 100007},
        {"cell 1: geometry nested more than 256 deep", 262, 263}},
       3,
       8},
      {"100,000 unmatched `)`, one diagnostic each",
       [] { return joined({"t\n1 0 -1 ", times(")", 100000), "\n"}); },
       2,
       {{"cell 1: unmatched `)` in geometry", 9, 10},
        {"cell 1: unmatched `)` in geometry", 10, 11}},
       100001,
       48},
      {"a 16 MiB comment at the end of a cell line",
       [] { return joined({"t\n1 0 -1 $ ", times("x", 16 * kMiB), "\n"}); },
       2,
       {},
       0,
       28},
      {"a 16 MiB surface number",
       [] { return joined({"t\n1 0 -", times("0", 16 * kMiB), "1\n"}); },
       2,
       {{"`-000000000000000000000000000000000000000...` stands past column 128, where MCNP "
         "reads no further",
         6, 6 + 16 * kMiB + 2}},
       1,
       28},
      {"a 16 MiB density",
       [] { return joined({"t\n1 1 -0.", times("0", 16 * kMiB), "5 -1\n"}); },
       2,
       {},
       1,
       28},
      {"a line of 100,000 surfaces",
       [] { return joined({"t\n1 0", times(" -1", 100000), "\n"}); },
       2,
       {},
       1,
       8},
      {"a card of 100,000 continuation lines",
       [] { return joined({"t\n1 0 -1\n", times("      -2\n", 100000)}); },
       2,
       {},
       0,
       8},
      {"100,000 cell cards of 48 `!`, two diagnostics for each: within 50 times the deck",
       [] {
         // Every card shares this line of 48 `!` tokens and differs only in its id. With the title
         // the deck has 100,001 cards.
         std::string line = "0" + times(" !", 48) + "\n";
         std::string out = "t\n";
         for (size_t id = 1; id <= 100000; ++id)
           out += std::to_string(id) + " " + line;
         return out;
       },
       100001,
       {{"unrecognized token `!`", 6, 7}, {"unrecognized token `!`", 8, 9}},
       9700000,
       495},
      {"a deck that is one 50 MiB comment",
       [] { return joined({"t\nc ", times("x", 50 * kMiB), "\n"}); },
       2,
       {},
       0,
       64},
      {"NUL bytes",
       [] { return std::string("t\n1 0 -1 \0\0 imp:n=1\n"sv); },
       2,
       {{std::string("unrecognized token `\0\0`"sv), 9, 11},
        {std::string("cell 1: unexpected `\0\0` in geometry"sv), 9, 11}},
       2,
       4},
      {"invalid UTF-8",
       [] { return std::string("t\xC3\n1 0 -1 \xFF\xFE imp:n=1\nc \xC3\x28\n"); },
       3,
       {{"unrecognized token `\xFF\xFE`", 10, 12},
        {"cell 1: unexpected `\xFF\xFE` in geometry", 10, 12}},
       2,
       4},
      {"CR-only line ends make one title line",
       [] { return std::string("t\r1 0 -1\r\r1 so 5\r\rm1 1001 1\r"); },
       1,
       {},
       0,
       4},
      {"a MODE word of a million designator bytes that a digit ends is looked at once",
       [] { return joined({kHead, "mode ", times("n#", kMiB / 2), "1\n"}); },
       6,
       {},
       1,
       48},
      {"100,000 blank lines",
       [] { return joined({"t\n1 0 -1\n", times("\n", 100000), "x\n"}); },
       100003,
       {},
       0,
       16},
      {"a thousand small decks kept at once",
       [] { return joined({kHead, "m1 1001 1\n"}); },
       6,
       {},
       0,
       24,
       1000},
  };
  // Each row runs in its own child, and SCOPED_TRACE names the row in any failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Outcome> got = in_child(row.deck, row.copies);
    // ASSERT_TRUE returns from the test, so a failed child also stops the rows after it.
    ASSERT_TRUE(got) << "the child crashed, or could not reset its peak memory";
    EXPECT_EQ(got->cards, row.cards);
    EXPECT_TRUE(got->lossless);
    EXPECT_EQ(got->count, row.count);
    // The child's list is cut to the length the row gives. In the row of 100,000 `)`, the four
    // diagnostics sent are cut to the two listed. If the child sent fewer, the sizes differ and
    // the comparison fails.
    got->first.resize(std::min(got->first.size(), row.diagnostics.size()));
    EXPECT_EQ(got->first, row.diagnostics);
    // The ceiling in KiB is max_mib * kSlack * 1024.
    EXPECT_LE(got->growth_kib, row.max_mib * kSlack * 1024);
    // Records the measured growth in the test report under the row's name.
    RecordProperty(row.name, std::to_string(got->growth_kib) + " KiB");
  }
}

}  // namespace
}  // namespace quarvel
