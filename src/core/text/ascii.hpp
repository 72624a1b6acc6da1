#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel::ascii {

// Case folding of card text is ASCII only: every other byte is compared as it is.
constexpr char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
inline char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_letter(char c) {
  return (lower(c) >= 'a' && lower(c) <= 'z');
}
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Same length, letters compared without case.
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A word of up to seven bytes as one number, its letters lower-cased, so that keywords are told
// apart by a switch or a table instead of string comparisons; 0 for a longer word.
constexpr uint64_t folded_key(std::string_view word) {
  if (word.size() > 7) return 0;
  uint64_t key = uint64_t{word.size()} << 56;
  for (size_t i = 0; i < word.size(); ++i)
    key |= uint64_t{static_cast<uint8_t>(lower(word[i]))} << (8 * i);
  return key;
}

inline bool iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

inline bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

inline std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = upper(c);
  return out;
}

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace quarvel::ascii
