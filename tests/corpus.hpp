#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quarvel::test {

// The decks of the shared corpus, in a fixed order; empty when the corpus is not beside the
// repository.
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

}  // namespace quarvel::test
