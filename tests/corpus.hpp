#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::test {

// The decks of the shared corpus beside the repository, in a fixed order; empty when it is
// missing.
inline std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> out;
  std::error_code missing;
  for (auto it = std::filesystem::recursive_directory_iterator(QUARVEL_CORPUS, missing);
       !missing && it != std::filesystem::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tests over every corpus deck. Without the corpus they are skipped, with a notice, unless
// QUARVEL_REQUIRE_CORPUS=1 (set by CI) asks for it: then they fail.
class Corpus : public testing::Test {
 protected:
  void SetUp() override {
    files = corpus_files();
    if (!files.empty()) return;
    const char* required = std::getenv("QUARVEL_REQUIRE_CORPUS");
    if (required && std::string_view(required) == "1")
      FAIL() << "no corpus at " << QUARVEL_CORPUS << " while QUARVEL_REQUIRE_CORPUS=1";
    GTEST_SKIP() << "no corpus at " << QUARVEL_CORPUS;
  }

  std::vector<std::filesystem::path> files;
};

}  // namespace quarvel::test
