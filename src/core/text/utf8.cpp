#include "core/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "syntax/pool.hpp"

namespace quarvel::utf8 {

namespace {

// From this many bytes on, the text is checked in parallel pieces.
constexpr size_t kParallelBytes = size_t{1} << 20;

bool valid_run(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (c < 0xC2 || c > 0xF4 || i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    // The second byte rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char d = p[i + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
      return false;
    i += len;
  }
  return true;
}

// The first byte at or after `at` that does not continue a character: a piece that starts there
// cuts no well-formed character in two. A run of more than three continuation bytes is
// malformed wherever it is cut, so the search stops after three.
size_t piece_start(std::string_view text, size_t at) {
  for (size_t k = 0; k < 3 && at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
       ++k)
    ++at;
  return at;
}

}  // namespace

bool valid(std::string_view text) {
  if (text.size() < kParallelBytes) return valid_run(text);
  std::vector<uint8_t> good(pool::pieces(text.size()), 0);
  pool::for_each_range(text.size(), [&](size_t k, size_t a, size_t b) {
    a = k == 0 ? 0 : piece_start(text, a);
    b = piece_start(text, b);
    good[k] = a >= b || valid_run(text.substr(a, b - a));
  });
  return std::all_of(good.begin(), good.end(), [](uint8_t g) { return g != 0; });
}

size_t whole_prefix(std::string_view text) {
  size_t n = text.size();
  for (size_t back = 1; back <= std::min<size_t>(3, n); ++back) {
    auto c = static_cast<uint8_t>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? n - back : n;
  }
  return n;
}

}  // namespace quarvel::utf8
