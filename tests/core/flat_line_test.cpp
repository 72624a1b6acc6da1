#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/line_limit.hpp"

// A line that takes a column a byte, followed from edit to edit: what `after` says of it must be
// what reading the edited text says, and cutting a line from what is known of it must cut it
// as reading it does.
namespace quarvel {
namespace {

// Pieces of lines: blanks, values, a `$`, a `&`, a tab, a two-byte character, line ends.
constexpr std::string_view kPieces[] = {" ", "  ", "-12", "7", "1001.80c", "0.25", "$ c",
                                        "&", "\t", "é",   "(", ":",        "\n",   "\r\n"};

std::string random_text(std::mt19937& rng, size_t pieces) {
  std::string out;
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  for (size_t i = 0; i < pieces; ++i) {
    std::string_view piece = kPieces[pick(rng)];
    // Mostly flat pieces, so that long flat lines come up.
    if ((piece == "\n" || piece == "\r\n" || piece == "\t" || piece == "é") && rng() % 4 != 0)
      piece = " ";
    out += piece;
  }
  return out;
}

std::vector<size_t> line_starts(std::string_view text) {
  std::vector<size_t> out{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') out.push_back(i + 1);
  return out;
}

TEST(FlatLine, FollowedThroughAnEditItIsWhatReadingTheTextGives) {
  std::mt19937 rng(7);
  size_t followed = 0, lost = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(rng, 4 + rng() % 60);
    std::vector<size_t> starts = line_starts(text);
    size_t start = starts[rng() % starts.size()];
    std::optional<line_limit::FlatLine> line = line_limit::flat_line(text, start);
    if (!line) continue;
    // An edit near the line or on it, of bytes like the text's own.
    size_t at = rng() % (text.size() + 1);
    size_t end = std::min(text.size(), at + rng() % 6);
    std::string written = random_text(rng, rng() % 3);
    std::string edited = text.substr(0, at) + written + text.substr(end);
    SCOPED_TRACE(testing::PrintToString(text) + " [" + std::to_string(at) + ", " +
                 std::to_string(end) + ") <- " + testing::PrintToString(written));
    std::optional<line_limit::FlatLine> now = line_limit::after(*line, at, end, written);
    if (!now) {
      ++lost;
      continue;
    }
    ++followed;
    size_t moved = end < line->start ? line->start - (end - at) + written.size() : line->start;
    ASSERT_EQ(now->start, moved);
    ASSERT_TRUE(now->start == 0 || edited[now->start - 1] == '\n');
    ASSERT_EQ(now, line_limit::flat_line(edited, now->start));
    // Cut from what is known, the line is cut as when it is read, whatever its limit.
    for (size_t width : {size_t{0}, size_t{100}, now->next - now->start}) {
      line_limit::Lengthened lengthened{now->start, width};
      std::span<const line_limit::Lengthened> lines(&lengthened, 1);
      std::vector<line_limit::Cut> read = line_limit::line_cuts(edited, lines);
      std::vector<line_limit::Cut> known = line_limit::line_cuts(edited, lines, {}, now);
      ASSERT_EQ(read.size(), known.size());
      for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].start, known[i].start);
        EXPECT_EQ(read[i].end, known[i].end);
        EXPECT_EQ(read[i].breaks, known[i].breaks);
      }
    }
  }
  // Both outcomes come up often: the comparison above is not empty.
  EXPECT_GT(followed, 5000u);
  EXPECT_GT(lost, 500u);
}

}  // namespace
}  // namespace quarvel
