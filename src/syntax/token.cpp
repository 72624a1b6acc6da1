/*
 * Stores a long token length and names it by index, with the kLong bit set.
 */
#include "syntax/token.hpp"

namespace quarvel {

uint32_t PackedToken::long_index(uint32_t len, std::vector<uint32_t>& longs) {
  longs.push_back(len);
  return kLong | static_cast<uint32_t>(longs.size() - 1);
}

}  // namespace quarvel
