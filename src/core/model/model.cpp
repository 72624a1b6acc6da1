#include "core/model/model.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/text/scan.hpp"
#include "syntax/pool.hpp"
#include "syntax/unique.hpp"

namespace quarvel {

namespace {

// The place of an indexed kind among the indices.
size_t rank_of(IdKind kind) {
  if (kind > IdKind::Transform)
    // Universes and tallies are never indexed; handing one the transform map would be silent.
    throw std::logic_error("no id index for " + std::string(id_kind_word(kind)) + " ids");
  return static_cast<size_t>(kind);
}

// The kind of the cards that define ids of `kind`.
CardKind card_kind(IdKind kind) {
  return kind == IdKind::Cell      ? CardKind::Cell
         : kind == IdKind::Surface ? CardKind::Surface
                                   : CardKind::Data;
}

// The id a card gives the index of `kind`, by the same rule as the parse, read from the tokens
// alone: a whole kind is keyed again after a renumbering.
std::optional<int64_t> key(const Card& card, IdKind kind) {
  Tokens tokens = card.tokens();
  auto first_id = [&](bool skip_star) -> std::optional<int64_t> {
    size_t i = skip_trivia(tokens, 0, tokens.size());
    if (skip_star && i < tokens.size() && tokens[i].kind == TokenKind::Star)
      i = skip_trivia(tokens, i + 1, tokens.size());
    std::optional<int64_t> id = scan::int_at(card, i);
    if (!id || *id <= 0) return std::nullopt;
    return id;
  };
  auto head_number = [&](std::string_view name) -> std::optional<int64_t> {
    if (card.kind() != CardKind::Data) return std::nullopt;
    std::optional<DataHead> head = data::head(card);
    if (!head || head->name != name) return std::nullopt;
    return head->number;
  };
  switch (kind) {
    case IdKind::Cell:
      return card.kind() == CardKind::Cell ? first_id(false) : std::nullopt;
    case IdKind::Surface:
      return card.kind() == CardKind::Surface ? first_id(true) : std::nullopt;
    case IdKind::Material:
      return head_number("m");
    default:
      return head_number("tr");
  }
}

}  // namespace

Model::Model(Cst cst) : cst_(std::move(cst)) {
  build_indices();
}

uint64_t Model::next_generation() {
  return unique_number<Model>();
}

Model::Open& Model::Open::operator=(const Open&) {
  if (change) throw std::logic_error("a model assigned to while a change of it is open");
  return *this;
}

void Model::unchanging() const {
  if (open_.change) throw std::logic_error("a model changed outside its open change");
}

Model Model::parse(std::string_view text, std::shared_ptr<const void> keeper) {
  return Model(Cst::parse(text, std::move(keeper)));
}

Model Model::from_data_cards(std::string_view text) {
  std::string deck = "data cards\n\n\n";
  deck += text;
  if (deck.back() != '\n') deck += '\n';
  return parse(deck);
}

const IdMap& Model::index(IdKind kind) const {
  return indices_[rank_of(kind)];
}

IdMap& Model::index_of(IdKind kind) {
  return indices_[rank_of(kind)];
}

IdSet& Model::repeated_of(IdKind kind) {
  return repeated_[rank_of(kind)];
}

size_t Model::read_cards(CardKind kind) const {
  return kind == CardKind::Cell      ? reads_[0].size()
         : kind == CardKind::Surface ? reads_[1].size()
                                     : 0;
}

SlotSet* Model::reads_of(CardKind kind) {
  return kind == CardKind::Cell ? &reads_[0] : kind == CardKind::Surface ? &reads_[1] : nullptr;
}

SlotSet* Model::read_room(const Card& card) {
  SlotSet* reads = reads_of(card.kind());
  if (!reads || !model::is_read_card(card)) return nullptr;
  ensure_room(*reads, 1);
  return reads;
}

void Model::forget_read(uint32_t slot) {
  for (SlotSet& reads : reads_)
    reads.erase(slot);
}

std::vector<std::pair<uint32_t, bool>> Model::read_changes(const Cst::Rewritten& rewritten) {
  // Each list's cards are read on a worker of the pool; the few that changed are noted after,
  // with room in the sets for the new READ cards, so that noting them cannot fail.
  std::vector<std::vector<std::pair<uint32_t, bool>>> changed(rewritten.lists());
  pool::for_each(rewritten.lists(), [&](size_t i) {
    rewritten.each_slot(i, [&](uint32_t slot) {
      const Card* card = cst_.get(slot);
      const SlotSet* reads = card ? reads_of(card->kind()) : nullptr;
      if (!reads) return;
      bool read = model::is_read_card(*card);
      if (read != reads->contains(slot)) changed[i].emplace_back(slot, read);
    });
  });
  std::vector<std::pair<uint32_t, bool>> out;
  for (const auto& list : changed)
    out.insert(out.end(), list.begin(), list.end());
  for (CardKind kind : {CardKind::Cell, CardKind::Surface}) {
    SlotSet& reads = *reads_of(kind);
    size_t more = std::count_if(out.begin(), out.end(), [&](const auto& change) {
      return change.second && cst_.get(change.first)->kind() == kind;
    });
    ensure_room(reads, more);
  }
  return out;
}

void Model::note_reads(size_t from, size_t to) {
  std::vector<std::vector<uint32_t>> found(pool::pieces(to - from));
  pool::for_each_range(to - from, [&](size_t p, size_t begin, size_t end) {
    for (auto [slot, kind] : cst_.entries(from + begin, from + end))
      if (kind == CardKind::Cell || kind == CardKind::Surface)
        if (const Card* card = cst_.get(slot); card && model::is_read_card(*card))
          found[p].push_back(slot);
  });
  for (const auto& piece : found)
    for (uint32_t slot : piece)
      reads_of(cst_.get(slot)->kind())->insert(slot);
}

void Model::enter(model::IdRecord id, uint32_t slot) {
  if (!index_of(id.kind).try_emplace(id.id, slot).second) repeated_of(id.kind).insert(id.id);
}

bool Model::leave(model::IdRecord id, uint32_t slot) {
  IdMap& index = index_of(id.kind);
  auto found = index.find(id.id);
  if (found == index.end() || found->second != slot) return false;
  index.erase(found);
  return true;
}

std::optional<uint32_t> Model::last_holder(model::IdRecord id) const {
  CardKind kind = card_kind(id.kind);
  auto entries = cst_.entries();
  for (auto at = entries.end(); at != entries.begin();) {
    auto [slot, card_kind] = *--at;
    if (card_kind == kind && model::index_record(*cst_.get(slot)) == id) return slot;
  }
  return std::nullopt;
}

void Model::pass_on(model::IdRecord left) {
  IdMap& index = index_of(left.kind);
  IdSet& repeated = repeated_of(left.kind);
  // Only a repeated id can have another card; the search is over the whole deck.
  if (index.contains(left.id) || !repeated.contains(left.id)) return;
  if (std::optional<uint32_t> slot = last_holder(left))
    index.emplace(left.id, *slot);
  else
    repeated.erase(left.id);
}

void Model::hand_on(model::IdRecord left, uint32_t slot) {
  IdMap& index = index_of(left.kind);
  auto found = index.find(left.id);
  if (found == index.end() || found->second != slot) return;
  IdSet& repeated = repeated_of(left.kind);
  if (repeated.contains(left.id)) {
    if (std::optional<uint32_t> next = last_holder(left)) {
      found->second = *next;
      return;
    }
    repeated.erase(left.id);
  }
  index.erase(found);
}

uint32_t Model::insert(size_t position, Card card) {
  unchanging();
  changed();
  return place(position, std::move(card));
}

std::optional<uint32_t> Model::remove(size_t position) {
  unchanging();
  changed();
  if (position >= cst_.size()) return std::nullopt;
  uint32_t slot = cst_.slot_at(position);
  take_out(position, slot);
  return slot;
}

uint32_t Model::place(size_t position, Card card) {
  std::optional<model::IdRecord> id = model::index_record(card);
  SlotSet* reads = read_room(card);
  position = std::min(position, cst_.size());
  uint32_t slot = cst_.insert_at(position, std::move(card));
  try {
    if (id) enter(*id, slot);
  } catch (...) {
    cst_.take_back(position);
    throw;
  }
  if (reads) reads->insert(slot);
  return slot;
}

void Model::take_out(size_t position, uint32_t slot) {
  const Card* card = cst_.get(slot);
  std::optional<model::IdRecord> id = card ? model::index_record(*card) : std::nullopt;
  cst_.remove_at(position);
  forget_read(slot);
  if (id) hand_on(*id, slot);
}

void Model::remove_many(std::span<const size_t> positions, const std::function<void()>& then) {
  unchanging();
  changed();
  std::vector<uint32_t> gone;
  std::vector<Handed> handed;
  all_or_nothing([&] {
    gone = cst_.take_out_many(positions);
    handed = handed_on(gone);
    if (then) then();
  });
  // From here on nothing fails: an id handed on takes its entry over in place.
  for (const Handed& h : handed) {
    size_t k = static_cast<size_t>(h.id.kind);
    if (h.slot != kNoSlot) {
      indices_[k].find(h.id.id)->second = h.slot;
    } else {
      indices_[k].erase(h.id.id);
      repeated_[k].erase(h.id.id);
    }
  }
  for (uint32_t slot : gone)
    forget_read(slot);
  cst_.empty(gone);
}

std::vector<Model::Handed> Model::handed_on(std::span<const uint32_t> gone) const {
  // The indices that the kinds of the cards gone feed are read whole, each entry's slot looked
  // up among them: cheaper than reading each card's id, and most removals reach one kind.
  std::vector<bool> out_of_order(cst_.slot_count());
  std::array<bool, kIndexed> reached{};
  for (uint32_t slot : gone) {
    const Card* card = cst_.get(slot);
    if (!card) continue;
    out_of_order[slot] = true;
    for (size_t k = 0; k < kIndexed; ++k)
      reached[k] = reached[k] || card_kind(static_cast<IdKind>(k)) == card->kind();
  }
  std::vector<Handed> out;
  std::array<IdSet, kIndexed> wanted;
  for (size_t k = 0; k < kIndexed; ++k) {
    if (!reached[k]) continue;
    for (const auto& [id, slot] : indices_[k]) {
      if (slot >= out_of_order.size() || !out_of_order[slot]) continue;
      out.push_back({{static_cast<IdKind>(k), id}, kNoSlot});
      // Only a repeated id can have another card.
      if (repeated_[k].contains(id)) wanted[k].insert(id);
    }
  }
  if (std::all_of(wanted.begin(), wanted.end(), [](const IdSet& w) { return w.empty(); }))
    return out;
  // The last card in document order that holds each wanted id.
  auto sought = [&](CardKind kind) {
    for (size_t k = 0; k < kIndexed; ++k)
      if (!wanted[k].empty() && card_kind(static_cast<IdKind>(k)) == kind) return true;
    return false;
  };
  std::array<IdMap, kIndexed> holders;
  auto entries = cst_.entries();
  for (auto at = entries.end(); at != entries.begin();) {
    auto [slot, kind] = *--at;
    if (!sought(kind)) continue;
    std::optional<model::IdRecord> id = model::index_record(*cst_.get(slot));
    if (id && wanted[rank_of(id->kind)].contains(id->id))
      holders[rank_of(id->kind)].try_emplace(id->id, slot);
  }
  for (Handed& h : out) {
    const IdMap& found = holders[rank_of(h.id.kind)];
    if (auto holder = found.find(h.id.id); holder != found.end()) h.slot = holder->second;
  }
  return out;
}

template <class F>
void Model::all_or_nothing(F&& f) {
  Cst::Kept kept = cst_.keep();
  std::array<SlotSet, 2> reads = reads_;
  try {
    f();
  } catch (...) {
    cst_.restore(kept);
    reads_.swap(reads);
    throw;
  }
}

void Model::take_back(size_t position, std::optional<model::IdRecord> id) noexcept {
  changed();
  uint32_t slot = cst_.slot_at(position);
  if (id) leave(*id, slot);
  forget_read(slot);
  cst_.take_back(position);
}

Card Model::swap(uint32_t slot, Card card, std::optional<model::IdRecord> left,
                 std::optional<model::IdRecord> id, bool read) {
  changed();
  Card old = cst_.swap(slot, std::move(card));
  // With the same id, the card holds it, or not, as before.
  if (id != left) {
    if (id) enter(*id, slot);
    if (left) leave(*left, slot);
  }
  forget_read(slot);
  if (read) reads_of(cst_.get(slot)->kind())->insert(slot);
  return old;
}

void Model::grow_room(CardKind kind, size_t more) {
  each_room(kind, more, [](auto& set, size_t n) { ensure_room(set, n); });
}

void Model::make_room(const Entries& entries) {
  for (size_t k = 0; k < kIndexed; ++k)
    if (entries.ids[k] > 0) {
      ensure_room(indices_[k], entries.ids[k]);
      ensure_room(repeated_[k], entries.ids[k]);
    }
  for (size_t b = 0; b < reads_.size(); ++b)
    ensure_room(reads_[b], entries.reads[b]);
}

void Model::rekey(uint32_t slot, std::optional<model::IdRecord> left,
                  std::optional<model::IdRecord> id, bool read) {
  forget_read(slot);
  if (read) reads_of(cst_.get(slot)->kind())->insert(slot);
  if (left) hand_on(*left, slot);
  if (id) enter(*id, slot);
}

void Model::rewrite_many(std::span<Rewrites> lists, IdKind kind) {
  unchanging();
  // The cards change first, so that the index is read from them; should anything after fail,
  // they are put back, and the model is as it was.
  Cst::Rewritten rewritten = cst_.rewrite_many(lists);
  std::vector<std::pair<uint32_t, bool>> reads;
  try {
    // The READ cards are read again while the ids are read from the cards.
    auto after = [&] { reads = read_changes(rewritten); };
    if (kind <= IdKind::Transform)
      key_all(kind, after);
    else
      after();
  } catch (...) {
    cst_.undo(rewritten);
    throw;
  }
  changed();
  for (auto [slot, read] : reads)
    if (read)
      reads_of(cst_.get(slot)->kind())->insert(slot);
    else
      forget_read(slot);
  cst_.release(rewritten);
}

void Model::reindex(IdKind kind) {
  unchanging();
  key_all(kind);
  changed();
}

void Model::key_all(IdKind kind, const std::function<void()>& alongside) {
  // A kind without an index throws before anything is read.
  size_t k = rank_of(kind);
  CardKind keyed_kind = card_kind(kind);
  std::vector<std::vector<std::pair<int64_t, uint32_t>>> pieces(pool::pieces(cst_.size()));
  auto read_keys = [&] {
    pool::for_each_range(cst_.size(), [&](size_t p, size_t begin, size_t end) {
      // The kinds in document order pass over the cards of other kinds without reading them.
      for (auto [slot, card_kind] : cst_.entries(begin, end))
        if (const Card* card = card_kind == keyed_kind ? cst_.get(slot) : nullptr)
          if (std::optional<int64_t> id = key(*card, kind)) pieces[p].emplace_back(*id, slot);
    });
  };
  if (alongside)
    pool::for_each(2, [&](size_t i) { i == 0 ? read_keys() : alongside(); });
  else
    read_keys();
  size_t count = 0;
  for (const auto& piece : pieces)
    count += piece.size();
  // The index is filled again in its own room, whose pages are in already: a fresh index of a
  // million surfaces took as long again as the rest of a first offset's re-keying, faulting its
  // pages in. Room is made first, for every id in the index and in the repeated ids alike (a
  // set whose untouched room costs about two bytes an id), so that the filling, below the
  // tables' maximum loads, never fails: nothing then needs putting back.
  IdMap& index = indices_[k];
  if (count > index.max_load()) index.reserve(count);
  IdSet repeated;
  repeated.reserve(count);
  index.clear();
  for (const auto& piece : pieces)
    for (const auto& [id, slot] : piece)
      if (!index.emplace(id, slot).second) repeated.insert(id);
  // The room the repeated ids did not take goes back, with no allocation when none repeats;
  // should a smaller set fail to come, the roomy one serves as well.
  try {
    repeated.rehash(0);
  } catch (const std::bad_alloc&) {
  }
  repeated_[k].swap(repeated);
}

size_t Model::Entering::size(IdKind kind) const {
  const Kind& k = kinds_[rank_of(kind)];
  return k.put ? k.index.size() : k.before;
}

Model::Entering::Entering(const Model& model, std::span<const PutIds> puts)
    : model_(&model), generation_(model.generation_) {
  // One part of one put: the slot its first card is expected at, and how many ids of each
  // kind it gives.
  struct Part {
    size_t put = 0, first = 0;
    std::span<const std::optional<model::IdRecord>> ids;
    std::array<size_t, kIndexed> count{};
  };
  std::vector<Part> parts;
  // Each put is expected right after the slots present and those of the puts before it.
  size_t base = model.cst_.slot_count();
  for (size_t p = 0; p < puts.size(); ++p) {
    std::vector<size_t>& sizes = parts_.emplace_back();
    size_t first = base;
    for (std::span<const std::optional<model::IdRecord>> ids : puts[p]) {
      parts.push_back({p, first, ids, {}});
      sizes.push_back(ids.size());
      first += ids.size();
    }
    if (first >= kNoSlot) throw std::length_error("the card arena is full");
    bases_.push_back(static_cast<uint32_t>(base));
    block_ids_.emplace_back();
    base = first;
  }
  pool::for_each(parts.size(), [&](size_t i) {
    for (const std::optional<model::IdRecord>& id : parts[i].ids)
      if (id) ++parts[i].count[rank_of(id->kind)];
  });
  for (const Part& part : parts) {
    block_ids_[part.put][0] += part.count[rank_of(IdKind::Cell)];
    block_ids_[part.put][1] += part.count[rank_of(IdKind::Surface)];
  }
  std::array<size_t, kIndexed> more{};
  for (size_t k = 0; k < kIndexed; ++k) {
    Kind& kind = kinds_[k];
    kind.before = model.indices_[k].size();
    for (const Part& part : parts)
      if (part.count[k]) {
        if (kind.put && *kind.put != part.put)
          throw std::logic_error("ids of one kind entering with two puts");
        kind.put = part.put;
        more[k] += part.count[k];
      }
  }
  // Each index is copied into one that has room for every id entering it, then the ids come in
  // as `enter` takes them: the first entered holds the id, later ones mark it repeated.
  pool::for_each(kIndexed, [&](size_t k) {
    Kind& kind = kinds_[k];
    if (!kind.put) return;
    kind.index.reserve(kind.before + more[k]);
    for (const auto& entry : model.indices_[k])
      kind.index.emplace(entry);
    kind.repeated = model.repeated_[k];
    for (const Part& part : parts) {
      if (!part.count[k]) continue;
      for (size_t i = 0; i < part.ids.size(); ++i) {
        const std::optional<model::IdRecord>& id = part.ids[i];
        if (!id || rank_of(id->kind) != k) continue;
        uint32_t slot = static_cast<uint32_t>(part.first + i);
        if (!kind.index.try_emplace(id->id, slot).second) kind.repeated.insert(id->id);
      }
    }
  });
}

std::vector<uint32_t> Model::put_all(Entering entering, std::vector<Storage> storages,
                                     std::span<const Put> puts,
                                     const std::function<size_t(size_t)>& place,
                                     const std::function<void(std::span<const uint32_t>)>& placed) {
  bool matched = entering.parts_.size() == puts.size();
  size_t count = 0;
  for (size_t p = 0; matched && p < puts.size(); ++p) {
    std::span<const Cst::Picked> parts = puts[p].parts;
    matched = entering.parts_[p].size() == parts.size() && puts[p].leading.size() == parts.size();
    for (size_t i = 0; matched && i < parts.size(); ++i) {
      matched = entering.parts_[p][i] == parts[i].picks.size() &&
                (parts[i].picks.size() > 0 || puts[p].leading[i].empty());
      count += parts[i].picks.size();
    }
  }
  if (!matched) throw std::logic_error("cards put in without their ids");
  unchanging();
  if (entering.model_ != this || entering.generation_ != generation_)
    throw std::logic_error("the model changed while ids were entering");
  changed();
  std::vector<uint32_t> firsts(puts.size(), kNoSlot);
  std::vector<size_t> brought(puts.size());
  all_or_nothing([&] {
    for (Storage& storage : storages)
      cst_.keep_alive(std::move(storage));
    // Room for the cards and for those `place` may add, so that putting them moves no card.
    cst_.reserve(count + 3);
    for (size_t p = 0; p < puts.size(); ++p) {
      std::span<const Cst::Picked> parts = puts[p].parts;
      for (const Cst::Picked& part : parts)
        brought[p] += part.picks.size();
      if (brought[p] == 0) continue;
      size_t position = place(p);
      position = std::min(position, cst_.size());
      uint32_t first = cst_.insert_many(position, parts);
      firsts[p] = first;
      uint32_t slot = first;
      for (size_t i = 0; i < parts.size(); ++i) {
        if (!puts[p].leading[i].empty()) cst_.get_mut(slot)->splice(0, 0, puts[p].leading[i]);
        slot += static_cast<uint32_t>(parts[i].picks.size());
      }
      // A cell or surface card that brought an id is no READ card: the new cards are read only
      // when some of them brought none.
      auto placed_of = [&](CardKind kind) {
        return cst_.count_before(kind, position + brought[p]) - cst_.count_before(kind, position);
      };
      if (placed_of(CardKind::Cell) != entering.block_ids_[p][0] ||
          placed_of(CardKind::Surface) != entering.block_ids_[p][1])
        note_reads(position, position + brought[p]);
    }
    if (placed) placed(firsts);
  });
  // From here on nothing fails: the indices the puts feed were built aside.
  for (size_t k = 0; k < kIndexed; ++k) {
    Entering::Kind& kind = entering.kinds_[k];
    if (!kind.put) continue;
    size_t p = *kind.put;
    // Cards placed since the ids entered (a title, blank lines) moved the put's slots on.
    uint32_t expected = entering.bases_[p];
    if (firsts[p] != expected)
      for (auto& entry : kind.index)
        if (entry.second >= expected && entry.second - expected < brought[p])
          entry.second = firsts[p] + (entry.second - expected);
    indices_[k] = std::move(kind.index);
    repeated_[k] = std::move(kind.repeated);
  }
  return firsts;
}

}  // namespace quarvel
