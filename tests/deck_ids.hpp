#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "ops/extract.hpp"
#include "ops/mapping.hpp"
#include "ops/problem.hpp"
#include "ops/reading.hpp"

namespace quarvel::test {

constexpr IdKind kAllKinds[] = {IdKind::Cell,      IdKind::Surface,  IdKind::Material,
                                IdKind::Transform, IdKind::Universe, IdKind::Tally};

// The positive ids of `kind` the deck defines, ascending and without repeats: the ids a
// permutation of the deck's own may move. A 0 (no universe, `M0`, `E0`) never moves.
inline std::vector<int64_t> defined_ids(const Model& m, IdKind kind) {
  std::vector<int64_t> out;
  if (kind == IdKind::Universe) {
    out = ops::universe_ids(m);
  } else if (kind == IdKind::Tally) {
    Context context = Context::build(m.cst());
    for (const Card& card : m.cst().cards())
      if (card.kind() == CardKind::Data)
        for (const Ref& ref : refs::card_refs(card, context).refs)
          if (ref.kind == IdKind::Tally && ref.role == Role::Definition)
            if (std::optional<int64_t> id = ops::ref_id(card, ref)) out.push_back(*id);
  } else {
    for (const auto& [id, slot] : m.index(kind))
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

// A problem of validation as it reads once the ids of `kind` have moved through the mapping:
// its ids of the kind, and the number in the name of a data card whose own number is of the
// kind (`FM14` of a tally, `MT5` of a material). A 0 never moves.
inline Problem moved(Problem p, IdKind kind, const ops::IdMapping& f) {
  auto at = [&](IdKind k, int64_t& id) {
    if (k == kind && id != 0) id = f(id);
  };
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Problem::DataCard>) {
          at(v.kind, v.id);
          scan::SplitName name = scan::split_name(v.card);
          std::string lower(name.prefix);
          for (char& c : lower)
            c = ascii::lower(c);
          const Rule* rule = refs::rule(lower);
          if (name.number && rule && rule->own_role && rule->own_kind == kind && *name.number != 0)
            v.card = std::string(name.prefix) + std::to_string(f(*name.number));
        } else if constexpr (std::is_same_v<T, Problem::SurfaceTransform>) {
          at(IdKind::Surface, v.surface);
          at(IdKind::Transform, v.transform);
        } else if constexpr (std::is_same_v<T, Problem::SurfaceSurface>) {
          at(IdKind::Surface, v.surface);
          at(IdKind::Surface, v.referred);
        } else {
          at(IdKind::Cell, v.cell);
          if constexpr (std::is_same_v<T, Problem::CellSurface>) at(IdKind::Surface, v.surface);
          if constexpr (std::is_same_v<T, Problem::CellMaterial>) at(IdKind::Material, v.material);
          if constexpr (std::is_same_v<T, Problem::CellCell>) at(IdKind::Cell, v.referred);
          if constexpr (std::is_same_v<T, Problem::CellUniverse>) at(IdKind::Universe, v.universe);
          if constexpr (std::is_same_v<T, Problem::CellTransform>)
            at(IdKind::Transform, v.transform);
        }
      },
      p.form);
  return p;
}

// The problems of `before`, moved, sorted and without repeats: what validation gives once the
// ids have moved.
inline std::vector<Problem> moved(const std::vector<Problem>& before, IdKind kind,
                                  const ops::IdMapping& f) {
  std::vector<Problem> out;
  for (const Problem& p : before)
    out.push_back(moved(p, kind, f));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace quarvel::test
