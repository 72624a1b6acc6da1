#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include "core/model/error_code.hpp"
#include "syntax/card.hpp"

namespace quarvel {

enum class Severity : uint8_t { Error = 0, Warning = 1 };

// "error" for Error, "warning" for anything else.
std::string_view severity_word(Severity s);

// One problem found in a deck, with a byte span: in the whole deck for a model's diagnostics,
// in the card's own text for a card's.
struct Diagnostic {
  ErrorCode code;
  std::string message;
  std::optional<uint32_t> card;
  size_t start = 0;
  size_t end = 0;
  Severity severity = Severity::Warning;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// A model's diagnostics, stored compactly: a garbage deck gives one per problem token, so each
// is a fixed record with no allocation of its own, and each distinct message text is kept once.
// Reading one gives a `Diagnostic` with its own copy of the text, or without it.
class Diagnostics {
 public:
  class Iterator;

  Diagnostics() = default;
  Diagnostics(const Diagnostics& other);
  Diagnostics(Diagnostics&&) noexcept = default;
  Diagnostics& operator=(const Diagnostics& other);
  Diagnostics& operator=(Diagnostics&&) noexcept = default;

  void add(ErrorCode code, std::string_view message, std::optional<uint32_t> card, size_t start,
           size_t end, Severity severity);
  void push_back(const Diagnostic& d) {
    add(d.code, d.message, d.card, d.start, d.end, d.severity);
  }
  // Moves the diagnostics of `other` to the end, their spans moved by `shift` bytes; `other` is
  // left empty, its records freed as they move.
  void append(Diagnostics&& other, size_t shift);
  void clear();

  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // std::logic_error past the end.
  Diagnostic operator[](size_t i) const;
  // Diagnostic i with its message left empty, and the number of its text: diagnostics with the
  // same code and text have the same number, below text_count(), and text(number) gives it. A
  // reader of many diagnostics can thus keep one copy of each text.
  std::pair<Diagnostic, uint32_t> without_text(size_t i) const;
  size_t text_count() const { return texts_.size(); }
  std::string_view text(uint32_t number) const { return texts_.at(number).text; }
  Diagnostic back() const { return (*this)[size() - 1]; }
  Iterator begin() const;
  Iterator end() const;

  friend bool operator==(const Diagnostics& a, const Diagnostics& b);

 private:
  static constexpr uint32_t kNoCard = UINT32_MAX;
  struct Record {
    uint64_t start;
    uint64_t end;
    uint32_t card;  // kNoCard for none
    uint32_t text : 31;
    uint32_t error : 1;
  };
  static_assert(sizeof(Record) <= 24);

  // A distinct message: its code and its text, kept once.
  struct Said {
    ErrorCode code;
    std::string text;
  };
  struct Key {
    ErrorCode code;
    std::string_view text;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      size_t h = boost::hash<std::string_view>{}(k.text);
      boost::hash_combine(h, static_cast<uint8_t>(k.code));
      return h;
    }
  };

  uint32_t intern(ErrorCode code, std::string_view text);
  void rebuild_ids();

  // A deque grows by blocks: no copy of every record, and no doubled peak, as it grows.
  std::deque<Record> records_;
  std::deque<Said> texts_;  // a deque: the keys of `ids_` view into its strings
  boost::unordered_flat_map<Key, uint32_t, KeyHash> ids_;
};

// Reads the diagnostics in order, each as a `Diagnostic` value.
class Diagnostics::Iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = Diagnostic;
  using difference_type = std::ptrdiff_t;
  using reference = Diagnostic;
  using pointer = void;

  Iterator() = default;
  Iterator(const Diagnostics* of, size_t at) : of_(of), at_(at) {}

  Diagnostic operator*() const { return (*of_)[at_]; }
  Diagnostic operator[](difference_type n) const { return (*of_)[at_ + n]; }
  Iterator& operator++() { return ++at_, *this; }
  Iterator operator++(int) { return {of_, at_++}; }
  Iterator& operator--() { return --at_, *this; }
  Iterator operator--(int) { return {of_, at_--}; }
  Iterator& operator+=(difference_type n) { return at_ += n, *this; }
  Iterator& operator-=(difference_type n) { return at_ -= n, *this; }
  friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
  friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
  friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const Iterator& a, const Iterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

 private:
  const Diagnostics* of_ = nullptr;
  size_t at_ = 0;
};

inline Diagnostics::Iterator Diagnostics::begin() const {
  return {this, 0};
}
inline Diagnostics::Iterator Diagnostics::end() const {
  return {this, size()};
}

// Why a typed reader could not read a value; the span is in bytes of the card's text.
struct ReadError : Fault {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

struct Span {
  size_t start;
  size_t end;
  friend bool operator==(const Span&, const Span&) = default;
};

// The byte span of the token range [first, last): from the start of `first` to the end of the
// last token inside the card; empty at the start of `first`, or at the end of the text when
// `first` is past the tokens.
Span token_span(const Card& card, size_t first, size_t last);

}  // namespace quarvel
