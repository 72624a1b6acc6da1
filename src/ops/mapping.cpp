#include "ops/mapping.hpp"

#include <random>
#include <utility>

namespace quarvel::ops {

size_t SeededHash::operator()(int64_t id) const {
  static const uint64_t seed = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  }();
  uint64_t x = (static_cast<uint64_t>(id) ^ seed) * 0x9e3779b97f4a7c15ull;
  return static_cast<size_t>(x ^ (x >> 32));
}

int64_t IdMapping::operator()(int64_t id) const {
  if (const RenumberMap* map = table()) {
    auto it = map->find(id);
    return it == map->end() ? id : it->second;
  }
  return static_cast<int64_t>(static_cast<uint64_t>(id) +
                              static_cast<uint64_t>(std::get<int64_t>(form_)));
}

bool IdMapping::overflows(int64_t id) const {
  int64_t sum = 0;
  return !table() && __builtin_add_overflow(id, std::get<int64_t>(form_), &sum);
}

std::optional<int64_t> IdMapping::delta() const {
  if (table()) return std::nullopt;
  return std::get<int64_t>(form_);
}

IdMapping renumber_mapping(RenumberMap map) {
  return IdMapping(std::move(map));
}

IdMapping offset_mapping(int64_t delta) {
  return IdMapping(delta);
}

}  // namespace quarvel::ops
