#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "corpus.hpp"
#include "syntax/cst.hpp"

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

}  // namespace
}  // namespace quarvel
