#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "syntax/cst.hpp"

namespace quarvel {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Corpus, EveryFileWritesBackByteForByte) {
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(QUARVEL_CORPUS)) {
    if (!e.is_regular_file()) continue;
    std::string text = read_file(e.path());
    Cst cst = Cst::parse(text);
    std::string joined;
    for (const Card& c : cst.cards()) {
      for (const Token& t : c.tokens())
        ASSERT_LE(t.end(), c.text().size()) << e.path();
      joined += c.text();
    }
    EXPECT_EQ(joined, text) << e.path();
    EXPECT_EQ(cst.to_source(), text) << e.path();
    ++files;
  }
  EXPECT_GT(files, 50u);
}

}  // namespace
}  // namespace quarvel
