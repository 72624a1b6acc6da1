#include "core/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "syntax/pool.hpp"

namespace quarvel::utf8 {

namespace {

// From this many bytes on, the text is checked in parallel pieces.
constexpr size_t kParallelBytes = size_t{1} << 20;

// The length of the longest well-formed prefix of `text`.
size_t valid_length(std::string_view text) {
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
    if (c < 0xC2 || c > 0xF4 || i + len > n) return i;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return i;
    // The second byte rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char d = p[i + 1];
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
      return i;
    i += len;
  }
  return n;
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

std::optional<size_t> first_bad(std::string_view text) {
  auto bad_at = [](size_t start, size_t length, size_t end) {
    return length < end - start ? std::optional<size_t>(start + length) : std::nullopt;
  };
  if (text.size() < kParallelBytes) return bad_at(0, valid_length(text), text.size());
  // Each piece starts on a character of its own when the pieces before it are well-formed, so
  // the first piece with a bad byte has the text's first.
  std::vector<std::optional<size_t>> bad(pool::pieces(text.size()));
  pool::for_each_range(text.size(), [&](size_t k, size_t a, size_t b) {
    a = k == 0 ? 0 : piece_start(text, a);
    b = piece_start(text, b);
    if (a < b) bad[k] = bad_at(a, valid_length(text.substr(a, b - a)), b);
  });
  auto first = std::find_if(bad.begin(), bad.end(), [](const auto& at) { return at.has_value(); });
  return first == bad.end() ? std::nullopt : *first;
}

bool valid(std::string_view text) {
  return !first_bad(text);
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
