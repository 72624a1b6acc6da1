/*
 * Reads a cell's FILL value from card tokens. The value is either one universe with an optional
 * transform group, or a lattice array: three `lo:hi` index ranges followed by entries that may use
 * the r, i and m shortcuts. FillReader parses the value and hands each run of entries to an
 * EntrySink: EntryList expands runs into FillEntry values, NameList keeps only the runs and
 * transforms, and a null sink just counts. read_fill runs the reader twice, first with no sink to
 * check the card, then with an EntryList into reserved storage, so a failing card allocates
 * nothing for its elements. Fill::to_param writes a fill back out as one parameter string.
 */
#include "core/readers/fill.hpp"

#include <algorithm>
#include <limits>

#include <boost/container/small_vector.hpp>

#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/range.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// Ceiling for count_. Entry counts stop here instead of wrapping, so a card that repeats past 2^64
// still reports a large wrong count rather than a small one.
constexpr uint64_t kSaturated = std::numeric_limits<int64_t>::max();

// Decimal text of a 128-bit count, which std::to_string cannot take. Digits come out least
// significant first and are reversed, and the do-while gives "0" for zero.
std::string decimal(u128 v) {
  std::string out;
  do {
    out += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v);
  return {out.rbegin(), out.rend()};
}

// A shortcut word of a fill array.
struct FillShortcut {
  // Repeat and Interpolate use `count`, Multiply uses `factor`, and the other field stays 0.
  enum class Kind { Repeat, Interpolate, Multiply } kind;
  uint64_t count = 0;
  int64_t factor = 0;
};

// Splits the word at its first letter into a count and a suffix. `3r` repeats 3 times, a bare `r`
// or `i` has a count of 1, `2i` interpolates 2 values and `-2m` multiplies by -2. An `m` needs a
// whole number before it, `j` and `ilog` are refused as shortcuts, and any other suffix is
// reported as not a universe, including none at all as in `2.5`.
std::expected<FillShortcut, ReadError> parse_shortcut(const Card& card, size_t tok) {
  std::string_view word = card.token_text(tok);
  auto fail_with = [&](ErrorCode code) {
    return token_error(card, tok, tok + 1, code, {std::string(word)});
  };
  // Whatever precedes the first ASCII letter is count text, so `1e5r` splits as `1` and `e5r` and
  // ends in the last error.
  size_t letter = 0;
  while (letter < word.size() &&
         !(ascii::lower(word[letter]) >= 'a' && ascii::lower(word[letter]) <= 'z'))
    ++letter;
  std::string_view count = word.substr(0, letter), suffix = word.substr(letter);
  bool repeat = ascii::iequals(suffix, "r");
  if (repeat || ascii::iequals(suffix, "i")) {
    std::optional<uint64_t> n = count.empty() ? 1 : scan::parse_count(count);
    if (!n) return fail_with(ErrorCode::FillCount);
    return FillShortcut{repeat ? FillShortcut::Kind::Repeat : FillShortcut::Kind::Interpolate, *n};
  }
  if (ascii::iequals(suffix, "m")) {
    if (count.empty()) return fail_with(ErrorCode::FillNeedsMultiplier);
    std::optional<int64_t> x = scan::parse_int(count);
    if (!x) return fail_with(ErrorCode::FillWholeMultiplier);
    return FillShortcut{FillShortcut::Kind::Multiply, 0, *x};
  }
  if (ascii::iequals(suffix, "j") || ascii::iequals(suffix, "ilog"))
    return fail_with(ErrorCode::FillShortcut);
  return fail_with(ErrorCode::NotUniverse);
}

// Where a reader puts the array entries it reads, run by run.
class EntrySink {
 public:
  // `n` entries: first, first + step, ...
  virtual void add(int64_t first, int64_t step, uint64_t n) = 0;
  // A transform for the last entry added.
  virtual void attach(TransformSpec transform) = 0;

 protected:
  // Protected and non-virtual: sinks are passed around by pointer but never deleted through one.
  ~EntrySink() = default;
};

// Every entry written out.
class EntryList final : public EntrySink {
 public:
  explicit EntryList(std::vector<FillEntry>& out) : out_(out) {}
  // Expands the run into n separate entries. The k-th value is computed in 128 bits, so first +
  // k*step does not overflow before the cast.
  void add(int64_t first, int64_t step, uint64_t n) override {
    for (uint64_t k = 0; k < n; ++k)
      out_.push_back({static_cast<int64_t>(first + static_cast<i128>(k) * step), std::nullopt});
  }
  // Needs an entry already present; read_entries calls it only once stored_ is above zero.
  void attach(TransformSpec transform) override { out_.back().transform = std::move(transform); }

 private:
  std::vector<FillEntry>& out_;
};

// The runs and transforms only.
class NameList final : public EntrySink {
 public:
  explicit NameList(FillNames& out) : out_(out) {}
  // Keeps the run as written, so `1 99999r` costs one record instead of 100000 entries.
  void add(int64_t first, int64_t step, uint64_t n) override {
    out_.runs.push_back({first, step, n});
  }
  // Transforms are kept in card order, apart from the runs they follow.
  void attach(TransformSpec transform) override { out_.transforms.push_back(std::move(transform)); }

 private:
  FillNames& out_;
};

// Reads one FILL value. Array entries go to `sink` when it is given; without it they are only
// counted, so that checking a card never costs memory in proportion to its elements.
class FillReader {
 public:
  // limit_ clips the range to the card's tokens. first_ is the first real token and last_ the last
  // non-trivia one, found by scanning backward so that error spans end at real text. With no real
  // token last_ stays 0, and read reports NoValue before it is used.
  FillReader(const Card& card, size_t start, size_t end, bool degrees)
      : card_(card),
        text_(card.text()),
        tokens_(card.tokens()),
        start_(start),
        end_(end),
        limit_(std::min(end, tokens_.size())),
        degrees_(degrees) {
    first_ = next(start);
    for (size_t k = limit_; k > first_; --k)
      if (!tokens_[k - 1].is_trivia()) {
        last_ = k - 1;
        break;
      }
  }

  // A fill array comes back with its ranges; its entries went to `sink`.
  std::expected<Fill, ReadError> read(EntrySink* sink) {
    if (first_ >= limit_) return token_error(card_, start_, end_, ErrorCode::NoValue, {"FILL"});
    if (is_array()) return read_array(sink);
    return read_single();
  }

 private:
  size_t next(size_t i) const { return skip_trivia(tokens_, i, limit_); }
  // The real tokens from `from` to the end of the value.
  RealTokens real(size_t from) const { return RealTokens(tokens_, {from, limit_}); }
  TokenKind kind(size_t i) const { return tokens_[i].kind; }
  // Through the text and tokens taken once; always inline, as scan::int_at is.
  [[gnu::always_inline]] std::string_view text(size_t i) const {
    return text_of(text_, tokens_[i]);
  }
  [[gnu::always_inline]] std::optional<int64_t> integer(size_t i) const {
    return scan::int_at(tokens_, text_, i);
  }

  // A colon at parenthesis depth zero marks an array, as in `0:1 0:0 0:0 ...`. Colons inside
  // parentheses do not count.
  bool is_array() const {
    int64_t depth = 0;
    for (size_t i : real(first_)) {
      if (kind(i) == TokenKind::LParen) ++depth;
      if (kind(i) == TokenKind::RParen) --depth;
      if (kind(i) == TokenKind::Colon && depth == 0) return true;
    }
    return false;
  }

  // The transform group that opens at `open`, and the token after its `)`.
  std::expected<std::pair<TransformSpec, size_t>, ReadError> group(size_t open) {
    // Only the group itself is collected: up to its `)`, or a nested `(`, or the end.
    boost::container::small_vector<uint32_t, 16> list{static_cast<uint32_t>(open)};
    for (size_t i : real(open + 1)) {
      list.push_back(static_cast<uint32_t>(i));
      if (kind(i) == TokenKind::RParen || kind(i) == TokenKind::LParen) break;
    }
    std::expected<param::Group, ReadError> g = param::paren_group(card_, list, degrees_);
    if (!g) return propagate(g);
    // g->used counts list entries through the `)`, so list[used - 1] is that `)` and the index
    // after it is where reading resumes.
    return std::pair{std::move(g->spec), static_cast<size_t>(list[g->used - 1]) + 1};
  }

  // A single fill is one integer universe, an optional transform group right after it, and nothing
  // else. Any further token is reported over the rest of the value, up to last_.
  std::expected<Fill, ReadError> read_single() {
    std::optional<int64_t> universe = integer(first_);
    if (!universe)
      return token_error(card_, first_, first_ + 1, ErrorCode::FillUniverse,
                         {std::string(text(first_))});
    Fill::Single single{*universe, std::nullopt};
    size_t i = next(first_ + 1);
    if (i < limit_ && kind(i) == TokenKind::LParen) {
      auto g = group(i);
      if (!g) return propagate(g);
      single.transform = std::move(g->first);
      i = next(g->second);
    }
    if (i < limit_)
      return token_error(card_, i, last_ + 1, ErrorCode::UnexpectedInFill, {std::string(text(i))});
    return Fill{std::move(single)};
  }

  // Reads three `lo : hi` ranges of three real tokens each, checks that every bound fits int32 and
  // that hi >= lo, then multiplies the extents. For `0:1 0:0 0:2` that is 2*1*3 = 6 elements. Each
  // extent is at most 2^32, so the product of three fits 128 bits before it is compared with
  // kMaxFillElements. The entries are read next, and their count must match exactly.
  std::expected<Fill, ReadError> read_array(EntrySink* sink) {
    Fill::Array array;
    size_t i = first_, ranges_end = first_;
    for (FillRange& range : array.ranges) {
      size_t t[3];
      for (size_t& k : t) {
        // Running out of tokens before nine are taken means fewer than three ranges.
        if (i >= limit_) return token_error(card_, first_, last_ + 1, ErrorCode::FillNeedsRanges);
        k = i;
        i = next(i + 1);
      }
      std::optional<int64_t> lo = integer(t[0]), hi = integer(t[2]);
      auto fits = [](std::optional<int64_t> v) {
        return v && *v >= std::numeric_limits<int32_t>::min() &&
               *v <= std::numeric_limits<int32_t>::max();
      };
      // The middle token is checked by kind and the bounds by value, so `1:x` and `1 2 3` both
      // fail as not an index range.
      if (!fits(lo) || kind(t[1]) != TokenKind::Colon || !fits(hi))
        return token_error(card_, t[0], t[2] + 1, ErrorCode::NotIndexRange,
                           {std::string(Values{&card_, t[0], t[2] + 1}.text())});
      if (*hi < *lo)
        return token_error(card_, t[0], t[2] + 1, ErrorCode::EmptyIndexRange,
                           {std::to_string(*lo), std::to_string(*hi)});
      range = {static_cast<int32_t>(*lo), static_cast<int32_t>(*hi)};
      ranges_end = t[2] + 1;
    }
    u128 elements = 1;
    for (const FillRange& r : array.ranges)
      elements *= static_cast<u128>(static_cast<int64_t>(r.hi) - r.lo + 1);
    if (elements > param::kMaxFillElements)
      return token_error(card_, first_, ranges_end, ErrorCode::FillTooLarge, {decimal(elements)});
    elements_ = static_cast<uint64_t>(elements);
    // Set only now: add forwards entries to sink_, capped at elements_.
    sink_ = sink;
    if (auto done = read_entries(i); !done) return propagate(done);
    // Too few or too many entries. Extra entries were counted by add but never stored.
    if (count_ != elements_)
      return token_error(card_, first_, last_ + 1, ErrorCode::FillEntryCount,
                         {std::to_string(count_), std::to_string(elements_)});
    return Fill{std::move(array)};
  }

  // n more entries: first, first + step, ...; those past the element count are only counted.
  void add(int64_t first, uint64_t n, int64_t step = 0) {
    // The inner min keeps n below the ceiling, so the sum is at most 2^64 - 2 and cannot wrap
    // before the outer min.
    count_ = std::min<uint64_t>(kSaturated, count_ + std::min<uint64_t>(n, kSaturated));
    uint64_t taken = std::min(n, elements_ - stored_);
    stored_ += taken;
    if (sink_ && taken) sink_->add(first, step, taken);
  }

  // Walks the entries once as a state machine. Start holds before any universe, AfterUniverse once
  // one is known, AfterTransform right after a group, and Pending while an interpolation waits for
  // its end universe. `u` is the last universe written and is the base for the r, m and i
  // shortcuts.
  std::expected<void, ReadError> read_entries(size_t from) {
    enum class State { Start, AfterUniverse, AfterTransform, Pending } state = State::Start;
    int64_t u = 0;
    size_t word = 0;     // the pending interpolation word
    uint64_t steps = 0;  // and its count
    size_t resume = 0;   // past a transform group
    for (size_t i : real(from)) {
      if (i < resume) continue;
      std::optional<int64_t> universe = integer(i);
      if (state == State::Pending) {
        if (!universe)
          return token_error(card_, word, i + 1, ErrorCode::UniverseMustFollow,
                             {std::string(text(word))});
        // For `1 3i 9`, diff is 8, parts 4 and step 2, so 3, 5 and 7 are added here and 9 by the
        // universe branch below. A diff that parts does not divide, as in `1 2i 8`, is refused.
        i128 diff = static_cast<i128>(*universe) - u;
        i128 parts = static_cast<i128>(steps) + 1;
        if (diff % parts != 0)
          return token_error(
              card_, word, i + 1, ErrorCode::NotWholeInterpolation,
              {std::to_string(u), std::string(text(word)), std::to_string(*universe)});
        // Exact, and within [u, b]: the step and the first value fit 64 bits.
        auto step = static_cast<int64_t>(diff / parts);
        add(static_cast<int64_t>(u + static_cast<i128>(step)), steps, step);
      }
      if (universe) {
        add(*universe, 1);
        u = *universe;
        state = State::AfterUniverse;
      } else if (kind(i) == TokenKind::LParen) {
        auto g = group(i);
        if (!g) return propagate(g);
        // The group is parsed before its position is checked, so an error inside the group is
        // reported first.
        if (state == State::Start)
          return token_error(card_, i, g->second, ErrorCode::TransformBeforeUniverse);
        if (state == State::AfterTransform)
          return token_error(card_, i, g->second, ErrorCode::TwoTransforms);
        // resume makes the loop skip the group's own tokens.
        if (sink_ && stored_ > 0) sink_->attach(std::move(g->first));
        state = State::AfterTransform;
        resume = g->second;
      } else if (kind(i) == TokenKind::Number || kind(i) == TokenKind::Word) {
        std::expected<FillShortcut, ReadError> s = parse_shortcut(card_, i);
        if (!s) return propagate(s);
        // A shortcut may not follow a transform group, so `1 (2) 3r` fails here.
        if (state == State::AfterTransform)
          return token_error(card_, i, i + 1, ErrorCode::AfterTransformGroup,
                             {std::string(text(i))});
        if (state == State::Start)
          return token_error(card_, i, i + 1, ErrorCode::NoUniverseBefore, {std::string(text(i))});
        // `0r` and `0i` are refused; a multiplier may be 0.
        if (s->kind != FillShortcut::Kind::Multiply && s->count == 0)
          return token_error(card_, i, i + 1, ErrorCode::ZeroCount, {std::string(text(i))});
        if (s->kind == FillShortcut::Kind::Repeat) {
          // `u` is unchanged, so `5 2r 3r` gives six 5s.
          add(u, s->count);
        } else if (s->kind == FillShortcut::Kind::Multiply) {
          int64_t product;
          // Multiply writes u*factor as a new entry and makes it the base: `3 2m 2m` gives 3 6 12.
          if (__builtin_mul_overflow(u, s->factor, &product))
            return token_error(card_, i, i + 1, ErrorCode::Overflows,
                               {std::to_string(u), std::string(text(i))});
          add(product, 1);
          u = product;
        } else {
          // The Pending branch at the top of the loop finishes the interpolation with the next
          // real token. With none left, there is nothing to interpolate toward.
          if (next(i + 1) >= limit_)
            return token_error(card_, i, i + 1, ErrorCode::UniverseMustFollow,
                               {std::string(text(i))});
          word = i;
          steps = s->count;
          state = State::Pending;
        }
      } else {
        // Any other token, such as `)` or a stray `:`, ends the read.
        return token_error(card_, i, i + 1, ErrorCode::UnexpectedInFillArray,
                           {std::string(text(i))});
      }
    }
    return {};
  }

  const Card& card_;
  std::string_view text_;
  Tokens tokens_;
  size_t start_, end_, limit_;
  bool degrees_;
  size_t first_ = 0, last_ = 0;
  EntrySink* sink_ = nullptr;
  uint64_t elements_ = 0;
  uint64_t count_ = 0;
  uint64_t stored_ = 0;
};

// The common degrees flag of the inline transforms; none when they disagree.
class DegreesFlag {
 public:
  // Only inline transforms carry a degrees flag; numbered or absent ones are ignored. Once mixed,
  // it stays mixed.
  void see(const std::optional<TransformSpec>& t) {
    if (!t) return;
    const auto* in = std::get_if<TransformSpec::Inline>(&t->form);
    if (!in) return;
    if (flag_ && *flag_ != in->degrees) mixed_ = true;
    flag_ = in->degrees;
  }
  bool mixed() const { return mixed_; }
  // With no inline transform at all, the fill is written without `*`.
  bool degrees() const { return flag_.value_or(false); }

 private:
  std::optional<bool> flag_;
  bool mixed_ = false;
};

// A numbered transform's text is a bare id, so it is wrapped in parentheses; an inline one's text
// already has them. The results are `5 (3)` and `5 (1 0 0)`.
void write_entry(std::string& out, int64_t universe, const std::optional<TransformSpec>& t) {
  out += std::to_string(universe);
  if (!t) return;
  bool number = std::holds_alternative<TransformSpec::Number>(t->form);
  out += number ? " (" : " ";
  out += t->text();
  if (number) out += ')';
}

}  // namespace

// Ranges come first, each `lo:hi` followed by a space, then entries separated by single spaces.
// Each entry is written one by one, so a repeat read from the card comes back expanded. One `*`
// prefix can express only one degrees setting, so mixed inline transforms give no string.
std::optional<std::string> Fill::to_param() const {
  DegreesFlag flag;
  std::string body;
  if (const Single* s = std::get_if<Single>(&form)) {
    flag.see(s->transform);
    write_entry(body, s->universe, s->transform);
  } else {
    const Array& a = std::get<Array>(form);
    for (const FillRange& r : a.ranges)
      body += std::to_string(r.lo) + ":" + std::to_string(r.hi) + " ";
    for (size_t k = 0; k < a.entries.size(); ++k) {
      if (k) body += ' ';
      flag.see(a.entries[k].transform);
      write_entry(body, a.entries[k].universe, a.entries[k].transform);
    }
  }
  if (flag.mixed()) return std::nullopt;
  return (flag.degrees() ? "*fill=" : "fill=") + body;
}

namespace param {

std::expected<Fill, ReadError> read_fill(const Card& card, size_t start, size_t end, bool degrees) {
  // Counted first, so that a read that fails allocates nothing for the elements.
  std::expected<Fill, ReadError> checked = FillReader(card, start, end, degrees).read(nullptr);
  if (!checked || std::holds_alternative<Fill::Single>(checked->form)) return checked;
  auto& array = std::get<Fill::Array>(checked->form);
  // The first pass bounded this product by kMaxFillElements, so the reserve is at most 2^26
  // entries.
  size_t elements = 1;
  for (const FillRange& r : array.ranges)
    elements *= static_cast<size_t>(static_cast<int64_t>(r.hi) - r.lo + 1);
  array.entries.reserve(elements);
  EntryList list(array.entries);
  // The second pass writes into checked's own entries through `list`. Its returned Fill is used
  // only for its error, and checked, now holding the entries, is returned.
  std::expected<Fill, ReadError> again = FillReader(card, start, end, degrees).read(&list);
  if (!again) return again;
  return checked;
}

// Reads in one pass with a NameList. For an array, the runs and transforms arrive through the
// sink, capped at the element count. A single fill sends nothing there, so it becomes one run of
// count 1 here, with its transform.
std::expected<FillNames, ReadError> read_fill_names(const Card& card, size_t start, size_t end,
                                                    bool degrees) {
  FillNames names;
  NameList list(names);
  std::expected<Fill, ReadError> read = FillReader(card, start, end, degrees).read(&list);
  if (!read) return propagate(read);
  if (auto* single = std::get_if<Fill::Single>(&read->form)) {
    names.runs.push_back({single->universe, 0, 1});
    if (single->transform) names.transforms.push_back(std::move(*single->transform));
  }
  return names;
}

std::expected<void, ReadError> check_fill(const Card& card, size_t start, size_t end,
                                          bool degrees) {
  // One pass with no sink: entries are counted but nothing is stored.
  std::expected<Fill, ReadError> checked = FillReader(card, start, end, degrees).read(nullptr);
  if (!checked) return propagate(checked);
  return {};
}

}  // namespace param

}  // namespace quarvel
