#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "core/context.hpp"
#include "core/model.hpp"
#include "core/refs.hpp"
#include "ops/extract.hpp"
#include "ops/mapping.hpp"
#include "ops/reading.hpp"

namespace quarvel::test {

constexpr IdKind kAllKinds[] = {IdKind::Cell,      IdKind::Surface,  IdKind::Material,
                                IdKind::Transform, IdKind::Universe, IdKind::Tally};

// The positive ids of `kind` the deck defines, ascending and without repeats: the ids a
// permutation of the deck's own may move. Universe 0 (no universe) never moves, and `M0` moves
// but no id may become 0.
inline std::vector<int64_t> defined_ids(const Model& m, IdKind kind) {
  std::vector<int64_t> out;
  if (kind == IdKind::Universe) {
    out = ops::universe_ids(m);
  } else if (kind == IdKind::Tally) {
    Context context = Context::build(m.cst);
    for (const Card& card : m.cst.cards())
      if (card.kind() == CardKind::Data)
        for (const Ref& ref : refs::card_refs(card, context).refs)
          if (ref.kind == IdKind::Tally && ref.role == Role::Definition)
            if (std::optional<int64_t> id = ops::ref_id(card, ref)) out.push_back(*id);
  } else {
    for (const auto& [id, slot] : m.slots_of(kind))
      out.push_back(id);
  }
  std::erase_if(out, [](int64_t id) { return id <= 0; });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A permutation of `ids` drawn with `rng`. Tallies keep their last digit, which is the tally's
// type.
template <class Rng>
ops::RenumberMap shuffled(const std::vector<int64_t>& ids, IdKind kind, Rng& rng) {
  std::map<int64_t, std::vector<int64_t>> groups;
  for (int64_t id : ids)
    groups[kind == IdKind::Tally ? id % 10 : 0].push_back(id);
  ops::RenumberMap out;
  for (auto& [type, group] : groups) {
    std::vector<int64_t> to = group;
    std::shuffle(to.begin(), to.end(), rng);
    for (size_t i = 0; i < group.size(); ++i)
      out.emplace(group[i], to[i]);
  }
  return out;
}

// The inverse of a permutation.
inline ops::RenumberMap inverse(const ops::RenumberMap& map) {
  ops::RenumberMap out;
  for (const auto& [from, to] : map)
    out.emplace(to, from);
  return out;
}

}  // namespace quarvel::test
