#include "edit/vectors.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/model/change.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "edit/cards.hpp"
#include "edit/fmt_num.hpp"
#include "edit/line_end.hpp"
#include "edit/wrap.hpp"

namespace quarvel::vectors {

namespace {

bool is(const Item& item, Shortcut::Kind kind) {
  return item.shortcut && item.shortcut->kind == kind;
}

// Repeats and jumps of two or more lose one; other shortcuts are written around the entry.
bool shrinks(const Item& item) {
  return (is(item, Shortcut::Kind::Repeat) || is(item, Shortcut::Kind::Jump)) &&
         item.shortcut->count >= 2;
}

// Plain digits, the usual entry, read as a number without parsing them.
bool plain(std::string_view text) {
  return !text.empty() && ascii::all_digits(text);
}

// An entry of EXT that is no number: `S`, the stretch the cell's own cross sections give, and
// `aVn` or `SVn`, a stretch towards vector n. Each is one cell's entry like a number, but has no
// value for a shortcut to build on.
bool stretch(std::string_view text) {
  if (ascii::iequals(text, "s")) return true;
  size_t v = text.find_first_of("vV");
  if (v == std::string_view::npos || !plain(text.substr(v + 1))) return false;
  std::string_view a = text.substr(0, v);
  return ascii::iequals(a, "s") || scan::reads_as_float(a);
}

// Whether `text` holds only digits and white space, so that each word in it is plain: one
// pass over the bytes, 16 at a time, in place of one word at a time.
bool digits_and_blanks(std::string_view text) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  // Lanes of all ones where a byte is neither a digit nor white space.
  auto other = [](Bytes c) {
    return (c - '0' > 9) & (c != ' ') & (c != '\n') & (c != '\t') & (c != '\r');
  };
  decltype(other(Bytes{})) seen{};
  Bytes c;
  size_t i = 0;
  for (; i + sizeof c <= text.size(); i += sizeof c) {
    std::memcpy(&c, text.data() + i, sizeof c);
    seen |= other(c);
  }
  if (i < text.size()) {
    std::memset(&c, ' ', sizeof c);
    std::memcpy(&c, text.data() + i, text.size() - i);
    seen |= other(c);
  }
  for (size_t k = 0; k < sizeof c; ++k)
    if (seen[k]) return false;
  return true;
}

// The items of a card's value words, one at a time: a card holds an entry per cell and each
// removal reads it, so no list of them is kept. `bad` once a word is neither a number nor a
// shortcut, or a parenthesised group has no word before it or no end.
class Items {
 public:
  Items(const Card& card, size_t first_value)
      : text_(card.text()), tokens_(card.tokens()), at_(skip(first_value)) {}

  std::optional<Item> next() {
    if (bad || at_ == tokens_.size()) return std::nullopt;
    if (tokens_[at_].kind == TokenKind::LParen) return fail();
    std::string_view text = word(at_);
    Item item{std::nullopt, at_, at_ + 1, 1};
    if (!plain(text)) {
      item.shortcut = Shortcut::parse(text);
      if (item.shortcut && item.shortcut->kind != Shortcut::Kind::Multiply)
        item.covers = item.shortcut->count;
      if (!item.shortcut && !scan::parse_float(text) && !stretch(text)) return fail();
    }
    if (!skip_groups(at_ + 1)) return fail();
    item.end = last_ + 1;
    return item;
  }

  // Whether every word after the items given so far reads, keeping nothing.
  bool rest_reads() {
    if (bad) return false;
    if (at_ == tokens_.size() || digits_and_blanks(text_.substr(tokens_[at_].start))) return true;
    while (next()) {
    }
    return !bad;
  }

  bool bad = false;

 private:
  size_t skip(size_t i) const {
    return skip_trivia(tokens_, std::min(i, tokens_.size()), tokens_.size());
  }
  std::string_view word(size_t i) const { return text_.substr(tokens_[i].start, tokens_[i].len()); }
  // Moves past the word ending at token `i - 1` and the parenthesised groups after it; false
  // when a group has no end.
  bool skip_groups(size_t i) {
    last_ = i - 1;
    for (i = skip(i); i < tokens_.size() && tokens_[i].kind == TokenKind::LParen; i = skip(i + 1)) {
      while (++i < tokens_.size() && tokens_[i].kind != TokenKind::RParen) {
      }
      if (i == tokens_.size()) return false;
      last_ = i;
    }
    at_ = i;
    return true;
  }
  std::optional<Item> fail() {
    bad = true;
    return std::nullopt;
  }

  std::string_view text_;
  Tokens tokens_;
  size_t at_ = 0;
  size_t last_ = 0;
};

// Adds what an item covers to a running total that saturates: a wrapped sum of large counts
// would count wrong.
void add_covers(uint64_t& total, const Item& item) {
  if (__builtin_add_overflow(total, item.covers, &total)) total = UINT64_MAX;
}

// The value of a plain number item; none for a shortcut or a word with a group after it.
std::optional<double> value_of(const Card& card, const std::optional<Item>& item) {
  if (!item || item->shortcut || item->end != item->first + 1) return std::nullopt;
  return scan::parse_float(card.token_text(item->first));
}

// The value that `target`, an item of the values from token `first_value` on, leaves for a
// shortcut after it to build on, as an expansion gives it. A shortcut's is found from the words
// before it, not from the entries they stand for, so that a long repeat costs a word. None when it
// leaves none (a `J` or a word with a group) or the words up to it do not expand.
std::optional<double> value_left(const Card& card, size_t first_value,
                                 const std::optional<Item>& target) {
  if (!target || !target->shortcut) return value_of(card, target);
  Items items(card, first_value);
  std::optional<double> last;
  bool open = false;  // an interpolation waits for its end
  while (std::optional<Item> it = items.next()) {
    if (it->end != it->first + 1) return std::nullopt;
    if (!it->shortcut) {
      last = scan::parse_float(card.token_text(it->first));
      open = false;
    } else if (open) {
      return std::nullopt;
    } else if (is(*it, Shortcut::Kind::Jump)) {
      last.reset();
    } else if (!last) {
      return std::nullopt;
    } else if (is(*it, Shortcut::Kind::Multiply)) {
      *last *= it->shortcut->factor;
    } else {
      open = is(*it, Shortcut::Kind::Interpolate);
    }
    if (it->first == target->first) return open ? std::nullopt : last;
  }
  return std::nullopt;
}

// An interpolation word between two numbers, or the part of it from position `from` to `to`
// (1 to n are its values): a removal splits the word around the entry it takes out instead of
// writing its values out. The default is no part at all.
struct Run {
  std::string_view word;
  double a = 0, b = 0;
  uint64_t n = 0;
  bool log = false;
  uint64_t from = 1, to = 0;

  // The interpolation from the value `a` its start leaves to its end, a plain number.
  static std::optional<Run> of(const Card& card, std::optional<double> a, const Item& interpolation,
                               const std::optional<Item>& end) {
    std::optional<double> b = value_of(card, end);
    if (!a || !b) return std::nullopt;
    const Shortcut& s = *interpolation.shortcut;
    return Run{card.token_text(interpolation.first), *a, *b, s.count, s.log, 1, s.count};
  }
  // The values before position k, and those after it.
  Run before(uint64_t k) const {
    Run r = *this;
    r.to = k - 1;
    return r;
  }
  Run after(uint64_t k) const {
    Run r = *this;
    r.from = k + 1;
    return r;
  }
  double value(uint64_t i) const { return values::interpolated(a, b, n, i, log); }
};

// The words of the left part, the multiple that takes the removed entry's place, if any, and the
// right part: a part keeps its outer end's word (the interpolation's own end), writes its inner
// end as a value, and counts what lies between. A value written must be one that cards read back
// (a logarithmic one between ends whose ratio overflows, or a multiple that overflows, is not):
// its refusal comes back instead.
std::expected<std::string, EditError> around(const Run& left, std::optional<double> multiple,
                                             const Run& right) {
  // A lone value between two written ones reads better written too.
  std::vector<std::string> words;
  std::optional<EditError> problem;
  auto write = [&](double v) {
    if (!problem) problem = edit::unwritable(v);
    words.push_back(edit::fmt_num(v));
  };
  if (left.from <= left.to) {
    uint64_t between = left.to - left.from;
    if (between == 1) write(left.value(left.from));
    if (between > 1) words.push_back(recount(left.word, between));
    write(left.value(left.to));
  }
  if (multiple) write(*multiple);
  if (right.from <= right.to) {
    uint64_t between = right.to - right.from;
    write(right.value(right.from));
    if (between == 1) write(right.value(right.to));
    if (between > 1) words.push_back(recount(right.word, between));
  }
  if (problem) return std::unexpected(*std::move(problem));
  std::string out;
  for (const std::string& w : words)
    out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::expected<std::optional<Change>, EditError> entry_edit(const Card& card, size_t first_value,
                                                           size_t ordinal, std::string_view eol,
                                                           bool all_read) {
  Items items(card, first_value);
  std::optional<Item> before_previous, previous, found;
  uint64_t total = 0, covered = 0;
  while (std::optional<Item> it = items.next()) {
    covered = total;
    add_covers(total, *it);
    if (total > ordinal) {
      found = it;
      break;
    }
    before_previous = std::exchange(previous, it);
  }
  // Unguarded: after the last item `next` gives none again (GCC 12 misreads a guarded one).
  std::optional<Item> next = items.next();
  std::optional<Item> after_next = items.next();
  // The card changes only when every word of it reads.
  if (items.bad || (!all_read && !items.rest_reads()) || !found) return std::nullopt;

  const Item& item = *found;
  Tokens tokens = card.tokens();
  auto fewer = [&](const Item& it) {
    return std::pair{drop_entry(tokens, it.first, it.end),
                     recount(card.token_text(it.first), it.shortcut->count - 1)};
  };
  auto deleted = [&](const Item& it) {
    edit::ByteRange r = drop_entry(tokens, it.first, it.end);
    return std::pair{delete_value(card.text(), r.start, r.end), std::string()};
  };
  auto value_before = [&](const std::optional<Item>& it) {
    return value_left(card, first_value, it);
  };
  // The items [from, to] written as what is left of an interpolation on either side of the
  // entry, with the multiple that takes the entry's place between them. Values that cannot be
  // known are those of a card that does not expand: it stays as it is.
  auto split = [&](std::optional<Run> left, std::optional<Run> right, const Item& from,
                   const Item& to,
                   std::optional<double> multiple =
                       std::nullopt) -> std::expected<std::optional<Change>, EditError> {
    if (!left || !right) return std::nullopt;
    std::expected<std::string, EditError> out = around(*left, multiple, *right);
    if (!out) return std::unexpected(out.error());
    edit::ByteRange range = drop_entry(tokens, from.first, to.end);
    if (out->empty()) return std::pair{delete_value(card.text(), range.start, range.end), *out};
    return std::pair{range, edit::wrapped(card.text(), range.start, range.end, *out, eol)};
  };
  if (shrinks(item)) return fewer(item);
  if (is(item, Shortcut::Kind::Repeat) || is(item, Shortcut::Kind::Jump)) return deleted(item);
  if (is(item, Shortcut::Kind::Interpolate)) {
    uint64_t k = ordinal - covered + 1;
    std::optional<Run> run = Run::of(card, value_before(previous), item, next);
    return split(run ? run->before(k) : run, run ? run->after(k) : run, item, item);
  }
  // A plain value, or a multiple of the one before it. An interpolation that ends at it keeps
  // all but its end.
  bool left = previous && is(*previous, Shortcut::Kind::Interpolate);
  auto left_part = [&]() -> std::optional<Run> {
    if (!left) return Run{};
    std::optional<Run> run = Run::of(card, value_before(before_previous), *previous, item);
    return run ? run->before(run->n + 1) : run;
  };
  const Item& from = left ? *previous : item;
  if (next && is(*next, Shortcut::Kind::Multiply)) {
    // The multiple builds on the entry: it takes the entry's place as the number it is.
    std::optional<double> value = value_before(item);
    if (!value) return std::nullopt;
    return split(left_part(), Run{}, from, *next, *value * next->shortcut->factor);
  }
  if (next && is(*next, Shortcut::Kind::Interpolate)) {
    std::optional<Run> run = Run::of(card, value_before(item), *next, after_next);
    return split(left_part(), run ? run->after(0) : run, from, *next);
  }
  if (next && is(*next, Shortcut::Kind::Repeat))
    return shrinks(*next) ? fewer(*next) : deleted(*next);
  if (left) return split(left_part(), Run{}, from, item);
  return deleted(item);
}

std::optional<uint64_t> entry_count(const Card& card, size_t first_value) {
  Items items(card, first_value);
  uint64_t total = 0;
  while (std::optional<Item> it = items.next())
    add_covers(total, *it);
  if (items.bad) return std::nullopt;
  return total;
}

bool digits_only(const Card& card, size_t first_value) {
  Tokens tokens = card.tokens();
  size_t first = skip_trivia(tokens, std::min(first_value, tokens.size()), tokens.size());
  return first == tokens.size() || digits_and_blanks(card.text().substr(tokens[first].start));
}

std::optional<std::pair<edit::ByteRange, std::string>> plain_entry_edit(const Card& card,
                                                                        size_t first_value,
                                                                        size_t ordinal) {
  Tokens tokens = card.tokens();
  size_t first = skip_trivia(tokens, std::min(first_value, tokens.size()), tokens.size());
  if (ordinal >= tokens.size() - first) return std::nullopt;
  Token t = tokens[first + ordinal];
  return std::pair{delete_value(card.text(), t.start, t.end()), std::string()};
}

edit::ByteRange delete_value(std::string_view text, size_t start, size_t end) {
  if (start > end || end > text.size()) throw std::logic_error("value outside the card");
  // A value with more after it on its line goes with the blanks after it: found by reading
  // on from the value, not by looking for the line's end, which on a long one-line card lies
  // far away.
  size_t line_end = end;
  while (line_end < text.size() && text[line_end] != '\n' && ascii::is_space(text[line_end]))
    ++line_end;
  if (line_end < text.size() && text[line_end] != '\n')
    return {start, edit::blanks_after(text, end)};
  // Whether only white space stands before it on its line: read back from the value, for the
  // same reason.
  size_t line = start;
  while (line > 0 && text[line - 1] != '\n' && ascii::is_space(text[line - 1]))
    --line;
  if (line > 0 && text[line - 1] == '\n') {
    size_t after = std::min(line_end + 1, text.size());
    // The card's last line after a continuation mark: the mark goes too, and this line's
    // break stays, so that the card still ends where it did.
    if (ascii::trim(text.substr(after)).empty())
      if (std::optional<size_t> mark = edit::continuation_before(text, line))
        return {*mark, edit::blanks_after(text, end)};
    return {line, after};
  }
  return {edit::blanks_before(text, start), end};
}

std::string recount(std::string_view word, uint64_t count) {
  size_t digits = 0;
  while (digits < word.size() && ascii::is_digit(word[digits]))
    ++digits;
  return std::to_string(count) + std::string(word.substr(digits));
}

size_t first_value(const Card& card, size_t body_start) {
  size_t n = card.tokens().size();
  if (body_start < n && ascii::iequals(card.token_text(body_start), "no"))
    return tokens::next_real(card, body_start + 1);
  return body_start;
}

std::string written_name(const Card& card) {
  std::optional<DataHead> head = data::head(card);
  if (!head) return {};
  Tokens tokens = card.tokens();
  size_t start = tokens[head->name_token].start;
  return std::string(
      card.text().substr(start, tokens[head->particles.value_or(head->name_token)].end() - start));
}

edit::ByteRange drop_entry(Tokens tokens, size_t first, size_t end) {
  if (first >= end || end > tokens.size()) throw std::logic_error("value words outside the card");
  return {tokens[first].start, tokens[end - 1].end()};
}

}  // namespace quarvel::vectors

namespace quarvel::edit {

namespace {

using FoundTargets = EditCache::FoundTargets;

// The bytes of the line starting at `start`, its line break included.
ByteRange line_at(std::string_view text, size_t start) {
  size_t end = text.find('\n', start);
  return {start, end == std::string_view::npos ? text.size() : end + 1};
}

// Whether every token of `card` that is neither a comment nor `&` lies in `range`.
bool holds_only(const Card& card, ByteRange range) {
  Tokens tokens = card.tokens();
  size_t first = tokens::next_real(card, 0), last = tokens.size();
  while (last > first && tokens[last - 1].is_trivia())
    --last;
  return first == last ||
         (tokens[first].start >= range.start && tokens[last - 1].end() <= range.end);
}

// The rows of a table: its header card, then its row cards. A row has a key when it holds a
// value more than the header has columns.
vectors::TableRows table_rows(const Cst& cst, std::span<const uint32_t> cards) {
  vectors::TableRows table;
  table.header = cards.front();
  const Card* header = cst.get(table.header);
  if (!header) return table;
  size_t width = refs::vertical_header(*header).columns.size() + 1;
  for (uint32_t slot : cards) {
    const Card* card = cst.get(slot);
    if (!card) continue;
    bool is_header = slot == table.header;
    std::vector<std::vector<size_t>> lines = refs::lines(*card);
    size_t first = is_header ? 1 : 0;
    for (size_t l = first; l < lines.size(); ++l) {
      vectors::TableRows::Row row;
      row.slot = slot;
      size_t start = card->text().rfind('\n', card->tokens()[lines[l].front()].start);
      row.start = static_cast<uint32_t>(start == std::string_view::npos ? 0 : start + 1);
      row.card_row = static_cast<uint32_t>(l - first) & 0x7fffffff;
      if (std::optional<int64_t> key =
              lines[l].size() == width ? scan::int_at(*card, lines[l].front()) : std::nullopt) {
        row.key = *key;
        row.keyed = true;
      }
      table.rows.push_back(row);
    }
  }
  // From the last row back, so that each key ends up naming its first row.
  for (size_t i = table.rows.size(); i-- > 0;) {
    vectors::TableRows::Row& row = table.rows[i];
    if (!row.keyed) {
      ++table.unkeyed;
      continue;
    }
    auto [first, fresh] = table.first_of_key.try_emplace(row.key, static_cast<uint32_t>(i));
    if (!fresh) row.same_key = std::exchange(first->second, static_cast<uint32_t>(i));
  }
  table.left.build(table.rows.size(), [](size_t) { return 1; });
  table.cut.build(table.rows.size(), [](size_t) { return 0; });
  return table;
}

// The horizontal cards and table headers of `found` (the targets in document order), each
// table's rows read into `tables`.
FoundTargets with_tables(const Cst& cst, uint64_t version, size_t before,
                         const std::vector<vectors::Target>& found) {
  FoundTargets out{version, before, {}, {}};
  std::vector<uint32_t> table;
  auto close = [&] {
    if (!table.empty()) out.tables.push_back(table_rows(cst, table));
    table.clear();
  };
  for (const vectors::Target& target : found) {
    const auto* vertical = std::get_if<vectors::Target::Vertical>(&target.form);
    if (vertical && !vertical->header) {
      table.push_back(vertical->slot);
      continue;
    }
    close();
    out.targets.push_back(target);
    if (vertical) table.push_back(vertical->slot);
  }
  close();
  return out;
}

// The per-cell (which 0) or per-surface (which 1) cards as last found, while no data card
// changed and none moved into or out of the data block; else found again, every data card's
// head read.
FoundTargets& found_targets(const Model& model, EditCache& cache, uint8_t which) {
  const Cst& cst = model.cst();
  std::optional<size_t> last = cst.last_of(CardKind::Surface);
  if (!last) last = cst.last_of(CardKind::Cell);
  size_t pos = last ? *last + 1 : 0;
  std::optional<FoundTargets>& found = cache.vector_targets.at(which);
  size_t before = cst.count_before(CardKind::Data, pos);
  if (found && found->data_version == cst.data_version() && found->data_before == before)
    return *found;
  Layout wanted = which == 1 ? Layout::PerSurface : Layout::PerCell;
  std::vector<vectors::Target> out;
  bool in_table = false;
  cst.each_data_card(pos, [&](uint32_t slot, const Card& card) {
    if (std::optional<DataHead> head = data::head(card)) {
      const Rule* rule = refs::rule(head->name);
      if (rule && rule->layout == wanted)
        out.push_back(
            {vectors::Target::Horizontal{slot, vectors::first_value(card, head->body_start)}});
      in_table = false;
      return false;
    }
    size_t first = tokens::next_real(card, 0);
    TokenKind kind = first < card.tokens().size() ? card.tokens()[first].kind : TokenKind::Other;
    if (kind == TokenKind::Hash) {
      in_table = refs::vertical_header(card).per_surface == (which == 1);
      if (in_table) out.push_back({vectors::Target::Vertical{slot, true}});
    } else if (kind == TokenKind::Number && in_table) {
      out.push_back({vectors::Target::Vertical{slot, false}});
    } else {
      in_table = false;
    }
    return false;
  });
  found = with_tables(cst, cst.data_version(), before, out);
  return *found;
}

// Takes row `i` out of the rows left with its key.
void forget(vectors::TableRows& table, uint32_t i) {
  table.left.add(i, -1);
  const vectors::TableRows::Row& row = table.rows[i];
  if (!row.keyed) {
    --table.unkeyed;
    return;
  }
  // Another row with the same key is rare: its list is short.
  auto first = table.first_of_key.find(row.key);
  if (first->second == i) {
    if (row.same_key != vectors::TableRows::kNone)
      first->second = row.same_key;
    else
      table.first_of_key.erase(first);
    return;
  }
  uint32_t at = first->second;
  while (table.rows[at].same_key != i)
    at = table.rows[at].same_key;
  table.rows[at].same_key = row.same_key;
}

}  // namespace

std::vector<vectors::Target> vector_cards(const Model& model, uint8_t which, EditCache* cache) {
  std::optional<EditCache> scratch;
  const FoundTargets& found = found_targets(model, cache_or(cache, scratch), which);
  std::vector<vectors::Target> out;
  auto table = found.tables.begin();
  for (const vectors::Target& target : found.targets) {
    out.push_back(target);
    if (!std::holds_alternative<vectors::Target::Vertical>(target.form)) continue;
    // Every row card holds a row; a card that went with its row is no longer in the tree.
    uint32_t last = table->header;
    for (const vectors::TableRows::Row& row : table->rows)
      if (row.slot != last && model.cst().get(row.slot)) {
        out.push_back({vectors::Target::Vertical{row.slot, false}});
        last = row.slot;
      }
    ++table;
  }
  return out;
}

bool drop_row(Model::Change& change, vectors::TableRows& table, size_t ordinal,
              std::optional<int64_t> id) {
  std::optional<uint32_t> chosen;
  if (table.unkeyed == 0) {
    auto first = id ? table.first_of_key.find(*id) : table.first_of_key.end();
    if (first != table.first_of_key.end()) chosen = first->second;
  } else if (ordinal < table.left.total()) {
    chosen = static_cast<uint32_t>(table.left.reaching(static_cast<uint32_t>(ordinal + 1)));
  }
  if (!chosen) return true;
  const vectors::TableRows::Row& row = table.rows[*chosen];
  const Card* card = change.cst().get(row.slot);
  if (!card) return false;
  // Found where it moved to by the rows cut out of its card before it.
  size_t first_of_card = *chosen - row.card_row;
  uint32_t moved = table.cut.before(*chosen) - table.cut.before(first_of_card);
  ByteRange range = line_at(card->text(), row.start - moved);
  bool header = row.slot == table.header;
  if (!header && holds_only(*card, range)) {
    if (std::optional<size_t> at = change.cst().position_of(row.slot)) change.remove(row.slot, *at);
    forget(table, *chosen);
    return true;
  }
  size_t size = card->text().size();
  edit::replace(change, row.slot, range, {});
  // The rows left stay where they were found unless the cut took more than its line (an `&`
  // left ending the card, comment lines handed on), or took a row card's first line, whose
  // next one now heads it.
  size_t len = range.end - range.start;
  if (change.card(row.slot).text().size() + len != size || (!header && range.start == 0))
    return false;
  table.cut.add(*chosen, static_cast<int64_t>(len));
  forget(table, *chosen);
  return true;
}

std::expected<VectorsKept, EditError> drop_vector_entries(Model::Change& change, EditCache& cache,
                                                          uint32_t slot, size_t position) {
  const Model& model = change.model();
  const Card* card = model.cst().get(slot);
  if (!card) return VectorsKept{};
  CardKind kind = card->kind();
  FoundTargets& found = found_targets(model, cache, kind == CardKind::Surface ? 1 : 0);
  if (found.targets.empty()) return VectorsKept{};
  uint64_t found_at = model.cst().data_version();
  std::optional<int64_t> id =
      kind == CardKind::Surface ? surface::layout(*card).id : cell::id(*card);
  size_t ordinal = model.cst().count_before(kind, position);
  // Every card's change is found before any is made: a refused one leaves them all as they were.
  struct Found {
    uint32_t slot;
    bool plain;
    vectors::Change change;
  };
  std::vector<Found> changes;
  std::vector<EditCache::ValuesRead>& read = cache.values_read;
  auto noted_of = [&](uint32_t at) {
    return std::find_if(read.begin(), read.end(), [&](const auto& r) { return r.slot == at; });
  };
  for (const vectors::Target& target : found.targets) {
    const auto* horizontal = std::get_if<vectors::Target::Horizontal>(&target.form);
    if (!horizontal) continue;
    const Card* data = model.cst().get(horizontal->slot);
    if (!data) continue;
    auto noted = noted_of(horizontal->slot);
    bool all_read = noted != read.end() && noted->mark == data->mark();
    // Known once per card, so that an entry far into it is found without a walk to it.
    bool plain = all_read ? noted->plain : vectors::digits_only(*data, horizontal->first_value);
    std::expected<std::optional<vectors::Change>, EditError> change;
    if (plain)
      change = vectors::plain_entry_edit(*data, horizontal->first_value, ordinal);
    else
      change = vectors::entry_edit(*data, horizontal->first_value, ordinal,
                                   edit::line_end(model.cst()), all_read);
    if (!change) {
      std::string what = std::string(kind == CardKind::Surface ? "surface" : "cell") +
                         (id ? " " + std::to_string(*id) : "");
      return std::unexpected(
          EditError(ErrorCode::RemovalNotFinite,
                    {what, vectors::written_name(*data), change.error().args.at(0)}));
    }
    if (*change) changes.push_back({horizontal->slot, plain, **std::move(change)});
  }
  for (Found& found_change : changes) {
    edit::replace(change, found_change.slot, found_change.change.first, found_change.change.second);
    // Taking out an entry, counting a repeat down or writing values in place of shortcuts
    // leaves only words that read; taking a word out of digits leaves digits.
    TextMark mark = change.card(found_change.slot).mark();
    auto noted = noted_of(found_change.slot);
    if (noted == read.end())
      read.push_back({found_change.slot, mark, found_change.plain});
    else
      *noted = {found_change.slot, mark, found_change.plain};
  }
  bool rows_kept = true;
  for (vectors::TableRows& table : found.tables)
    rows_kept = drop_row(change, table, ordinal, id) && rows_kept;
  // Entries taken out leave every head as it was, and a row that goes with its card leaves the
  // other cards of the table as they were: the cards found before these edits are still the
  // ones, unless a row was cut out of a card of several lines, whose first line may have gone.
  return VectorsKept{found_at, rows_kept};
}

void vectors_kept(const Model& model, EditCache& cache, const VectorsKept& kept) {
  if (!kept.kept) return;
  for (std::optional<FoundTargets>& other : cache.vector_targets)
    if (other && other->data_version == kept.found_at)
      other->data_version = model.cst().data_version();
}

}  // namespace quarvel::edit
