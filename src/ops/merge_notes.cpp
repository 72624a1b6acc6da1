#include "ops/merge_notes.hpp"

#include <cstdint>
#include <variant>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "core/readers/data.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "edit/vectors.hpp"

namespace quarvel::ops {

namespace {

// `imp:n` of `*IMP:N`: cards of one name give the same thing, whatever their case and star.
std::string folded_name(const Card& card) {
  std::string name = vectors::written_name(card);
  for (char& c : name)
    c = ascii::lower(c);
  return name;
}

// What a card gives in the merged deck: `tally 4` for F4:N, F4:P and FMESH4 alike, since one
// number names one tally whatever the card and its particles, else its folded name.
std::string given_name(const Card& card) {
  if (std::optional<DataHead> head = data::head(card); head && head->number)
    if (const Rule* rule = refs::rule(head->name);
        rule && rule->own_kind == IdKind::Tally && rule->own_role == Role::Definition)
      return "tally " + std::to_string(*head->number);
  return folded_name(card);
}

}  // namespace

MergeNotes merge_notes(std::span<const Model* const> models) {
  MergeNotes notes;
  // Each name a model gave, and whether it is noted as repeated yet.
  boost::unordered_flat_map<std::string, bool> given;
  uint64_t cells = 0;
  for (const Model* model : models) {
    cells += model->cst().count(CardKind::Cell);
    boost::unordered_flat_set<std::string> own;
    model->cst().each_data_card(0, [&](uint32_t, const Card& card) {
      std::string name = given_name(card);
      if (name.empty() || !own.insert(name).second) return false;
      auto [at, first] = given.try_emplace(std::move(name), false);
      if (!first && !at->second) {
        at->second = true;
        notes.repeated.push_back(at->first);
      }
      return false;
    });
  }
  boost::unordered_flat_set<std::string> short_named;
  for (const Model* model : models) {
    uint64_t own = model->cst().count(CardKind::Cell);
    if (own == cells) continue;
    for (const vectors::Target& target : edit::vector_cards(*model, 0)) {
      const auto* card = std::get_if<vectors::Target::Horizontal>(&target.form);
      if (!card) continue;
      const Card& data = *model->cst().get(card->slot);
      if (vectors::entry_count(data, card->first_value) == own &&
          short_named.insert(folded_name(data)).second)
        notes.short_of_cells.push_back(vectors::written_name(data));
    }
  }
  return notes;
}

}  // namespace quarvel::ops
