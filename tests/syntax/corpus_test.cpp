#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "corpus.hpp"
#include "syntax/cst.hpp"
#include "syntax/lines.hpp"

namespace quarvel {
namespace {

using test::Corpus;

TEST_F(Corpus, EveryFileWritesBackByteForByte) {
  for (const std::filesystem::path& path : files) {
    std::string text = test::read_file(path);
    Cst cst = Cst::parse(text);
    std::string joined;
    for (const Card& c : cst.cards()) {
      for (const Token& t : c.tokens())
        ASSERT_LE(t.end(), c.text().size()) << path;
      joined += c.text();
    }
    EXPECT_EQ(joined, text) << path;
    EXPECT_EQ(cst.to_source(), text) << path;
  }
  EXPECT_GT(files.size(), 50u);
}

// Every comment line and every `&` of a lexed card lexes into a comment or `&`: a card with
// neither among its tokens need not be searched for them.
TEST_F(Corpus, LineMarksLexIntoTrivia) {
  auto holds_line_marks = [](std::string_view text) {
    if (text.find('&') != std::string_view::npos) return true;
    for (size_t at = 0; at < text.size(); at = lines::line_end(text, at))
      if (lines::is_comment_line(text.substr(at, lines::line_end(text, at) - at))) return true;
    return false;
  };
  size_t plain = 0;
  for (const std::filesystem::path& path : files) {
    Cst cst = Cst::parse(test::read_file(path));
    for (const Card& c : cst.cards()) {
      if (!is_lexed(c.kind())) continue;
      EXPECT_EQ(c.has_trivia(), TokenMarks::of(c.tokens()).trivia) << path;
      if (c.has_trivia()) continue;
      EXPECT_FALSE(holds_line_marks(c.text())) << path << "\n" << c.text();
      ++plain;
    }
  }
  EXPECT_GT(plain, 0u);
}

}  // namespace
}  // namespace quarvel
