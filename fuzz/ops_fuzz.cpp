// A deck and a run of operations on it: card edits, the edit handles' setters, renumbering,
// offsets, merging, extraction, clearing and validation. After every step the text parses
// back to itself, every index entry names a live card of its kind with that id, a refused
// operation has left the text and the indices as they were, and copies taken before an edit and
// models merged in hold what they held.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../tests/deck_ids.hpp"
#include "check.hpp"
#include "core/model/model.hpp"
#include "edit/cards.hpp"
#include "edit/cell_mut.hpp"
#include "edit/data_card_mut.hpp"
#include "edit/material_mut.hpp"
#include "edit/params.hpp"
#include "edit/surface_mut.hpp"
#include "edit/title.hpp"
#include "edit/transform_mut.hpp"
#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"
#include "ops/validate.hpp"

namespace quarvel::fuzz {
namespace {

constexpr IdKind kIndexed[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

// Pieces of card text that make the edits reach past their first checks.
constexpr std::string_view kWords[] = {
    "1",   "0",     "-1",  "5",      "007",     "3i",   "2r",    "1j",     "u=",    "fill=",
    "1:2", "(",     ")",   "#",      ":",       "*",    "lat=1", "imp:n=", "trcl=", "like",
    "but", "m1",    "tr1", "1001",   "0.5",     "px",   "so",    "f4:n",   "sd4",   "&\n",
    "\n",  "\n   ", " ",   "$ note", "\nc c\n", "nlib", "=",     "1e9",    "-0.0",  "read",
};
constexpr std::string_view kParams[] = {"u", "fill", "trcl", "lat", "imp:n", "imp:p", "vol", "tmp"};
constexpr std::string_view kMaterialKeys[] = {"nlib", "gas", "plib", "estep"};
constexpr double kValues[] = {0.0,
                              1.0,
                              -1.0,
                              0.5,
                              1e300,
                              -0.0,
                              1e-300,
                              12345.678,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};

// The operations, read from bytes; past the end every read gives zero.
struct Bytes {
  std::string_view in;

  uint8_t byte() {
    if (in.empty()) return 0;
    auto b = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
  }
  uint64_t u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v = v << 8 | byte();
    return v;
  }
  size_t below(size_t n) { return n == 0 ? 0 : byte() % n; }
  template <class T, size_t N>
  const T& pick(const T (&table)[N]) {
    return table[below(N)];
  }
  // Raw bytes, or a few words of card text.
  std::string text() {
    uint8_t head = byte();
    std::string out;
    if (head & 1) {
      size_t n = std::min<size_t>(head >> 3, in.size());
      out = in.substr(0, n);
      in.remove_prefix(n);
    } else {
      for (size_t n = 1 + (head >> 1) % 6; n > 0; --n)
        (out += pick(kWords)) += ' ';
    }
    return out;
  }
  double value() { return pick(kValues); }
};

struct Snapshot {
  std::string text;
  std::array<IdMap, 4> indices;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const Model& m) {
  return {m.cst().to_source(),
          {m.index(IdKind::Cell), m.index(IdKind::Surface), m.index(IdKind::Material),
           m.index(IdKind::Transform)}};
}

// Each card's place in the document order, by slot.
std::vector<size_t> positions(const Model& m) {
  std::vector<size_t> out(m.cst().slot_count(), std::numeric_limits<size_t>::max());
  size_t i = 0;
  for (Order::Entry e : m.cst().entries())
    out[e.slot] = i++;
  return out;
}

// The live model reads each card as a fresh parse of its text does: the same kind, text and
// tokens, so every reader of the card gives the same answer, down to its problems. An id that
// one card of the fresh parse has is found at the same place; one that several have is found
// on one of them.
void check_reads_as_reparse(const Model& m, const Model& again) {
  check(m.cst().size() == again.cst().size(), "the text parses back to as many cards");
  for (size_t i = 0; i < m.cst().size(); ++i) {
    const Card& a = *m.cst().get(m.cst().slot_at(i));
    const Card& b = *again.cst().get(again.cst().slot_at(i));
    check(a.kind() == b.kind() && a.text() == b.text(), "a card parses back as itself");
    check(std::ranges::equal(a.tokens(), b.tokens()) && a.has_unknown() == b.has_unknown(),
          "a card's tokens are those a fresh lex gives");
    check(model::card_diagnostics(a, 0) == model::card_diagnostics(b, 0),
          "a card has the problems a fresh parse finds");
  }
  std::vector<size_t> at = positions(m), fresh_at = positions(again);
  for (IdKind kind : kIndexed) {
    const IdMap& index = m.index(kind);
    std::unordered_map<int64_t, size_t> holders;
    for (Order::Entry e : again.cst().entries())
      if (auto rec = model::index_record(*again.cst().get(e.slot)); rec && rec->kind == kind)
        ++holders[rec->id];
    for (const auto& [id, slot] : again.index(kind)) {
      auto found = index.find(id);
      check(found != index.end(), "an id of the deck is found");
      check(holders[id] > 1 || at[found->second] == fresh_at[slot],
            "an id that one card has is found on that card");
    }
    for (const auto& [id, slot] : index)
      check(again.index(kind).contains(id), "an id found is an id of the deck");
  }
}

void check_model(const Model& m) {
  std::string text = m.cst().to_source();
  Model again = Model::parse(text);
  check(again.cst().to_source() == text, "the text parses back to itself");
  check_reads_as_reparse(m, again);
  for (IdKind kind : kIndexed)
    for (const auto& [id, slot] : m.index(kind)) {
      const Card* card = m.cst().get(slot);
      check(card != nullptr, "an index entry names a live card");
      std::optional<model::IdRecord> rec = model::index_record(*card);
      check(rec && rec->kind == kind && rec->id == id,
            "an index entry names a card of its kind with its id");
    }
}

// The ids an operation is given: mostly the deck's own, some anything at all.
int64_t an_id(Bytes& b, const Model& m) {
  IdKind kind = b.pick(test::kAllKinds);
  std::vector<int64_t> ids = test::defined_ids(m, kind);
  if (!ids.empty() && b.byte() % 4 != 0) return ids[b.below(ids.size())];
  uint8_t how = b.byte();
  return how % 3 == 0 ? static_cast<int64_t>(b.u64()) : static_cast<int64_t>(how) - 16;
}

// A live slot mostly, else one that held a card once or never did.
uint32_t a_slot(Bytes& b, const Model& m) {
  size_t n = m.cst().size();
  size_t k = b.below(n + 2);
  if (k < n) return m.cst().slot_at(k);
  return k == n ? static_cast<uint32_t>(b.byte()) : static_cast<uint32_t>(b.u64());
}

CardKind a_kind(Bytes& b) {
  constexpr CardKind kKinds[] = {CardKind::Cell, CardKind::Surface, CardKind::Data};
  return b.pick(kKinds);
}

ops::IdMapping a_mapping(Bytes& b, const Model& m, IdKind kind) {
  std::vector<int64_t> ids = test::defined_ids(m, kind);
  switch (b.byte() % 3) {
    case 0: {
      std::mt19937_64 rng(b.byte());
      return ops::renumber_mapping(test::shuffled(ids, kind, rng));
    }
    case 1: {
      ops::RenumberMap map;
      for (size_t n = b.below(4); n > 0; --n)
        map.emplace(ids.empty() ? an_id(b, m) : ids[b.below(ids.size())], an_id(b, m));
      return ops::renumber_mapping(std::move(map));
    }
    default: {
      uint8_t how = b.byte();
      return ops::offset_mapping(how % 2 ? static_cast<int64_t>(b.u64())
                                         : static_cast<int64_t>(how) - 100);
    }
  }
}

// A model that may share bytes with the fuzzed one (a copy taken before an edit, a model merged
// into it) and what it held then: no later edit of the fuzzed model may show in it.
struct Kept {
  Model model;
  Snapshot was;
};

// How many such models are watched at once; the oldest go first.
constexpr size_t kKept = 6;

void keep(std::vector<Kept>& kept, Model model) {
  if (kept.size() == kKept) kept.erase(kept.begin());
  Snapshot was = snapshot(model);
  kept.push_back({std::move(model), std::move(was)});
}

// The copy of `m` whose indexed ids all lie past those of `m`; none when there is no room.
std::optional<Model> moved_past(const Model& m) {
  Model copy = m;
  for (IdKind kind : kIndexed) {
    std::vector<int64_t> ids = test::defined_ids(m, kind);
    int64_t past = 1;
    if (!ids.empty() && __builtin_add_overflow(ids.back(), 1, &past)) return std::nullopt;
    if (!ops::renumber(copy, kind, ops::offset_mapping(past))) return std::nullopt;
  }
  return copy;
}

// Merges one to three copies of the deck, each with its indexed ids moved past those of the one
// before it; the copies are kept to be watched.
bool merge_moved_copies(Bytes& b, Model& m, std::vector<Kept>& kept) {
  std::vector<Model> others;
  for (size_t n = 1 + b.below(3); n > 0; --n) {
    std::optional<Model> copy = moved_past(others.empty() ? m : others.back());
    // Past the largest id there may be no room left: nothing to merge then.
    if (!copy) return false;
    others.push_back(*std::move(copy));
  }
  bool merged = ops::merge(m, others).has_value();
  for (Model& other : others)
    keep(kept, std::move(other));
  return merged;
}

// An operation the model must come out of unchanged: it reads, or it builds a new model.
void check_reading(Bytes& b, const Model& m) {
  switch (b.byte() % 4) {
    case 0:
      ops::validate(m);
      break;
    case 1: {
      std::vector<int64_t> ids;
      for (size_t n = b.below(4); n > 0; --n)
        ids.push_back(an_id(b, m));
      check_model(ops::extract_cells(m, ids));
      break;
    }
    case 2: {
      std::vector<int64_t> us = ops::universe_ids(m);
      int64_t u = us.empty() || b.byte() % 4 == 0 ? an_id(b, m) : us[b.below(us.size())];
      check_model(ops::extract_universe(m, u));
      break;
    }
    default:
      for (IdKind kind : test::kAllKinds)
        ops::unfollowed(m, kind);
  }
}

// One change to the model; false when the operation refused it.
bool change(Bytes& b, Model& m, edit::EditCache& cache, std::vector<Kept>& kept) {
  auto ok = [](const auto& result) { return result.has_value(); };
  switch (b.byte() % 12) {
    case 0:
      return ok(edit::add_card(m, a_kind(b), b.text()));
    case 1: {
      uint32_t after = a_slot(b, m);
      return ok(edit::insert_card_after(m, after, a_kind(b), b.text()));
    }
    case 2: {
      uint32_t slot = a_slot(b, m);
      return ok(edit::replace_card_text(m, slot, b.text()));
    }
    case 3:
      return edit::remove_card(m, a_slot(b, m), &cache) == true;
    case 4: {
      uint32_t slot = a_slot(b, m);
      switch (b.byte() % 6) {
        case 0:
          return ok(edit::set_cell_param(m, slot, b.pick(kParams), b.text()));
        case 1:
          return ok(edit::add_cell_param(m, slot, b.text()));
        case 2: {
          auto removed = edit::remove_cell_param(m, slot, b.pick(kParams));
          return removed && *removed;
        }
        case 3:
          return ok(edit::set_cell_keyword(m, slot, b.byte() % 2 ? "fill" : "trcl", b.text()));
        case 4: {
          std::vector<double> values(b.below(5));
          for (double& v : values)
            v = b.value();
          return ok(edit::set_surface_coeffs(m, slot, values));
        }
        default:
          return ok(edit::append_inline_comment(m, slot, b.text()));
      }
    }
    case 5: {
      edit::CellMut c{&m, a_slot(b, m)};
      switch (b.byte() % 9) {
        case 0:
          return ok(c.set_density(b.value()));
        case 1:
          return ok(c.set_material(an_id(b, m)));
        case 2:
          return ok(c.set_lattice(b.byte() % 4 == 3 ? std::nullopt
                                                    : std::optional<uint8_t>(b.byte() % 4)));
        case 3:
          return ok(c.set_universe(b.byte() % 3 ? std::optional(an_id(b, m)) : std::nullopt));
        case 4:
          return ok(c.set_importance(b.byte() % 2 ? "n" : "p",
                                     b.byte() % 3 ? std::optional(b.value()) : std::nullopt));
        case 5:
          return ok(c.set_geometry(b.text()));
        case 6: {
          size_t at = b.below(6);
          return ok(c.set_geometry_term(at, b.text()));
        }
        case 7: {
          size_t at = b.below(6);
          return ok(c.insert_geometry_term(at, b.text()));
        }
        default:
          return ok(c.set_id(an_id(b, m)));
      }
    }
    case 6: {
      edit::SurfaceMut s{&m, a_slot(b, m)};
      switch (b.byte() % 5) {
        case 0:
          return ok(s.set_transform(b.byte() % 3 ? std::optional(an_id(b, m)) : std::nullopt));
        case 1:
          return ok(s.set_reflective(b.byte() % 2));
        case 2:
          return ok(s.set_white(b.byte() % 2));
        case 3:
          return ok(s.set_id(an_id(b, m)));
        default: {
          size_t at = b.below(6);
          return ok(s.set_coeff(at, b.value()));
        }
      }
    }
    case 7: {
      edit::MaterialMut mm{&m, a_slot(b, m), &cache};
      switch (b.byte() % 8) {
        case 0:
          return ok(mm.set_keyword(b.pick(kMaterialKeys), b.text()));
        case 1: {
          auto removed = mm.remove_keyword(b.pick(kMaterialKeys));
          return removed && *removed;
        }
        case 2: {
          size_t at = b.below(4);
          return ok(mm.set_fraction(at, b.value()));
        }
        case 3: {
          size_t at = b.below(4);
          return ok(mm.set_zaid(at, b.text()));
        }
        case 4: {
          std::string zaid = b.text();
          return ok(mm.add_entry(zaid, b.value()));
        }
        case 5:
          return ok(mm.remove_entry(b.below(4)));
        case 6:
          return ok(mm.set_id(an_id(b, m)));
        default:
          return ok(edit::add_material(m, b.text()));
      }
    }
    case 8: {
      edit::TransformMut t{&m, a_slot(b, m)};
      switch (b.byte() % 3) {
        case 0: {
          std::vector<double> values(b.below(14));
          for (double& v : values)
            v = b.value();
          return ok(t.set_values(values));
        }
        case 1:
          return ok(t.set_id(an_id(b, m)));
        default:
          return ok(edit::add_transform(m, b.text()));
      }
    }
    case 9: {
      edit::DataCardMut d{&m, a_slot(b, m)};
      switch (b.byte() % 3) {
        case 0: {
          std::string name(b.pick(kMaterialKeys));
          return ok(d.set_keyword(name, b.text(), kMaterialKeys));
        }
        case 1: {
          auto removed = d.remove_keyword(b.pick(kMaterialKeys), kMaterialKeys);
          return removed && *removed;
        }
        default: {
          std::vector<std::string> owned(b.below(4));
          for (std::string& w : owned)
            w = b.text();
          std::vector<std::string_view> words(owned.begin(), owned.end());
          return ok(d.set_words(words));
        }
      }
    }
    case 10: {
      IdKind kind = b.pick(test::kAllKinds);
      return ok(ops::renumber(m, kind, a_mapping(b, m, kind)));
    }
    default:
      switch (b.byte() % 3) {
        case 0:
          return merge_moved_copies(b, m, kept);
        case 1:
          ops::clear_data_cards(m);
          return true;
        default:
          return ok(edit::set_title(m, b.text()));
      }
  }
}

void run(std::string_view deck, Bytes ops) {
  Model m = Model::parse(deck);
  check_model(m);
  // Kept across the run, as the Python layer keeps it, while other operations change the model.
  edit::EditCache cache;
  std::vector<Kept> kept;
  for (size_t step = 0; step < 24 && !ops.in.empty(); ++step) {
    Snapshot before = snapshot(m);
    uint8_t how = ops.byte();
    if (how % 4 == 0) {
      check_reading(ops, m);
      check(snapshot(m) == before, "a reading operation leaves the model as it was");
    } else {
      if (how % 8 == 1) keep(kept, m);
      if (!change(ops, m, cache, kept))
        check(snapshot(m) == before, "a refused operation leaves the model as it was");
    }
    check_model(m);
    for (const Kept& k : kept)
      check(snapshot(k.model) == k.was, "copies and merged models stay as they were");
  }
}

}  // namespace
}  // namespace quarvel::fuzz

// The deck runs to the last NUL byte and the operations follow it; an input without one (a
// deck of the corpus) is read as operations too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.rfind('\0');
  std::string_view deck = cut == std::string_view::npos ? input : input.substr(0, cut);
  std::string_view ops = cut == std::string_view::npos ? input : input.substr(cut + 1);
  quarvel::fuzz::run(deck, quarvel::fuzz::Bytes{ops});
  return 0;
}
