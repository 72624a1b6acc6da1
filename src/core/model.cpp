#include "core/model.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// Decks below this many cards are checked on the calling thread, as one chunk.
constexpr size_t kParallelCards = 100000;

struct Pending {
  std::string message;
  size_t position;
  size_t start;
  size_t end;
  uint32_t slot;
  Severity severity;
};

struct Entry {
  IdKind kind;
  int64_t id;
  uint32_t slot;
};

// What one chunk of cards gives; chunks are checked apart and merged in document order.
struct alignas(64) Scan : model::Emitter {
  std::vector<Entry> ids;
  std::vector<Pending> pending;
  size_t position = 0;

  void emit(uint32_t slot, size_t start, size_t end, std::string message,
            Severity severity) override {
    pending.push_back({std::move(message), position, start, end, slot, severity});
  }
};

}  // namespace

Model Model::parse(std::string_view text) {
  Model m;
  m.cst = Cst::parse(text);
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
  size_t chunk = n < kParallelCards ? n : n / pool::pieces();
  chunk = std::max<size_t>(chunk, 1);
  std::vector<Scan> scans((n + chunk - 1) / chunk);
  auto check = [&](size_t k) {
    Scan& scan = scans[k];
    for (size_t pos = k * chunk; pos < std::min(n, (k + 1) * chunk); ++pos) {
      const Card* card = cst.get(order[pos]);
      if (!card) continue;
      scan.position = pos;
      if (auto rec = model::inspect(*card, order[pos], scan))
        scan.ids.push_back({rec->kind, rec->id, order[pos]});
    }
  };
  if (scans.size() > 1)
    pool::for_each(scans.size(), check);
  else if (!scans.empty())
    check(0);

  bool any_pending =
      std::any_of(scans.begin(), scans.end(), [](const Scan& s) { return !s.pending.empty(); });
  std::vector<size_t> offsets;
  if (any_pending) {
    offsets.resize(n + 1, 0);
    for (size_t pos = 0; pos < n; ++pos) {
      const Card* card = cst.get(order[pos]);
      offsets[pos + 1] = offsets[pos] + (card ? card->text().size() : 0);
    }
  }

  std::array<size_t, 4> counts{};
  for (const Scan& s : scans)
    for (const Entry& e : s.ids)
      ++counts[static_cast<size_t>(e.kind)];
  for (size_t k = 0; k < 4; ++k) {
    IdMap& map = slots_of(static_cast<IdKind>(k));
    map.clear();
    map.reserve(counts[k]);
  }

  diagnostics.clear();
  for (const Scan& s : scans)
    for (const Entry& e : s.ids) {
      auto [it, fresh] = slots_of(e.kind).try_emplace(e.id, e.slot);
      if (fresh) continue;
      it->second = e.slot;
      diagnostics.push_back(
          {"duplicate " + std::string(id_kind_word(e.kind)) + " id " + std::to_string(e.id), e.slot,
           0, 0, Severity::Error});
    }
  for (Scan& s : scans)
    for (Pending& p : s.pending)
      diagnostics.push_back({std::move(p.message), p.slot, p.start + offsets[p.position],
                             p.end + offsets[p.position], p.severity});
}

}  // namespace quarvel
