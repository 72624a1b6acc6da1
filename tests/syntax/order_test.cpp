// The document order answers every question as a plain vector of entries does, across chunk
// splits, emptied chunks, whole-order changes and copies, for the slots a parse placed (found
// through the order's sorted keys) and those added later alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "syntax/order.hpp"

namespace quarvel {
namespace {

using Entry = std::pair<uint32_t, CardKind>;

std::vector<Entry> walked(std::ranges::subrange<Order::Iterator> entries) {
  std::vector<Entry> out;
  for (Order::Entry e : entries)
    out.emplace_back(e.slot, e.kind);
  return out;
}

// Every answer of `order` against the reference entries.
void expect_same(const Order& order, const std::vector<Entry>& ref, uint32_t slots,
                 std::mt19937& rng) {
  ASSERT_EQ(order.size(), ref.size());
  ASSERT_EQ(walked(order.entries()), ref);
  std::vector<Entry> backwards;
  auto all = order.entries();
  for (auto at = all.end(); at != all.begin();) {
    Order::Entry e = *--at;
    backwards.emplace_back(e.slot, e.kind);
  }
  ASSERT_TRUE(std::equal(backwards.begin(), backwards.end(), ref.rbegin(), ref.rend()));
  std::vector<bool> present(slots, false);
  for (size_t pos = 0; pos < ref.size(); ++pos) {
    present[ref[pos].first] = true;
    ASSERT_EQ(order.position_of(ref[pos].first), pos) << ref[pos].first;
  }
  for (uint32_t s = 0; s < slots; ++s)
    if (!present[s]) ASSERT_EQ(order.position_of(s), std::nullopt) << s;
  std::uniform_int_distribution<size_t> any(0, ref.size());
  for (int probe = 0; probe < 40; ++probe) {
    size_t pos = any(rng), to = any(rng);
    if (pos < ref.size()) {
      ASSERT_EQ(order.slot_at(pos), ref[pos].first) << pos;
      ASSERT_EQ(order.kind_at(pos), ref[pos].second) << pos;
    }
    std::vector<Entry> part(ref.begin() + static_cast<ptrdiff_t>(std::min(pos, to)),
                            ref.begin() + static_cast<ptrdiff_t>(to));
    ASSERT_EQ(walked(order.entries(pos, to)), part) << pos << " to " << to;
    for (uint8_t k = 0; k < 8; ++k) {
      auto kind = static_cast<CardKind>(k);
      size_t before =
          static_cast<size_t>(std::count_if(ref.begin(), ref.begin() + static_cast<ptrdiff_t>(pos),
                                            [&](const Entry& e) { return e.second == kind; }));
      ASSERT_EQ(order.count_before(kind, pos), before) << pos << " kind " << int(k);
    }
  }
  for (uint8_t k = 0; k < 8; ++k) {
    auto kind = static_cast<CardKind>(k);
    auto last =
        std::find_if(ref.rbegin(), ref.rend(), [&](const Entry& e) { return e.second == kind; });
    std::optional<size_t> want;
    if (last != ref.rend()) want = static_cast<size_t>(ref.rend() - last) - 1;
    ASSERT_EQ(order.last_of(kind), want) << int(k);
  }
  size_t from = any(rng), pos = from;
  order.each(from, [&](uint32_t slot, CardKind kind) {
    EXPECT_EQ(Entry(slot, kind), ref[pos++]);
    return false;
  });
  ASSERT_EQ(pos, std::max(from, ref.size()));
}

// An order of `n` parsed entries of random kinds, and its reference.
std::pair<Order, std::vector<Entry>> parsed(size_t n, std::mt19937& rng) {
  std::vector<Entry> ref;
  for (uint32_t s = 0; s < n; ++s)
    ref.emplace_back(s, static_cast<CardKind>(rng() % 8));
  Order order = Order::identity(n);
  // Two pieces that share a chunk, as a parallel parse gives them.
  order.fill(n / 3, n, [&](size_t pos) { return ref[pos].second; });
  order.fill(0, n / 3, [&](size_t pos) { return ref[pos].second; });
  order.count_kinds();
  return {std::move(order), ref};
}

TEST(Order, AgreesWithAVectorUnderRandomEdits) {
  std::mt19937 rng(7);
  for (size_t start : {size_t{0}, size_t{5}, 3 * Order::kChunk + 17}) {
    auto [order, ref] = parsed(start, rng);
    expect_same(order, ref, static_cast<uint32_t>(start), rng);
    uint32_t next = static_cast<uint32_t>(start);
    for (int round = 0; round < 16; ++round) {
      // Growing rounds split chunks; shrinking rounds empty them; each round runs at one place
      // of the order, as a run of adds or of removals does. Every fourth round changes the
      // whole order at once.
      bool grow = round % 3 != 2;
      size_t at = ref.empty() ? 0 : rng() % (ref.size() + 1);
      if (round % 4 == 3) {
        std::vector<uint32_t> slots;
        std::vector<CardKind> kinds;
        for (size_t i = rng() % (2 * Order::kChunk + 5); i > 0; --i) {
          slots.push_back(next++);
          kinds.push_back(static_cast<CardKind>(rng() % 8));
        }
        order.insert_many(at, slots, kinds);
        for (size_t i = 0; i < slots.size(); ++i)
          ref.insert(ref.begin() + static_cast<ptrdiff_t>(at + i), {slots[i], kinds[i]});
        std::vector<size_t> gone;
        for (size_t pos = 0; pos < ref.size(); ++pos)
          if (rng() % 3 == 0) gone.push_back(pos);
        std::vector<uint32_t> taken = order.erase_many(gone);
        ASSERT_EQ(taken.size(), gone.size());
        for (size_t i = gone.size(); i-- > 0;) {
          ASSERT_EQ(taken[i], ref[gone[i]].first);
          ref.erase(ref.begin() + static_cast<ptrdiff_t>(gone[i]));
        }
      }
      for (int step = 0; step < 1500; ++step) {
        if (grow || ref.empty()) {
          size_t pos = rng() % 4 == 0 ? rng() % (ref.size() + 1) : std::min(at, ref.size());
          auto kind = static_cast<CardKind>(rng() % 8);
          order.insert(pos, next, kind);
          ref.insert(ref.begin() + static_cast<ptrdiff_t>(pos), {next++, kind});
        } else {
          size_t pos = rng() % 4 == 0 ? rng() % ref.size() : std::min(at, ref.size() - 1);
          ASSERT_EQ(order.erase(pos), ref[pos].first);
          ref.erase(ref.begin() + static_cast<ptrdiff_t>(pos));
        }
      }
      expect_same(order, ref, next, rng);
      if (round % 4 == 1) {
        Order copy = order;
        expect_same(copy, ref, next, rng);
        order = Order();
        expect_same(copy, ref, next, rng);
        order = copy;
      }
    }
  }
}

// The arena's last slot, taken out and given again to a card placed elsewhere, as a refused
// add does: a slot of the parse placed anew is found where it now stands.
TEST(Order, TheLastSlotGivenAgainIsFoundWhereItStands) {
  std::mt19937 rng(11);
  size_t n = 2 * Order::kChunk + 3;
  auto [order, ref] = parsed(n, rng);
  uint32_t last = static_cast<uint32_t>(n - 1);
  for (size_t pos : {size_t{0}, Order::kChunk + 1, n - 1}) {
    order.erase(n - 1);
    order.insert(pos, last, CardKind::Title);
    std::vector<Entry> want = ref;
    want.pop_back();
    want.insert(want.begin() + static_cast<ptrdiff_t>(pos), {last, CardKind::Title});
    expect_same(order, want, last + 1, rng);
    order.erase(pos);
    order.insert(n - 1, last, ref.back().second);
    expect_same(order, ref, last + 1, rng);
  }
}

}  // namespace
}  // namespace quarvel
