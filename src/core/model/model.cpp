#include "core/model/model.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>

#include <oneapi/tbb/parallel_pipeline.h>

#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// Decks below this many cards are checked on the calling thread, as one chunk.
constexpr size_t kParallelCards = 100000;

constexpr IdKind kIndexed[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

// An id and the card defining it; each card defines at most one.
struct Entry {
  int64_t id;
  uint32_t slot;
  IdKind kind;
};

// Room for the ids of one chunk, at most one per card, for each chunk in flight. A chunk done
// with its ids hands its room on to a later chunk, so that the pages of the lists are touched
// once, not once per chunk. The rooms are made on the calling thread: freed in a worker's heap,
// their pages could stay resident for as long as the model lives.
class Rooms {
 public:
  Rooms(size_t count, size_t bytes) {
    for (size_t i = 0; i < count; ++i)
      free_.push_back(std::make_unique<Buffer>(bytes));
  }

  std::unique_ptr<Buffer> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) throw std::logic_error("more chunks in flight than rooms for their ids");
    std::unique_ptr<Buffer> room = std::move(free_.back());
    free_.pop_back();
    return room;
  }

  void give(std::unique_ptr<Buffer> room) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(room));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Buffer>> free_;
};

// What one chunk of cards gives; chunks are checked apart and merged in document order.
struct alignas(64) Scan final : model::Emitter {
  std::unique_ptr<Buffer> room;  // the chunk's ids, in the order of its cards
  uint32_t id_count = 0;
  // Where the ids of each indexed kind lie among the chunk's, first to last: the blocks of a
  // deck keep them apart, so that each index reads little more than its own.
  std::array<std::pair<uint32_t, uint32_t>, std::size(kIndexed)> spans{};
  Diagnostics found;  // spans in bytes of the chunk's cards
  size_t bytes = 0;   // of the chunk's cards checked so far

  std::span<Entry> ids() const { return {reinterpret_cast<Entry*>(room->data()), id_count}; }
  void emit(uint32_t slot, size_t start, size_t end, ErrorCode code, std::string message,
            Severity severity) override {
    found.add(code, message, slot, bytes + start, bytes + end, severity);
  }
};

// A repeated id, with its place among all the ids of the deck: its chunk, then its place there.
struct Duplicate {
  size_t chunk;
  uint32_t seq;
  IdKind kind;
  int64_t id;
  uint32_t slot;
};

}  // namespace

Model Model::parse(std::string_view text, std::shared_ptr<const void> keeper) {
  Model m;
  m.cst = Cst::parse(text, std::move(keeper));
  m.build_indices();
  return m;
}

Model Model::from_data_cards(std::string_view text) {
  std::string deck = "data cards\n\n\n";
  deck += text;
  if (deck.back() != '\n') deck += '\n';
  return parse(deck);
}

IdMap& Model::slots_of(IdKind kind) {
  switch (kind) {
    case IdKind::Cell:
      return cell_slots;
    case IdKind::Surface:
      return surface_slots;
    case IdKind::Material:
      return material_slots;
    case IdKind::Transform:
      return transform_slots;
    default:
      // Universes and tallies are never indexed; handing one the transform map would be silent.
      throw std::logic_error("no id index for " + std::string(id_kind_word(kind)) + " ids");
  }
}

const IdMap& Model::slots_of(IdKind kind) const {
  return const_cast<Model*>(this)->slots_of(kind);
}

IdSet& Model::repeated_of(IdKind kind) {
  slots_of(kind);
  return repeated[static_cast<size_t>(kind)];
}

bool Model::enter_id(IdKind kind, int64_t id, uint32_t slot) {
  if (slots_of(kind).try_emplace(id, slot).second) return true;
  repeated_of(kind).insert(id);
  return false;
}

void Model::build_indices() {
  std::span<const uint32_t> order = cst.order();
  size_t n = order.size();
  bool parallel = n >= kParallelCards;
  size_t chunk = std::max<size_t>(parallel ? n / pool::pieces(n) : n, 1);
  std::vector<Scan> scans((n + chunk - 1) / chunk);
  // Two chunks a worker in flight keep the workers busy, and few rooms alive.
  size_t in_flight = std::min(scans.size(), 2 * pool::workers());
  Rooms rooms(in_flight, chunk * sizeof(Entry));
  auto check = [&](size_t c) {
    Scan& scan = scans[c];
    scan.room = rooms.take();
    Entry* ids = reinterpret_cast<Entry*>(scan.room->data());
    for (size_t pos = c * chunk; pos < std::min(n, (c + 1) * chunk); ++pos) {
      const Card* card = cst.get(order[pos]);
      if (!card) continue;
      if (auto rec = model::inspect(*card, order[pos], scan)) {
        auto& [first, end] = scan.spans.at(static_cast<size_t>(rec->kind));
        if (first == end) first = scan.id_count;
        end = scan.id_count + 1;
        ids[scan.id_count++] = {rec->id, order[pos], rec->kind};
      }
      scan.bytes += card->text().size();
    }
  };

  // The ids of chunk c go into index k after those of every earlier chunk: the later card with
  // an id wins, and every repetition is noted with its place among all the ids. The last index
  // to take a chunk's ids hands its room on.
  std::array<std::vector<Duplicate>, std::size(kIndexed)> repeats;
  auto fill = [&](size_t k, size_t c) {
    IdMap& map = slots_of(kIndexed[k]);
    std::span<const Entry> ids = scans[c].ids();
    auto [first, end] = scans[c].spans[static_cast<size_t>(kIndexed[k])];
    for (uint32_t seq = first; seq < end; ++seq) {
      const Entry& e = ids[seq];
      if (e.kind != kIndexed[k]) continue;
      auto [it, fresh] = map.try_emplace(e.id, e.slot);
      if (!fresh) {
        it->second = e.slot;
        repeats[k].push_back({c, seq, kIndexed[k], e.id, e.slot});
      }
    }
    if (k + 1 == std::size(kIndexed)) rooms.give(std::move(scans[c].room));
  };
  for (size_t k = 0; k < std::size(kIndexed); ++k) {
    slots_of(kIndexed[k]).clear();
    repeated_of(kIndexed[k]).clear();
  }

  if (!parallel) {
    if (!scans.empty()) {
      check(0);
      std::span<const Entry> ids = scans[0].ids();
      for (size_t k = 0; k < std::size(kIndexed); ++k) {
        slots_of(kIndexed[k])
            .reserve(static_cast<size_t>(std::count_if(
                ids.begin(), ids.end(), [&](const Entry& e) { return e.kind == kIndexed[k]; })));
        fill(k, 0);
      }
    }
  } else {
    // Chunks are checked in parallel and each index takes a chunk's ids as soon as the chunks
    // before it are in, so filling the indices overlaps checking instead of following it. The
    // ids are not counted yet: the two large indices are sized for the cards of their kind.
    auto kinds = cst.kinds();
    cell_slots.reserve(static_cast<size_t>(std::count(kinds.begin(), kinds.end(), CardKind::Cell)));
    surface_slots.reserve(
        static_cast<size_t>(std::count(kinds.begin(), kinds.end(), CardKind::Surface)));
    size_t next = 0;
    auto chunks = tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                                 [&](tbb::flow_control& flow) {
                                                   if (next == scans.size()) flow.stop();
                                                   return next++;
                                                 });
    auto checked = tbb::make_filter<size_t, size_t>(tbb::filter_mode::parallel, [&](size_t c) {
      check(c);
      return c;
    });
    auto index = [&](size_t k) {
      return tbb::make_filter<size_t, size_t>(tbb::filter_mode::serial_in_order, [&, k](size_t c) {
        fill(k, c);
        return c;
      });
    };
    auto end = tbb::make_filter<size_t, void>(tbb::filter_mode::parallel, [](size_t) {});
    pool::arena().execute([&] {
      tbb::parallel_pipeline(in_flight,
                             chunks & checked & index(0) & index(1) & index(2) & index(3) & end);
    });
  }

  std::vector<Duplicate> duplicates;
  for (auto& r : repeats)
    duplicates.insert(duplicates.end(), r.begin(), r.end());
  for (const Duplicate& d : duplicates)
    repeated_of(d.kind).insert(d.id);
  std::sort(duplicates.begin(), duplicates.end(), [](const Duplicate& a, const Duplicate& b) {
    return std::tie(a.chunk, a.seq) < std::tie(b.chunk, b.seq);
  });
  diagnostics.clear();
  for (const Duplicate& d : duplicates)
    diagnostics.add(
        ErrorCode::DuplicateId,
        error_text(ErrorCode::DuplicateId, {id_kind_word(d.kind), std::to_string(d.id)}), d.slot, 0,
        0, Severity::Error);
  size_t chunk_start = 0;
  for (Scan& s : scans) {
    diagnostics.append(std::move(s.found), chunk_start);
    chunk_start += s.bytes;
  }
}

}  // namespace quarvel
