#include "edit/material_mut.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "core/model/change.hpp"
#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"
#include "edit/cards.hpp"
#include "edit/fmt_num.hpp"
#include "edit/headed.hpp"
#include "edit/line_end.hpp"
#include "edit/params.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"
#include "edit/wrap.hpp"

namespace quarvel::edit {

namespace {

std::expected<DataHead, EditError> material_at(const Model& model, uint32_t slot) {
  return headed_at(model, slot, "m");
}

// The first `count` entries of the material in `slot` (all of them when it has fewer) as the
// cache noted them, read on as far as `count`, or read again when the card changed since: a run
// of edits on one long material reads it once, and an edit of one entry reads up to it.
std::vector<MaterialEntryTokens>& noted_entries(EditCache& cache, uint32_t slot, const Card& card,
                                                const DataHead& head, size_t count) {
  std::optional<EditCache::Entries>& noted = cache.material_entries;
  if (!noted || noted->slot != slot || noted->mark != card.mark())
    noted = EditCache::Entries{slot, card.mark(),
                               data::material_entry_prefix(card, head.body_start, count)};
  else
    data::read_on(card, head.body_start, noted->read, count);
  return noted->read.pairs;
}

// Notes that the entries the cache holds are those of the card as it is now.
void entries_kept(EditCache& cache, const Card& card) {
  cache.material_entries->mark = card.mark();
}

// Whether the reader meets the ZAID of `entry` first of all or right after the pair before it.
// Then it asks of that ZAID only that it is a number, and it is in the same state after the
// pair as before it: a ZAID written over with a number, or the pair taken out, leaves the rest
// of the card reading as it did, and no reading need be compared.
bool starts_afresh(const Card& card, const DataHead& head,
                   std::span<const MaterialEntryTokens> entries, size_t entry) {
  Tokens tokens = card.tokens();
  size_t from = entry == 0 ? head.body_start : entries[entry - 1].fraction + 1;
  return skip_trivia(tokens, from, tokens.size()) == entries[entry].zaid;
}

// How a material card reads, the keyword `skip` left out: each pair as its two words, each
// keyword in lower case with the words of its value. Keywords and pairs may alternate, so an
// edit can let a keyword's values and the pairs after it run together; comparing the reading
// before and after catches that.
struct Reading {
  bool ok = false;
  std::vector<std::string> pairs;
  std::map<std::string, std::string> keywords;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading reading(const Card& card, const DataHead& head, std::string_view skip = {}) {
  data::MaterialRead read = data::read_material(card, head.body_start);
  Reading out{read.ok, {}, {}};
  for (const MaterialEntryTokens& p : read.pairs)
    out.pairs.push_back(std::string(card.token_text(p.zaid)) + " " +
                        std::string(card.token_text(p.fraction)));
  if (!read.keywords) return out;
  for (const KeywordEntry& k : *read.keywords) {
    if (ascii::iequals(k.name, skip)) continue;
    std::string name(k.name), words;
    std::ranges::transform(name, name.begin(), ascii::lower);
    for (uint32_t w : k.values.word_tokens())
      words += std::string(card.token_text(w)) + " ";
    out.keywords.emplace(std::move(name), std::move(words));
  }
  return out;
}

// Accepts a change after which a card that read still reads as `expected`; refuses it, and the
// change puts the card back, otherwise.
std::expected<void, EditError> reads_as(const Card& card, const DataHead& head,
                                        const Reading& expected, std::string_view skip = {}) {
  if (expected.ok && reading(card, head, skip) != expected)
    return std::unexpected(EditError(ErrorCode::RunTogether));
  return {};
}

// The last fraction token of the card in `slot` as the cache noted it, while the card is the
// text it was noted from.
std::optional<size_t> noted_end(const EditCache& cache, uint32_t slot, const Card& card) {
  const std::optional<EditCache::EntriesEnd>& end = cache.entries_end;
  if (!end || end->slot != slot || end->mark != card.mark()) return std::nullopt;
  return end->last_fraction;
}

// Notes the pair just written after the fraction token `previous`, when it lexed as its two
// words.
void note_end(EditCache& cache, uint32_t slot, const Card& card, size_t previous,
              std::string_view zaid, std::string_view fraction) {
  size_t last = previous + 2;
  cache.entries_end.reset();
  if (last >= card.tokens().size() || card.token_text(last - 1) != zaid ||
      card.token_text(last) != fraction)
    return;
  cache.entries_end = EditCache::EntriesEnd{slot, card.mark(), last};
}

// Takes the pair `entry` out of the card, and out of the noted entries when every token after
// it moved by the same count, as a check of the next and the last noted pair, and of the token
// the reading stopped at, shows.
void remove_pair(Model::Change& change, EditCache& cache, uint32_t slot, size_t entry) {
  data::MaterialPrefix& read = cache.material_entries->read;
  std::vector<MaterialEntryTokens>& entries = read.pairs;
  const Card& card = change.card(slot);
  Tokens tokens = card.tokens();
  size_t count = tokens.size(), len = card.text().size();
  boost::container::small_vector<uint32_t, 3> checked;
  if (entry + 1 < entries.size()) checked = {entries[entry + 1].zaid, entries.back().fraction};
  if (read.more) checked.push_back(*read.more);
  boost::container::small_vector<uint32_t, 3> starts;
  for (uint32_t t : checked)
    starts.push_back(tokens[t].start);
  put(change, slot, tokens[entries[entry].zaid].start, tokens[entries[entry].fraction].end(), {});
  // Comment lines the removal handed on may have gone into new slots, which can move the cards.
  const Card& after = change.card(slot);
  size_t taken = count - after.tokens().size(), cut = len - after.text().size();
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(entry));
  for (size_t i = entry; i < entries.size(); ++i) {
    entries[i].zaid -= taken;
    entries[i].fraction -= taken;
  }
  if (read.more) *read.more -= taken;
  for (size_t k = 0; k < checked.size(); ++k) {
    size_t t = checked[k] - taken;
    if (t >= after.tokens().size() || after.tokens()[t].start != starts[k] - cut) return;
  }
  entries_kept(cache, after);
}

// The entries a search by ZAID reads first; it reads twice as many each time after that.
constexpr size_t kFirstRun = 1024;

// How many entries an edit of `entry` reads: up to it and `after` more, short of wrapping.
size_t through(size_t entry, size_t after = 0) {
  return entry < SIZE_MAX - after - 1 ? entry + after + 1 : SIZE_MAX;
}

EditError not_a_zaid(std::string_view zaid) {
  return EditError(ErrorCode::NotAZaid, {std::string(zaid)});
}

}  // namespace

std::expected<void, EditError> MaterialMut::set_keyword(std::string_view name,
                                                        std::string_view value) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::string_view skip = white_space::trim(name);
  Reading expected = reading(*model->cst().get(slot), *head, skip);
  return changing(*model, [&](Model::Change& change) {
    data::MaterialPairs pairs;
    auto set = upsert_keyword(change, slot, head->body_start, data::MATERIAL_KEYWORDS, name, value,
                              &pairs);
    if (!set) return set;
    return reads_as(change.card(slot), *head, expected, skip);
  });
}

std::expected<bool, EditError> MaterialMut::remove_keyword(std::string_view name) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::string_view skip = white_space::trim(name);
  Reading expected = reading(*model->cst().get(slot), *head, skip);
  return changing(*model, [&](Model::Change& change) -> std::expected<bool, EditError> {
    data::MaterialPairs pairs;
    auto dropped =
        drop_keyword(change, slot, head->body_start, data::MATERIAL_KEYWORDS, name, &pairs);
    if (!dropped || !*dropped) return dropped;
    if (auto kept = reads_as(change.card(slot), *head, expected, skip); !kept)
      return std::unexpected(kept.error());
    return true;
  });
}

std::expected<void, EditError> MaterialMut::set_fraction(size_t entry, double value) {
  if (std::optional<EditError> problem = unwritable(value)) return std::unexpected(*problem);
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  std::vector<MaterialEntryTokens>& entries =
      noted_entries(kept, slot, *model->cst().get(slot), *head, through(entry));
  if (entry >= entries.size()) return std::unexpected(EditError::no_field());
  bool in_place = false;
  std::expected<void, EditError> done =
      changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
        in_place = write_number(change, slot, entries[entry].fraction, fmt_num(value));
        return {};
      });
  // A number written over a number leaves every token where it was, and so every entry; so do
  // the line breaks the commit may write, in place of blanks.
  if (done && in_place) entries_kept(kept, *model->cst().get(slot));
  return done;
}

std::expected<void, EditError> MaterialMut::set_zaid(size_t entry, std::string_view zaid) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  const Card& card = *model->cst().get(slot);
  std::vector<MaterialEntryTokens>& entries =
      noted_entries(kept, slot, card, *head, through(entry));
  if (entry >= entries.size()) return std::unexpected(EditError::no_field());
  if (std::optional<EditError> problem = comment_in_field(zaid))
    return std::unexpected(*std::move(problem));
  // One word of the caller's, no more, enters the card; the card is lexed again so that it
  // reads as it will after a parse (`U235` is a word, not a number).
  if (!is_one_word(zaid)) return std::unexpected(not_a_zaid(zaid));
  size_t at = entries[entry].zaid;
  const Token old = card.tokens()[at];
  if (starts_afresh(card, *head, entries, entry)) {
    return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
      size_t count = card.tokens().size();
      change.splice(slot, old.start, old.end(), zaid);
      // A ZAID that is no number leaves the pair unread, and the entries with it.
      const Card& now = change.card(slot);
      if (now.tokens().size() == count && now.tokens()[at].kind == TokenKind::Number)
        entries_kept(kept, now);
      return {};
    });
  }
  Reading expected = reading(card, *head);
  expected.pairs[entry] =
      std::string(zaid) + " " + std::string(card.token_text(entries[entry].fraction));
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    change.splice(slot, old.start, old.end(), zaid);
    // A ZAID that is no number leaves the card unreadable, as the caller wrote it. One that is
    // may still take the place of a value: `1 0 8016.80c 0.1` reads `1 0` as values before the
    // pair, `1 0 8016 0.1` reads `0 8016` as a pair.
    const Card& now = change.card(slot);
    if (now.tokens()[at].kind != TokenKind::Number) return {};
    return reads_as(now, *head, expected);
  });
}

std::expected<void, EditError> MaterialMut::add_entry(std::string_view zaid, double fraction) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  if (std::optional<EditError> problem = comment_in_field(zaid))
    return std::unexpected(*std::move(problem));
  if (std::optional<EditError> problem = unwritable(fraction)) return std::unexpected(*problem);
  std::string_view z = ascii::trim(zaid);
  std::string_view number = z.substr(0, z.find('.'));
  // The suffix is not checked, but it must not carry more than one word into the card.
  if (number.empty() || !ascii::all_digits(number) || !is_one_word(z))
    return std::unexpected(not_a_zaid(z));
  const Card& card = *model->cst().get(slot);
  std::string number_text = fmt_num(fraction);
  std::string text = std::string(z) + " " + number_text;
  Tokens tokens = card.tokens();
  size_t at = tokens[head->name_token].end();
  // Entries appended one at a time: the card is read as it was after the last one.
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  std::optional<size_t> last = noted_end(kept, slot, card);
  bool before_keywords = false;
  if (!last) {
    data::MaterialRead read = data::read_material(card, head->body_start);
    if (!read.ok)
      return std::unexpected(
          EditError(ErrorCode::EntryUnreadable, {std::to_string(*head->number)}));
    if (!read.pairs.empty()) {
      last = read.pairs.back().fraction;
    } else if (!read.keywords->empty()) {
      at = tokens[read.keywords->front().token].start;
      before_keywords = true;
    }
  }
  if (last) at = tokens[*last].end();
  if (before_keywords)
    text += ' ';
  else
    text.insert(0, " ");
  std::string written = wrapped(card.text(), at, at, text, line_end(model->cst()), 2);
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    change.splice(slot, at, at, written);
    if (last) note_end(kept, slot, change.card(slot), *last, z, number_text);
    return {};
  });
}

std::expected<void, EditError> MaterialMut::remove_entry(size_t entry) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  const Card& card = *model->cst().get(slot);
  // The pair after it too: the noted entries are checked against it once the pair is out.
  std::vector<MaterialEntryTokens>& entries =
      noted_entries(kept, slot, card, *head, through(entry, 1));
  if (entry >= entries.size())
    return std::unexpected(EditError(
        ErrorCode::NoEntry,
        {std::to_string(*head->number), std::to_string(entries.size()), std::to_string(entry)}));
  if (starts_afresh(card, *head, entries, entry))
    return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
      remove_pair(change, kept, slot, entry);
      return {};
    });
  Reading expected = reading(card, *head);
  expected.pairs.erase(expected.pairs.begin() + static_cast<std::ptrdiff_t>(entry));
  Tokens tokens = card.tokens();
  ByteRange pair{tokens[entries[entry].zaid].start, tokens[entries[entry].fraction].end()};
  return changing(*model, [&](Model::Change& change) {
    put(change, slot, pair.start, pair.end, {});
    return reads_as(change.card(slot), *head, expected);
  });
}

std::expected<void, EditError> MaterialMut::set_id(int64_t id) {
  return set_head_id(*model, slot, "m", id);
}

std::expected<size_t, EditError> MaterialMut::entry_count(size_t at_most) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::optional<EditCache> scratch;
  std::vector<MaterialEntryTokens>& entries =
      noted_entries(cache_or(cache, scratch), slot, *model->cst().get(slot), *head, at_most);
  return std::min(entries.size(), at_most);
}

std::expected<std::optional<size_t>, EditError> MaterialMut::entry_index(std::string_view zaid) {
  auto head = material_at(*model, slot);
  if (!head) return std::unexpected(head.error());
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  const Card& card = *model->cst().get(slot);
  std::string_view wanted = ascii::trim(zaid);
  // A whole-ZAID match wins wherever the stem matches: the entries are read in growing runs
  // until one turns up, and all of them only when none does.
  size_t searched = 0;
  for (size_t count = kFirstRun;; count = count < SIZE_MAX / 2 ? 2 * count : SIZE_MAX) {
    std::vector<MaterialEntryTokens>& entries = noted_entries(kept, slot, card, *head, count);
    for (; searched < entries.size(); ++searched)
      if (ascii::iequals(card.token_text(entries[searched].zaid), wanted)) return searched;
    if (entries.size() < count) return data::entry_index(card, entries, wanted);
  }
}

std::expected<MaterialMut, EditError> add_material(Model& model, std::string_view text,
                                                   std::optional<uint32_t> after) {
  std::expected<uint32_t, EditError> slot =
      add_headed_card(model, text, "m", "an Mn material card", after);
  if (!slot) return std::unexpected(slot.error());
  return MaterialMut{&model, *slot};
}

}  // namespace quarvel::edit
