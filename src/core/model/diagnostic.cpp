/*
 * Keeps each diagnostic as a fixed record that names its message by number in a table of distinct
 * (code, text) pairs. `intern` fills that table, and the hash map `ids_` finds a pair already
 * stored. Reading a diagnostic back joins its record with its text to make a `Diagnostic`. The
 * map's keys view strings held in the table, so copying builds the map anew. `append` interns each
 * moved text again, since a text number only means something within its own table.
 */
#include "core/model/diagnostic.hpp"

#include <algorithm>
#include <stdexcept>

namespace quarvel {

std::string_view severity_word(Severity s) {
  return s == Severity::Error ? "error" : "warning";
}

Diagnostics::Diagnostics(const Diagnostics& other)
    : records_(other.records_), texts_(other.texts_) {
  // The copied keys would still view into the strings of `other`, so the map is built over this
  // object's own texts.
  rebuild_ids();
}

Diagnostics& Diagnostics::operator=(const Diagnostics& other) {
  if (this != &other) {
    records_ = other.records_;
    texts_ = other.texts_;
    rebuild_ids();
  }
  return *this;
}

void Diagnostics::rebuild_ids() {
  ids_.clear();
  ids_.reserve(texts_.size());
  for (size_t i = 0; i < texts_.size(); ++i)
    ids_.emplace(Key{texts_[i].code, texts_[i].text}, static_cast<uint32_t>(i));
}

uint32_t Diagnostics::intern(ErrorCode code, std::string_view text) {
  // A code and text seen before gets its earlier number back, so each distinct message is stored
  // once however many records use it.
  if (auto it = ids_.find(Key{code, text}); it != ids_.end()) return it->second;
  // A text id has 31 bits; as many distinct texts would take far more memory than a machine has.
  if (texts_.size() >= (size_t{1} << 31)) throw std::logic_error("too many diagnostic texts");
  auto id = static_cast<uint32_t>(texts_.size());
  texts_.push_back({code, std::string(text)});
  // The key views the string just stored in the deque, not `text`, which need not outlive the
  // call; a deque's push_back leaves the strings already stored where they are.
  ids_.emplace(Key{code, texts_.back().text}, id);
  return id;
}

void Diagnostics::add(ErrorCode code, std::string_view message, std::optional<uint32_t> card,
                      size_t start, size_t end, Severity severity) {
  // A slot equal to kNoCard would read back as no card at all, so it is refused.
  if (card == kNoCard) throw std::logic_error("card slot out of range for a diagnostic");
  records_.push_back(
      {start, end, card.value_or(kNoCard), intern(code, message), severity == Severity::Error});
}

void Diagnostics::append(Diagnostics&& other, size_t shift) {
  while (!other.records_.empty()) {
    const Record& r = other.records_.front();
    // The text numbers of `other` mean nothing in this table: its text 0 may become, say, text 3
    // here once interned.
    const Said& said = other.texts_[r.text];
    records_.push_back(
        {r.start + shift, r.end + shift, r.card, intern(said.code, said.text), r.error});
    other.records_.pop_front();
  }
  // The records are all gone by now; this also drops the texts and keys of `other`.
  other.clear();
}

void Diagnostics::clear() {
  records_.clear();
  texts_.clear();
  ids_.clear();
}

Diagnostic Diagnostics::operator[](size_t i) const {
  auto [d, text] = without_text(i);
  d.message = texts_[text].text;
  return d;
}

std::pair<Diagnostic, uint32_t> Diagnostics::without_text(size_t i) const {
  if (i >= records_.size()) throw std::logic_error("diagnostic index out of range");
  const Record& r = records_[i];
  return {{texts_[r.text].code,
           {},
           r.card == kNoCard ? std::nullopt : std::optional<uint32_t>(r.card),
           r.start,
           r.end,
           r.error ? Severity::Error : Severity::Warning},
          r.text};
}

bool operator==(const Diagnostics& a, const Diagnostics& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

Span token_span(const Card& card, size_t first, size_t last) {
  Tokens tokens = card.tokens();
  size_t n = tokens.size(), stop = std::min(last, n);
  // With 3 tokens, first 1 and last 10, stop is 3, and the span runs from the start of token 1 to
  // the end of token 2.
  if (first < stop) return {tokens[first].start, tokens[stop - 1].end()};
  size_t at = first < n ? tokens[first].start : card.text().size();
  return {at, at};
}

}  // namespace quarvel
