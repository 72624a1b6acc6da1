#include "syntax/cst.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <stdexcept>

#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// Below this many bytes a copy or a scan stays on the calling thread.
constexpr size_t kParallelBytes = size_t{1} << 20;
// Writing back goes parallel from 4 MiB on.
constexpr size_t kParallelSource = size_t{4} << 20;

// Asks for huge pages over the whole pages inside [p, p + n) before they are first touched.
void advise_huge(char* p, size_t n) {
  constexpr uintptr_t page = uintptr_t{2} << 20;
  uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t b = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
}

// memcpy of a large range, in parallel pieces so that the pages are first touched by many
// threads at once.
void copy_bytes(char* dst, const char* src, size_t n) {
  if (n < kParallelBytes) {
    std::memcpy(dst, src, n);
    return;
  }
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
    : order_(other.order_), kinds_(other.kinds_), crlf_(other.crlf_), storage_(other.storage_) {
  slots_.reserve(other.slots_.capacity());
  for (const Card& c : other.slots_)
    slots_.push_back(c.share());
}

Cst& Cst::operator=(const Cst& other) {
  if (this != &other) *this = Cst(other);
  return *this;
}

Cst Cst::parse(std::string_view input, std::shared_ptr<const void> keeper) {
  Cst cst;
  if (input.empty()) return cst;
  std::string_view text = input;
  if (!keeper) {
    auto source = std::make_shared<Buffer>(input.size());
    copy_bytes(source->data(), input.data(), input.size());
    text = {source->data(), input.size()};
    keeper = std::move(source);
  }
  cst.storage_.push_back(std::move(keeper));

  std::vector<segment::Segment> segs = segment::segments(text);
  std::vector<segment::Cards> pieces(1);
  // A deck split on the calling thread alone fills one card array, which then becomes the
  // slots: room for cards of 16 bytes costs address space only, and growing it would copy.
  if (std::none_of(segs.begin(), segs.end(), [](const segment::Segment& seg) {
        return seg.tag == segment::Segment::Block && seg.end - seg.start >= kParallelBytes;
      }))
    pieces[0].cards.reserve(text.size() / 16 + 16);
  for (const segment::Segment& seg : segs) {
    if (seg.tag != segment::Segment::Block) {
      pieces.back().add(text, seg.start, seg.end,
                        seg.tag == segment::Segment::Title ? CardKind::Title : CardKind::Blank);
    } else if (seg.end - seg.start < kParallelBytes) {
      segment::segment_run(text, seg.start, seg.end, seg.kind, pieces.back());
    } else {
      for (segment::Cards& part : segment::segment_block(text, seg.start, seg.end, seg.kind))
        pieces.push_back(std::move(part));
      pieces.emplace_back();
    }
  }
  cst.crlf_ = segment::first_line_crlf(text);
  cst.place(pieces);
  return cst;
}

void Cst::place(std::vector<segment::Cards>& pieces) {
  std::vector<size_t> offsets(pieces.size() + 1, 0);
  for (size_t i = 0; i < pieces.size(); ++i)
    offsets[i + 1] = offsets[i] + pieces[i].cards.size();
  size_t n = offsets.back(), room = n + n / 8 + 16;
  // A single piece with room enough gives its card array to the slots as it is.
  bool adopt = pieces.size() == 1 && pieces[0].cards.capacity() >= room;
  if (adopt) {
    pieces[0].trim();
    slots_.swap(pieces[0].cards);
  } else {
    slots_.reserve(room);
    // The slots are first touched by many threads; the serial resize then finds them mapped.
    prefault(slots_.data(), n * sizeof(Card));
    slots_.resize(n);
  }
  order_.reserve(room);
  kinds_.reserve(room);
  order_.resize(n);
  kinds_.resize(n);
  auto fill = [&](size_t i) {
    for (size_t slot = offsets[i]; slot < offsets[i + 1]; ++slot) {
      if (!adopt) slots_[slot] = std::move(pieces[i].cards[slot - offsets[i]]);
      slots_[slot].set_slot(static_cast<uint32_t>(slot));
      order_[slot] = static_cast<uint32_t>(slot);
      kinds_[slot] = slots_[slot].kind();
    }
    PageVector<Card>().swap(pieces[i].cards);
  };
  if (pieces.size() > 1)
    pool::for_each(pieces.size(), fill);
  else if (!pieces.empty())
    fill(0);
  for (segment::Cards& p : pieces)
    p.tokens.release_into(storage_);
}

Cst Cst::from_cards(std::vector<Card> cards, bool crlf) {
  Cst cst;
  cst.crlf_ = crlf;
  std::vector<segment::Cards> pieces(1);
  pieces[0].cards.assign(std::make_move_iterator(cards.begin()),
                         std::make_move_iterator(cards.end()));
  cst.place(pieces);
  return cst;
}

const Card* Cst::get(uint32_t slot) const {
  return slot < slots_.size() && slots_[slot].slot() == slot ? &slots_[slot] : nullptr;
}

Card* Cst::get_mut(uint32_t slot) {
  return slot < slots_.size() && slots_[slot].slot() == slot ? &slots_[slot] : nullptr;
}

uint32_t Cst::insert_at(size_t position, Card card) {
  if (slots_.size() >= kNoSlot) throw std::length_error("the card arena is full");
  uint32_t slot = static_cast<uint32_t>(slots_.size());
  card.set_slot(slot);
  position = std::min(position, order_.size());
  CardKind kind = card.kind();
  slots_.push_back(std::move(card));
  order_.insert(order_.begin() + static_cast<ptrdiff_t>(position), slot);
  kinds_.insert(kinds_.begin() + static_cast<ptrdiff_t>(position), kind);
  return slot;
}

std::optional<uint32_t> Cst::remove_at(size_t position) {
  if (position >= order_.size()) return std::nullopt;
  uint32_t slot = order_[position];
  order_.erase(order_.begin() + static_cast<ptrdiff_t>(position));
  kinds_.erase(kinds_.begin() + static_cast<ptrdiff_t>(position));
  if (slot < slots_.size()) slots_[slot] = Card();
  return slot;
}

void Cst::remove_many(std::span<const size_t> positions) {
  if (!std::is_sorted(positions.begin(), positions.end()) ||
      (!positions.empty() && positions.back() >= order_.size()))
    throw std::logic_error("positions to remove must be ascending and inside the document");
  size_t out = 0, next = 0;
  for (size_t p = 0; p < order_.size(); ++p) {
    if (next < positions.size() && positions[next] == p) {
      while (next < positions.size() && positions[next] == p)
        ++next;
      if (order_[p] < slots_.size()) slots_[order_[p]] = Card();
      continue;
    }
    order_[out] = order_[p];
    kinds_[out++] = kinds_[p];
  }
  order_.resize(out);
  kinds_.resize(out);
}

void Cst::reserve(size_t more) {
  slots_.reserve(slots_.size() + more);
  order_.reserve(order_.size() + more);
  kinds_.reserve(kinds_.size() + more);
}

uint32_t Cst::insert_many(size_t position, std::span<std::vector<Card>> parts) {
  size_t count = 0;
  for (const std::vector<Card>& part : parts)
    count += part.size();
  if (count >= size_t{kNoSlot} - slots_.size()) throw std::length_error("the card arena is full");
  uint32_t first = static_cast<uint32_t>(slots_.size());
  position = std::min(position, order_.size());
  std::vector<uint32_t> slots(count);
  std::vector<CardKind> kinds(count);
  if (slots_.capacity() < slots_.size() + count) slots_.reserve(slots_.size() + count);
  size_t i = 0;
  for (std::vector<Card>& part : parts)
    for (Card& card : part) {
      slots[i] = first + static_cast<uint32_t>(i);
      kinds[i] = card.kind();
      card.set_slot(slots[i]);
      slots_.push_back(std::move(card));
      ++i;
    }
  order_.insert(order_.begin() + static_cast<ptrdiff_t>(position), slots.begin(), slots.end());
  kinds_.insert(kinds_.begin() + static_cast<ptrdiff_t>(position), kinds.begin(), kinds.end());
  return first;
}

void Cst::keep_alive(Storage storage) {
  storage_.insert(storage_.end(), std::make_move_iterator(storage.begin()),
                  std::make_move_iterator(storage.end()));
}

Cst::Taken Cst::take_all() {
  Taken out;
  out.cards.reserve(order_.size());
  for (uint32_t slot : order_)
    if (get(slot)) out.cards.push_back(std::move(slots_[slot]));
  out.storage = std::move(storage_);
  *this = Cst();
  return out;
}

void Cst::rewrite_many(const RewriteBatch& batch) {
  if (batch.empty()) return;
  std::vector<const std::vector<TokenEdit>*> table(slots_.size(), nullptr);
  for (const auto& [slot, edits] : batch) {
    if (slot >= slots_.size()) throw std::out_of_range("rewrite of a slot beyond the arena");
    table[slot] = &edits;
  }
  auto each_piece = [&](auto&& f) {
    pool::for_each_range(table.size(), [&](size_t, size_t a, size_t b) {
      for (size_t s = a; s < b; ++s)
        if (table[s] && slots_[s].slot() == s) f(slots_[s], *table[s]);
    });
  };
  // Every list is checked before any card changes, so a bad list leaves the tree as it was.
  each_piece([](const Card& c, const std::vector<TokenEdit>& e) { c.check_edits(e); });
  each_piece([](Card& c, const std::vector<TokenEdit>& e) { c.rewrite_tokens(e); });
}

std::string Cst::to_source() const {
  size_t n = order_.size();
  size_t chunk = std::max<size_t>(1, n / pool::pieces(n));
  size_t chunks = (n + chunk - 1) / chunk;
  auto text_of = [&](size_t pos) {
    const Card* c = get(order_[pos]);
    return c ? c->text() : std::string_view();
  };
  std::vector<size_t> sizes(chunks + 1, 0);
  auto measure = [&](size_t k) {
    for (size_t p = k * chunk; p < std::min(n, (k + 1) * chunk); ++p)
      sizes[k + 1] += text_of(p).size();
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
      for (size_t p = k * chunk; p < std::min(n, (k + 1) * chunk); ++p) {
        std::string_view t = text_of(p);
        std::memcpy(dst, t.data(), t.size());
        dst += t.size();
      }
    };
    if (total < kParallelSource || chunks < 2) {
      for (size_t k = 0; k < chunks; ++k)
        copy(k);
    } else {
      advise_huge(buf, total);
      pool::for_each(chunks, copy);
    }
    return total;
  });
  return out;
}

}  // namespace quarvel
