#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "core/model/idmap.hpp"

namespace quarvel {
namespace {

// The room made in a table is there to use, also once erases in overflowed groups lowered its
// maximum load without the table growing or shrinking.
TEST(IdMap, RoomMadeAfterErasesLoweredTheLoadIsThere) {
  for (size_t more : {size_t{1}, size_t{2}, size_t{100}}) {
    IdMap index;
    index.reserve(1000);
    int64_t next = 0;
    auto fill = [&] {
      for (; index.size() < index.max_load(); ++next)
        index.emplace(next, static_cast<uint32_t>(next + 1));
    };
    fill();
    size_t full = index.max_load();
    int64_t first = 0;
    while (index.max_load() == full) {
      ASSERT_LT(first, next) << "no erase lowered the load";
      index.erase(first++);
    }
    fill();
    ensure_room(index, more);
    EXPECT_GE(index.max_load(), index.size() + more) << more;
    EXPECT_EQ(index.size(), static_cast<size_t>(next - first)) << more;
    for (int64_t id = first; id < next; ++id)
      ASSERT_EQ(index.at(id), static_cast<uint32_t>(id + 1)) << more;
  }
}

}  // namespace
}  // namespace quarvel
