#include "ops/mapping.hpp"

#include <algorithm>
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

bool IdMapping::overflows(int64_t id) const {
  int64_t sum = 0;
  return !is_table() && __builtin_add_overflow(id, shift_, &sum);
}

std::optional<int64_t> IdMapping::delta() const {
  if (is_table()) return std::nullopt;
  return shift_;
}

IdMapping renumber_mapping(const IdPairs& pairs) {
  if (pairs.empty()) return IdMapping(IdMapping::Form::Sparse, 0);
  auto [low, high] = std::minmax_element(pairs.begin(), pairs.end());
  uint64_t span = static_cast<uint64_t>(high->first) - static_cast<uint64_t>(low->first);
  // The keys of a renumber are usually a run of ids with gaps: one array read then beats the
  // two cache misses of a hash probe. Up to four slots of 8 bytes a key cost about what the
  // hash map's slots, metadata and spare room cost.
  if (span < 4 * static_cast<uint64_t>(pairs.size()) + 64) {
    IdMapping m(IdMapping::Form::Dense, low->first);
    m.dense_.resize(span + 1);
    for (uint64_t at = 0; at <= span; ++at)
      m.dense_[at] = m.slot_id(at);
    // The count of moved ids follows each pair, so no second walk of the span is needed.
    for (const auto& [from, to] : pairs) {
      int64_t& slot = m.dense_[static_cast<uint64_t>(from) - static_cast<uint64_t>(low->first)];
      m.moved_ += static_cast<size_t>(to != from) - static_cast<size_t>(slot != from);
      slot = to;
    }
    return m;
  }
  IdMapping m(IdMapping::Form::Sparse, 0);
  m.sparse_.reserve(pairs.size());
  for (const auto& [from, to] : pairs) {
    if (from == to)
      m.sparse_.erase(from);
    else
      m.sparse_.insert_or_assign(from, to);
  }
  m.moved_ = m.sparse_.size();
  return m;
}

IdMapping renumber_mapping(const RenumberMap& map) {
  return renumber_mapping(IdPairs(map.begin(), map.end()));
}

IdMapping offset_mapping(int64_t delta) {
  return IdMapping(IdMapping::Form::Offset, delta);
}

}  // namespace quarvel::ops
