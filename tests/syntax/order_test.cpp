// The document order answers every question alike in its flat and its chunked form, across
// chunk splits, emptied chunks and the switches between the forms; a plain vector of entries
// is the reference.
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

// Every answer of `order` against the reference entries.
void expect_same(const Order& order, const std::vector<Entry>& ref, uint32_t slots,
                 std::mt19937& rng) {
  ASSERT_EQ(order.size(), ref.size());
  std::uniform_int_distribution<size_t> any(0, ref.size());
  for (int probe = 0; probe < 40; ++probe) {
    size_t pos = any(rng);
    if (pos < ref.size()) {
      ASSERT_EQ(order.slot_at(pos), ref[pos].first) << pos;
      ASSERT_EQ(order.kind_at(pos), ref[pos].second) << pos;
      ASSERT_EQ(order.position_of(ref[pos].first), pos);
    }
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
  std::vector<bool> present(slots, false);
  for (const Entry& e : ref)
    present[e.first] = true;
  for (uint32_t s = 0; s < slots; ++s) {
    if (!present[s]) {
      ASSERT_EQ(order.position_of(s), std::nullopt) << s;
    }
  }
  size_t from = any(rng), pos = from;
  order.each(from, [&](uint32_t slot, CardKind kind) {
    EXPECT_EQ(Entry(slot, kind), ref[pos++]);
    return false;
  });
  ASSERT_EQ(pos, std::max(from, ref.size()));
}

void expect_flat(const Order& order, const std::vector<Entry>& ref) {
  std::span<const uint32_t> slots = order.slots();
  std::span<const CardKind> kinds = order.kinds();
  ASSERT_EQ(slots.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i)
    ASSERT_EQ(Entry(slots[i], kinds[i]), ref[i]) << i;
}

TEST(Order, AgreesWithAVectorUnderRandomEdits) {
  std::mt19937 rng(7);
  for (size_t start : {size_t{0}, size_t{5}, 3 * Order::kChunk + 17}) {
    Order order;
    std::vector<Entry> ref;
    order.resize(start);
    for (uint32_t s = 0; s < start; ++s) {
      ref.emplace_back(s, static_cast<CardKind>(rng() % 8));
      order.flat_slots()[s] = s;
      order.flat_kinds()[s] = ref.back().second;
    }
    uint32_t next = static_cast<uint32_t>(start);
    for (int round = 0; round < 12; ++round) {
      // Growing rounds split chunks; shrinking rounds empty them; each round runs at one place
      // of the order, as a run of adds or of removals does.
      bool grow = round % 3 != 2;
      size_t at = ref.empty() ? 0 : rng() % (ref.size() + 1);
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
      if (round % 4 == 1) expect_flat(order, ref);
      if (round % 4 == 3) {
        Order copy = order;
        expect_same(copy, ref, next, rng);
      }
    }
  }
}

TEST(Order, WholeOrderChangesKeepBothForms) {
  std::mt19937 rng(11);
  Order order;
  std::vector<Entry> ref;
  uint32_t next = 0;
  for (; next < 2 * Order::kChunk + 3; ++next) {
    order.insert(order.size(), next, CardKind::Cell);
    ref.emplace_back(next, CardKind::Cell);
  }
  std::vector<uint32_t> slots = {next, next + 1, next + 2};
  std::vector<CardKind> kinds = {CardKind::Blank, CardKind::Surface, CardKind::Data};
  order.insert_many(Order::kChunk, slots, kinds);
  for (size_t i = 0; i < 3; ++i)
    ref.insert(ref.begin() + static_cast<ptrdiff_t>(Order::kChunk + i), {slots[i], kinds[i]});
  next += 3;
  std::vector<size_t> gone = {0, 1, Order::kChunk + 1, ref.size() - 1};
  order.erase_many(gone);
  for (size_t i = gone.size(); i-- > 0;)
    ref.erase(ref.begin() + static_cast<ptrdiff_t>(gone[i]));
  expect_same(order, ref, next, rng);
  order.insert(3, next, CardKind::Title);
  ref.insert(ref.begin() + 3, {next++, CardKind::Title});
  expect_flat(order, ref);
  expect_same(order, ref, next, rng);
}

}  // namespace
}  // namespace quarvel
