#include "syntax/token.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace quarvel {

namespace {

// Lengths of 512 KiB or more, each entered once and never removed: every one stands for a token
// of at least that many bytes, so the table stays tiny beside the texts. Entries are read
// without the lock, from chunks that never move once published.
class LongLengths {
 public:
  uint32_t id(uint32_t len) {
    std::lock_guard lock(mutex_);
    auto [it, fresh] = ids_.try_emplace(len, static_cast<uint32_t>(ids_.size()));
    if (!fresh) return it->second;
    uint32_t id = it->second;
    if (id >= kChunks * kChunk) {
      ids_.erase(it);
      throw std::length_error("too many distinct token lengths of 512 KiB or more");
    }
    std::atomic<uint32_t*>& chunk = chunks_[id / kChunk];
    if (!chunk.load(std::memory_order_relaxed))
      chunk.store(new uint32_t[kChunk], std::memory_order_release);
    chunk.load(std::memory_order_relaxed)[id % kChunk] = len;
    return id;
  }

  uint32_t length(uint32_t id) const {
    return chunks_[id / kChunk].load(std::memory_order_acquire)[id % kChunk];
  }

 private:
  static constexpr uint32_t kChunk = 1 << 12;
  static constexpr uint32_t kChunks = (uint32_t{1} << 19) / kChunk;
  std::mutex mutex_;
  std::unordered_map<uint32_t, uint32_t> ids_;
  std::array<std::atomic<uint32_t*>, kChunks> chunks_{};
};

// Never destroyed: tokens may be read while the process exits.
LongLengths& long_lengths() {
  static LongLengths* table = new LongLengths;
  return *table;
}

}  // namespace

uint32_t Token::long_id(uint32_t len) {
  return long_lengths().id(len);
}

uint32_t Token::long_length(uint32_t id) {
  return long_lengths().length(id);
}

}  // namespace quarvel
