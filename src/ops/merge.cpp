#include "ops/merge.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "edit/cards.hpp"
#include "edit/line_end.hpp"
#include "ops/reading.hpp"
#include "syntax/pool.hpp"

namespace quarvel {

std::string Collision::text() const {
  std::string out =
      "duplicate " + std::string(id_kind_word(kind)) + " id " + std::to_string(id) + " (models ";
  for (size_t i = 0; i < models.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(models[i]);
  }
  return out + ")";
}

}  // namespace quarvel

namespace quarvel::ops {

namespace {

// From this many other models on, they are taken apart on the pool.
constexpr size_t kParallelModels = 8;

constexpr CardKind kMerged[] = {CardKind::Cell, CardKind::Surface, CardKind::Data};
constexpr IdKind kChecked[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

std::optional<size_t> merged_group(CardKind kind) {
  for (size_t k = 0; k < std::size(kMerged); ++k)
    if (kMerged[k] == kind) return k;
  return std::nullopt;
}

// One other model's cell, surface and data cards, each in document order, with the comment
// cards that follow them; and what keeps their borrowed bytes alive.
struct Groups {
  std::array<std::vector<Card>, std::size(kMerged)> cards;
  Storage storage;
};

// A comment card joins the group of the last cell, surface or data card before it; one before
// all of them, titles, blanks, message blocks and trailing cards are dropped.
Groups take_groups(Model& other) {
  Cst::Taken taken = other.cst.take_all();
  other = Model();
  Groups out;
  out.storage = std::move(taken.storage);
  std::optional<size_t> last;
  for (Card& card : taken.cards) {
    if (std::optional<size_t> group = merged_group(card.kind())) {
      last = group;
      out.cards[*group].push_back(std::move(card));
    } else if (card.kind() == CardKind::Comment && last) {
      out.cards[*last].push_back(std::move(card));
    }
  }
  return out;
}

// Where the cards of `kind` go: after the last card of that kind, else where `add_card` puts
// the first one. Blank lines that the block needs before it are added at the end of the deck:
// placed anywhere else, the cards would read back as another kind.
size_t position_for(Cst& cst, CardKind kind) {
  std::expected<size_t, EditError> position = edit::placement(cst, kind);
  while (!position) {
    if (!cst.order().empty()) edit::end_with_break(cst, cst.order().back());
    cst.insert_at(cst.order().size(), Card(edit::line_end(cst), CardKind::Blank));
    position = edit::placement(cst, kind);
  }
  return *position;
}

void insert_group(Model& model, CardKind kind, std::vector<Card> cards) {
  Cst& cst = model.cst;
  size_t position = position_for(cst, kind);
  if (position > 0) edit::end_with_break(cst, cst.order()[position - 1]);
  size_t count = cards.size();
  uint32_t first = cst.insert_many(position, std::move(cards));
  for (uint32_t slot = first; slot < first + count; ++slot) {
    // Only the last card of a deck can lack its line break; here it would run into the next.
    if (!cst.get(slot)->text().ends_with('\n')) edit::end_with_break(cst, slot);
    edit::index_new_card(model, cst.get(slot)->kind(), slot);
  }
}

}  // namespace

std::vector<Collision> shared_ids(std::span<const Model* const> models, IdKind kind) {
  size_t total = 0;
  for (const Model* m : models)
    total += m->slots_of(kind).size();
  IdSet seen;
  seen.reserve(total);
  std::vector<int64_t> shared;
  for (const Model* m : models)
    for (const auto& entry : m->slots_of(kind))
      if (!seen.insert(entry.first).second) shared.push_back(entry.first);
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  std::vector<Collision> out;
  out.reserve(shared.size());
  for (int64_t id : shared) {
    Collision c{{}, id, kind};
    for (size_t i = 0; i < models.size(); ++i)
      if (models[i]->slots_of(kind).contains(id)) c.models.push_back(i);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Collision> merge(Model& model, std::vector<Model> others) {
  std::vector<const Model*> all{&model};
  for (const Model& other : others)
    all.push_back(&other);
  std::vector<Collision> collisions;
  for (IdKind kind : kChecked) {
    std::vector<Collision> found = shared_ids(all, kind);
    collisions.insert(collisions.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
  }
  if (!collisions.empty() || others.empty()) return collisions;

  std::vector<Groups> groups(others.size());
  auto take = [&](size_t i) { groups[i] = take_groups(others[i]); };
  if (others.size() >= kParallelModels)
    pool::for_each(others.size(), take);
  else
    for (size_t i = 0; i < others.size(); ++i)
      take(i);

  std::array<std::vector<Card>, std::size(kMerged)> joined;
  for (size_t k = 0; k < joined.size(); ++k) {
    size_t count = 0;
    for (const Groups& g : groups)
      count += g.cards[k].size();
    joined[k].reserve(count);
    for (Groups& g : groups)
      std::move(g.cards[k].begin(), g.cards[k].end(), std::back_inserter(joined[k]));
  }
  for (Groups& g : groups)
    model.cst.keep_alive(std::move(g.storage));
  // The first line of a deck is its title: an empty deck gets an empty one, or the first
  // merged card would read back as the title.
  if (model.cst.order().empty())
    model.cst.insert_at(0, Card(edit::line_end(model.cst), CardKind::Title));
  for (size_t k = 0; k < joined.size(); ++k)
    if (!joined[k].empty()) insert_group(model, kMerged[k], std::move(joined[k]));
  return {};
}

}  // namespace quarvel::ops
