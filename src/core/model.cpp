#include "core/model.hpp"

#include <algorithm>
#include <array>
#include <iterator>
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

// An id of one kind and the card defining it; `seq` is its place among all the ids of its
// chunk, whatever their kind.
struct Entry {
  int64_t id;
  uint32_t slot;
  uint32_t seq;
};

// What one chunk of cards gives; chunks are checked apart and merged in document order.
struct alignas(64) Scan : model::Emitter {
  std::array<std::vector<Entry>, std::size(kIndexed)> ids;  // one list per indexed kind
  uint32_t id_count = 0;
  Diagnostics found;  // spans in bytes of the chunk's cards
  size_t bytes = 0;   // of the chunk's cards checked so far

  void emit(uint32_t slot, size_t start, size_t end, std::string message,
            Severity severity) override {
    found.add(message, slot, bytes + start, bytes + end, severity);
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

void Model::build_indices() {
  std::span<const uint32_t> order = cst.order();
  size_t n = order.size();
  bool parallel = n >= kParallelCards;
  size_t chunk = std::max<size_t>(parallel ? n / pool::pieces(n) : n, 1);
  std::vector<Scan> scans((n + chunk - 1) / chunk);
  auto check = [&](size_t c) {
    Scan& scan = scans[c];
    for (size_t pos = c * chunk; pos < std::min(n, (c + 1) * chunk); ++pos) {
      const Card* card = cst.get(order[pos]);
      if (!card) continue;
      if (auto rec = model::inspect(*card, order[pos], scan))
        scan.ids.at(static_cast<size_t>(rec->kind))
            .push_back({rec->id, order[pos], scan.id_count++});
      scan.bytes += card->text().size();
    }
  };

  // The ids of chunk c go into index k after those of every earlier chunk: the later card with
  // an id wins, and every repetition is noted with its place among all the ids.
  std::array<std::vector<Duplicate>, std::size(kIndexed)> repeats;
  auto fill = [&](size_t k, size_t c) {
    IdMap& map = slots_of(kIndexed[k]);
    for (const Entry& e : scans[c].ids[k]) {
      auto [it, fresh] = map.try_emplace(e.id, e.slot);
      if (!fresh) {
        it->second = e.slot;
        repeats[k].push_back({c, e.seq, kIndexed[k], e.id, e.slot});
      }
    }
  };
  for (size_t k = 0; k < std::size(kIndexed); ++k)
    slots_of(kIndexed[k]).clear();

  if (!parallel) {
    if (!scans.empty()) {
      check(0);
      for (size_t k = 0; k < std::size(kIndexed); ++k) {
        slots_of(kIndexed[k]).reserve(scans[0].ids[k].size());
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
      tbb::parallel_pipeline(scans.size(),
                             chunks & checked & index(0) & index(1) & index(2) & index(3) & end);
    });
  }

  std::vector<Duplicate> duplicates;
  for (auto& r : repeats)
    duplicates.insert(duplicates.end(), r.begin(), r.end());
  std::sort(duplicates.begin(), duplicates.end(), [](const Duplicate& a, const Duplicate& b) {
    return std::tie(a.chunk, a.seq) < std::tie(b.chunk, b.seq);
  });
  diagnostics.clear();
  for (const Duplicate& d : duplicates)
    diagnostics.add(
        "duplicate " + std::string(id_kind_word(d.kind)) + " id " + std::to_string(d.id), d.slot, 0,
        0, Severity::Error);
  size_t chunk_start = 0;
  for (Scan& s : scans) {
    diagnostics.append(std::move(s.found), chunk_start);
    chunk_start += s.bytes;
  }
}

}  // namespace quarvel
