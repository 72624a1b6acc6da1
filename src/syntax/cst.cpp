#include "syntax/cst.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "syntax/pool.hpp"
#include "syntax/unique.hpp"

namespace quarvel {

namespace {

// Below this many bytes a copy or a scan stays on the calling thread.
constexpr size_t kParallelBytes = size_t{1} << 20;
// Writing back goes parallel from 4 MiB on.
constexpr size_t kParallelSource = size_t{4} << 20;

// memcpy in parallel pieces, so that the pages are first touched by many threads at once.
void copy_bytes(char* dst, const char* src, size_t n) {
  pool::for_each_range(n,
                       [&](size_t, size_t a, size_t b) { std::memcpy(dst + a, src + a, b - a); });
}

// Touches fresh storage in parallel pieces, so that its pages are mapped by many threads.
void prefault(void* storage, size_t n) {
  if (n < kParallelBytes) return;
  char* p = static_cast<char*>(storage);
  pool::for_each_range(n, [&](size_t, size_t a, size_t b) { std::memset(p + a, 0, b - a); });
}

}  // namespace

Cst::Cst(const Cst& other)
    : order_(other.order_),
      crlf_(other.crlf_),
      data_version_(other.data_version_),
      storage_(other.storage_) {
  slots_.reserve(other.slots_.capacity());
  for (const Card& c : other.slots_)
    slots_.emplace_back(c, Card::Sharing{});
}

Cst& Cst::operator=(const Cst& other) {
  if (this != &other) *this = Cst(other);
  return *this;
}

namespace {

// The cards of one segment: its block split by the line rules, or its one title or blank line.
template <class Out>
void split(std::string_view text, const segment::Segment& seg, Out& out) {
  if (seg.tag == segment::Segment::Block)
    segment::segment_run(text, seg.start, seg.end, seg.kind, out);
  else
    out.add(text, seg.start, seg.end,
            seg.tag == segment::Segment::Title ? CardKind::Title : CardKind::Blank);
}

bool is_large(const segment::Segment& seg) {
  return seg.tag == segment::Segment::Block && seg.end - seg.start >= kParallelBytes;
}

// The segments, every large block cut at card starts into pieces that split alike.
std::vector<segment::Segment> pieces_of(std::string_view text,
                                        std::span<const segment::Segment> segs) {
  std::vector<segment::Segment> out;
  for (const segment::Segment& seg : segs) {
    if (!is_large(seg)) {
      out.push_back(seg);
      continue;
    }
    std::vector<size_t> points =
        segment::split_points(text, seg.start, seg.end, pool::pieces(seg.end - seg.start));
    for (size_t i = 0; i + 1 < points.size(); ++i)
      out.push_back({seg.tag, seg.kind, points[i], points[i + 1]});
  }
  return out;
}

}  // namespace

Cst Cst::parse(std::string_view input, std::shared_ptr<const void> keeper) {
  Cst cst;
  if (input.empty()) return cst;
  // Segments are places in the text, the same in its copy.
  std::vector<segment::Segment> segs = segment::segments(input);
  bool parallel = std::any_of(segs.begin(), segs.end(), is_large);
  std::string_view text = input;
  if (!keeper) {
    auto source = std::make_shared<Buffer>(input.size());
    // A deck split on the calling thread alone is copied by it too, and finds the copy in its
    // own cache; workers copying it first would make the split slower.
    if (parallel)
      copy_bytes(source->data(), input.data(), input.size());
    else
      std::memcpy(source->data(), input.data(), input.size());
    text = {source->data(), input.size()};
    keeper = std::move(source);
  }
  cst.storage_.push_back(std::move(keeper));
  cst.crlf_ = segment::first_line_crlf(text);

  if (parallel) {
    cst.place_counted(text, pieces_of(text, segs));
    return cst;
  }
  // A deck split on the calling thread alone fills one card array, which then becomes the
  // slots: room for cards of 16 bytes costs address space only, and growing it would copy.
  segment::Cards cards;
  cards.cards.reserve(text.size() / 16 + 16);
  for (const segment::Segment& seg : segs)
    split(text, seg, cards);
  cst.place(cards);
  return cst;
}

namespace {

// The slots reserved for `n` cards: room for cards added later without moving the slots.
size_t room_for(size_t n) {
  return n + n / 8 + 16;
}

}  // namespace

void Cst::size_for(size_t n) {
  size_t room = room_for(n);
  slots_.reserve(room);
  // New slots are first touched by many threads; the serial resize then finds them mapped.
  prefault(slots_.data() + slots_.size(), (n - slots_.size()) * sizeof(Card));
  slots_.resize(n);
  order_ = Order::identity(n);
}

void Cst::number(size_t from, size_t to) {
  for (size_t slot = from; slot < to; ++slot)
    slots_[slot].set_slot(static_cast<uint32_t>(slot));
  order_.fill(from, to, [&](size_t slot) { return slots_[slot].kind(); });
}

void Cst::place(segment::Cards& cards) {
  size_t n = cards.cards.size();
  // A card array with room enough becomes the slots as it is.
  if (cards.cards.capacity() >= room_for(n)) {
    cards.trim();
    slots_.swap(cards.cards);
    size_for(n);
  } else {
    size_for(n);
    std::move(cards.cards.begin(), cards.cards.end(), slots_.begin());
  }
  PageVector<Card>().swap(cards.cards);
  number(0, n);
  order_.count_kinds();
  cards.tokens.release_into(storage_);
}

void Cst::place_counted(std::string_view text, std::span<const segment::Segment> pieces) {
  // Each piece is walked by the line rules first, keeping only its cards' lengths and kinds, so
  // that the lexing pass writes every card straight into its slot: no card array is built and
  // copied.
  std::vector<segment::Bounds> bounds(pieces.size());
  pool::for_each(pieces.size(), [&](size_t i) {
    bounds[i].lengths.reserve((pieces[i].end - pieces[i].start) / 16 + 16);
    bounds[i].kinds.reserve((pieces[i].end - pieces[i].start) / 16 + 16);
    split(text, pieces[i], bounds[i]);
  });
  std::vector<size_t> offsets(pieces.size() + 1, 0);
  for (size_t i = 0; i < pieces.size(); ++i)
    offsets[i + 1] = offsets[i] + bounds[i].lengths.size();
  size_for(offsets.back());
  std::vector<segment::Cards> out(pieces.size());
  pool::for_each(pieces.size(), [&](size_t i) {
    segment::Bounds& b = bounds[i];
    out[i].place({slots_.data() + offsets[i], b.lengths.size()});
    for (size_t k = 0, pos = pieces[i].start; k < b.lengths.size(); pos += b.lengths[k++])
      out[i].add(text, pos, pos + b.lengths[k], b.kinds[k]);
    out[i].tokens.trim();
    number(offsets[i], offsets[i + 1]);
    b = segment::Bounds();
  });
  order_.count_kinds();
  for (segment::Cards& piece : out)
    piece.tokens.release_into(storage_);
}

Cst Cst::from_cards(std::vector<Card> cards, bool crlf) {
  Cst cst;
  cst.crlf_ = crlf;
  segment::Cards all;
  all.cards.assign(std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
  cst.place(all);
  return cst;
}

uint64_t Cst::fresh_version() {
  return unique_number<Cst>();
}

uint32_t Cst::insert_at(size_t position, Card card) {
  if (slots_.size() >= kNoSlot) throw std::length_error("the card arena is full");
  uint32_t slot = static_cast<uint32_t>(slots_.size());
  card.set_slot(slot);
  position = std::min(position, order_.size());
  CardKind kind = card.kind();
  if (kind == CardKind::Data) data_version_ = fresh_version();
  slots_.push_back(std::move(card));
  try {
    order_.insert(position, slot, kind);
  } catch (...) {
    slots_.pop_back();
    throw;
  }
  return slot;
}

void Cst::take_back(size_t position) {
  std::optional<uint32_t> slot = remove_at(position);
  if (slot && *slot + 1 == slots_.size()) slots_.pop_back();
}

Card Cst::swap(uint32_t slot, Card card) {
  if (!get(slot) || slots_[slot].kind() != card.kind())
    throw std::logic_error("a card swapped into an empty slot or one of another kind");
  if (card.kind() == CardKind::Data) data_version_ = fresh_version();
  card.set_slot(slot);
  std::swap(card, slots_[slot]);
  return card;
}

std::optional<uint32_t> Cst::remove_at(size_t position) {
  if (position >= order_.size()) return std::nullopt;
  uint32_t slot = order_.erase(position);
  if (slot < slots_.size()) {
    if (slots_[slot].kind() == CardKind::Data) data_version_ = fresh_version();
    slots_[slot] = Card();
  }
  return slot;
}

std::vector<uint32_t> Cst::take_out_many(std::span<const size_t> positions) {
  std::vector<uint32_t> gone = order_.erase_many(positions);
  data_version_ = fresh_version();
  return gone;
}

void Cst::empty(std::span<const uint32_t> slots) noexcept {
  for (uint32_t slot : slots)
    if (slot < slots_.size()) slots_[slot] = Card();
}

Cst::Kept Cst::keep() const {
  Kept kept;
  kept.order_ = order_;
  kept.slots_ = slots_.size();
  kept.data_version_ = data_version_;
  kept.storage_ = storage_;
  if (!order_.empty()) kept.last_ = get(order_.slot_at(order_.size() - 1))->share();
  return kept;
}

void Cst::restore(Kept& kept) noexcept {
  order_ = std::move(kept.order_);
  slots_.erase(slots_.begin() + static_cast<ptrdiff_t>(kept.slots_), slots_.end());
  data_version_ = kept.data_version_;
  storage_.swap(kept.storage_);
  if (kept.last_) slots_[kept.last_->slot()] = std::move(*kept.last_);
}

void Cst::reserve(size_t more) {
  const Card* before = slots_.data();
  slots_.reserve(slots_.size() + more);
  // Fresh room is first touched by many threads: mapping its pages one fault at a time on the
  // calling thread, as the cards move in, would cost more than moving them.
  if (slots_.data() != before)
    prefault(slots_.data() + slots_.size(), (slots_.capacity() - slots_.size()) * sizeof(Card));
}

namespace {

// From this many cards on, the cards move in on the pool.
constexpr size_t kParallelCards = size_t{1} << 14;

}  // namespace

uint32_t Cst::insert_many(size_t position, std::span<const Picked> parts) {
  // Where each part's cards start among the new ones.
  std::vector<size_t> starts{0};
  for (const Picked& part : parts) {
    for (uint32_t pick : part.picks)
      if (pick >= part.cards.size()) throw std::logic_error("a picked card beyond its cards");
    starts.push_back(starts.back() + part.picks.size());
  }
  size_t count = starts.back();
  if (count >= size_t{kNoSlot} - slots_.size()) throw std::length_error("the card arena is full");
  uint32_t first = static_cast<uint32_t>(slots_.size());
  position = std::min(position, order_.size());
  std::vector<uint32_t> slots(count);
  std::vector<CardKind> kinds(count);
  if (slots_.capacity() < slots_.size() + count) reserve(count);
  slots_.resize(slots_.size() + count);
  // Each card is copied once, from where it was picked straight into its slot.
  auto copy_range = [&](size_t, size_t a, size_t b) {
    size_t p = std::upper_bound(starts.begin(), starts.end(), a) - starts.begin() - 1;
    for (size_t i = a; i < b; ++i) {
      while (i >= starts[p + 1])
        ++p;
      const Picked& part = parts[p];
      Card& card = slots_[first + i];
      card = part.cards[part.picks[i - starts[p]]].share();
      slots[i] = first + static_cast<uint32_t>(i);
      card.set_slot(slots[i]);
      kinds[i] = card.kind();
    }
  };
  if (count >= kParallelCards)
    pool::for_each_range(count, copy_range);
  else
    copy_range(0, 0, count);
  order_.insert_many(position, slots, kinds);
  data_version_ = fresh_version();
  return first;
}

void Cst::keep_alive(Storage storage) {
  storage_.insert(storage_.end(), std::make_move_iterator(storage.begin()),
                  std::make_move_iterator(storage.end()));
  // Each owner once: trees merged into each other by turns bring back what they already keep,
  // and the list would grow with every merge, doubling on each turn.
  auto before = [](const auto& a, const auto& b) { return a.owner_before(b); };
  auto same = [&](const auto& a, const auto& b) { return !before(a, b) && !before(b, a); };
  std::sort(storage_.begin(), storage_.end(), before);
  storage_.erase(std::unique(storage_.begin(), storage_.end(), same), storage_.end());
}

namespace {

// Runs f(i) for every i below `n` on the pool, then again on the calling thread, which does what
// the pool left should it fail to start a task: `f` never fails and passes over work it did
// before, so neither does this fail, and no work is done twice.
template <class F>
void for_each_surely(size_t n, F&& f) noexcept {
  try {
    pool::for_each(n, f);
  } catch (...) {
  }
  for (size_t i = 0; i < n; ++i)
    f(i);
}

}  // namespace

Cst::Rewritten Cst::rewrite_many(std::span<Rewrites> lists) {
  Rewritten out;
  if (std::all_of(lists.begin(), lists.end(), [](const Rewrites& l) { return l.size() == 0; }))
    return out;
  // Each card is claimed once before any changes: two workers never write one card.
  auto claimed = std::make_unique<std::atomic<bool>[]>(slots_.size());
  std::atomic<bool> bad{false};
  auto claim = [&](uint32_t slot) {
    if (slot >= slots_.size() || slots_[slot].slot() != slot ||
        claimed[slot].exchange(true, std::memory_order_relaxed))
      bad.store(true, std::memory_order_relaxed);
  };
  pool::for_each(lists.size(), [&](size_t i) {
    for (const Rewrites::Entry& e : lists[i].cards_)
      claim(e.slot);
    for (const Rewrites::Text& t : lists[i].texts_)
      claim(t.slot);
  });
  if (bad) throw std::logic_error("a rewrite of an empty slot, or of one card twice");
  out.lists_.resize(lists.size());
  for (size_t i = 0; i < lists.size(); ++i)
    out.lists_[i].rewrites = &lists[i];
  data_version_ = fresh_version();
  try {
    pool::for_each(lists.size(), [&](size_t i) { rewrite(out.lists_[i]); });
  } catch (...) {
    undo(out);
    throw;
  }
  return out;
}

// Edits that keep every token's length are written where the tokens stand when no other card
// reads them, exchanging bytes with the list's texts: an offset keeps most ids' digit counts,
// and what undoes it then costs nothing more. The other cards are made anew, each list's new
// texts and tokens in blocks of its own, sized by what the list asked for as it was gathered:
// a million rewritten cards cost a few hundred allocations, and so do the copies and the drop
// of the model.
void Cst::rewrite(Rewritten::List& out) {
  Rewrites& list = *out.rewrites;
  // Room first, so that each card is made before anything of it changes and put in by moves.
  out.replaced.reserve(list.cards_.size() + list.texts_.size());
  BlockFill fill(list.fill_bytes_, list.fill_tokens_);
  for (; out.done < list.cards_.size(); ++out.done) {
    Card& card = slots_[list.cards_[out.done].slot];
    std::span<const TokenText> edits = list.edits(out.done);
    if (card.rewrites_in_place(edits))
      exchange_bytes(card, edits);
    else
      replace(card.written(edits, list.cards_[out.done].len, &fill), out);
  }
  for (const Rewrites::Text& t : list.texts_)
    replace(slots_[t.slot].retexted(t.text, fill), out);
}

void Cst::replace(Card&& made, Rewritten::List& out) noexcept {
  Card& card = slots_[made.slot()];
  out.replaced.push_back(std::move(card));
  card = std::move(made);
}

void Cst::exchange_bytes(Card& card, std::span<const TokenText> edits) noexcept {
  Tokens now = card.tokens();
  char* text = const_cast<char*>(card.text_);
  for (const TokenText& e : edits) {
    // The texts are the list's own, kept for it alone.
    char* kept = const_cast<char*>(e.text);
    std::swap_ranges(kept, kept + e.len, text + now[e.token].start);
  }
  card.block_->renew();
}

void Cst::release(Rewritten& rewritten) noexcept {
  for_each_surely(rewritten.lists_.size(), [&](size_t i) {
    Rewritten::List& list = rewritten.lists_[i];
    list.replaced = std::vector<Card>();
    *list.rewrites = Rewrites();
  });
  rewritten.lists_.clear();
}

void Cst::undo(Rewritten& rewritten) noexcept {
  if (rewritten.lists_.empty()) return;
  data_version_ = fresh_version();
  for_each_surely(rewritten.lists_.size(), [&](size_t i) {
    Rewritten::List& list = rewritten.lists_[i];
    // The replaced cards are in the list's order: a card with edits that has none among them
    // was written in place, and its edits' texts hold the bytes they replaced.
    const Rewrites& rewrites = *list.rewrites;
    size_t made = 0;
    for (size_t k = 0; k < list.done; ++k) {
      uint32_t slot = rewrites.cards_[k].slot;
      if (made < list.replaced.size() && list.replaced[made].slot() == slot)
        ++made;
      else
        exchange_bytes(slots_[slot], rewrites.edits(k));
    }
    for (Card& card : list.replaced)
      std::swap(card, slots_[card.slot()]);
    list.replaced.clear();
    list.done = 0;
  });
}

std::string Cst::to_source() const {
  size_t n = size();
  size_t chunk = std::max<size_t>(1, n / pool::pieces(n));
  size_t chunks = (n + chunk - 1) / chunk;
  // The texts of the cards of piece k.
  auto texts = [&](size_t k) {
    return entries(k * chunk, (k + 1) * chunk) | std::views::transform([this](Order::Entry e) {
             const Card* c = get(e.slot);
             return c ? c->text() : std::string_view();
           });
  };
  std::vector<size_t> sizes(chunks + 1, 0);
  auto measure = [&](size_t k) {
    for (std::string_view t : texts(k))
      sizes[k + 1] += t.size();
  };
  if (n >= (size_t{1} << 16))
    pool::for_each(chunks, measure);
  else
    for (size_t k = 0; k < chunks; ++k)
      measure(k);
  std::partial_sum(sizes.begin(), sizes.end(), sizes.begin());
  size_t total = sizes.back();

  std::string out;
  out.resize_and_overwrite(total, [&](char* buf, size_t) {
    auto copy = [&](size_t k) {
      char* dst = buf + sizes[k];
      for (std::string_view t : texts(k)) {
        std::memcpy(dst, t.data(), t.size());
        dst += t.size();
      }
    };
    if (total < kParallelSource || chunks < 2) {
      for (size_t k = 0; k < chunks; ++k)
        copy(k);
    } else {
      pages::advise_huge(buf, total);
      pool::for_each(chunks, copy);
    }
    return total;
  });
  return out;
}

}  // namespace quarvel
