#include "core/model.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <string>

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

// A repeated id, with its place among all the ids of the deck.
struct Duplicate {
  size_t seq;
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
  auto check = [&](size_t k) {
    Scan& scan = scans[k];
    for (size_t pos = k * chunk; pos < std::min(n, (k + 1) * chunk); ++pos) {
      const Card* card = cst.get(order[pos]);
      if (!card) continue;
      if (auto rec = model::inspect(*card, order[pos], scan))
        scan.ids.at(static_cast<size_t>(rec->kind))
            .push_back({rec->id, order[pos], scan.id_count++});
      scan.bytes += card->text().size();
    }
  };
  if (parallel)
    pool::for_each(scans.size(), check);
  else if (!scans.empty())
    check(0);

  // The place of each chunk's first id among all the ids of the deck.
  std::vector<size_t> first_seq(scans.size() + 1, 0);
  for (size_t k = 0; k < scans.size(); ++k)
    first_seq[k + 1] = first_seq[k] + scans[k].id_count;

  // Each index is filled on its own (in parallel for a large deck) from its own lists; the
  // later card with an id wins, and every repetition is noted with its place among all the ids.
  std::array<std::vector<Duplicate>, std::size(kIndexed)> repeats;
  auto fill = [&](size_t k) {
    IdMap& map = slots_of(kIndexed[k]);
    size_t count = 0;
    for (const Scan& s : scans)
      count += s.ids[k].size();
    map.clear();
    map.reserve(count);
    for (size_t c = 0; c < scans.size(); ++c)
      for (const Entry& e : scans[c].ids[k]) {
        auto [it, fresh] = map.try_emplace(e.id, e.slot);
        if (!fresh) {
          it->second = e.slot;
          repeats[k].push_back({first_seq[c] + e.seq, kIndexed[k], e.id, e.slot});
        }
      }
  };
  if (parallel)
    pool::for_each(repeats.size(), fill);
  else
    for (size_t k = 0; k < repeats.size(); ++k)
      fill(k);

  std::vector<Duplicate> duplicates;
  for (auto& r : repeats)
    duplicates.insert(duplicates.end(), r.begin(), r.end());
  std::sort(duplicates.begin(), duplicates.end(),
            [](const Duplicate& a, const Duplicate& b) { return a.seq < b.seq; });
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
