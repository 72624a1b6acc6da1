#include "ops/merge.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/model/change.hpp"
#include "core/text/ascii.hpp"
#include "edit/cards.hpp"
#include "edit/join.hpp"
#include "edit/line_end.hpp"
#include "edit/title.hpp"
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

std::string MergeError::text() const {
  std::string out;
  for (const Collision& c : collisions)
    out += (out.empty() ? "" : "; ") + c.text();
  return collisions.empty() && joined ? joined->text() : out;
}

}  // namespace quarvel

namespace quarvel::ops {

namespace {

// `text` with every line ending in CR LF when `crlf` is set, else in LF.
std::string with_line_ends(std::string_view text, bool crlf) {
  std::string out;
  out.reserve(text.size());
  for (size_t from = 0; from < text.size();) {
    size_t end = std::min(text.find('\n', from), text.size());
    std::string_view line = text.substr(from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out += line;
    if (end < text.size()) out += crlf ? "\r\n" : "\n";
    from = end + 1;
  }
  return out;
}

// From this many other models on, they are sorted on the pool.
constexpr size_t kParallelModels = 8;

constexpr CardKind kMerged[] = {CardKind::Cell, CardKind::Surface, CardKind::Data};
constexpr IdKind kChecked[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

std::optional<size_t> merged_group(CardKind kind) {
  for (size_t k = 0; k < std::size(kMerged); ++k)
    if (kMerged[k] == kind) return k;
  return std::nullopt;
}

// The slots of the cards of one kind in document order, the comment cards that follow them
// among them, with the index entry each makes. The entries are read on the pool before any card
// is copied, so that the ids can enter the receiving indices first.
struct Group {
  std::vector<uint32_t> slots;
  std::vector<std::optional<model::IdRecord>> ids;
  // The places of the cards without a line break: only the last card of a deck can lack one,
  // and here it would run into the card after it.
  std::vector<size_t> unbroken;
  // Comment lines that go before the first card once it is placed (see carry_comments).
  std::string leading;
};

// One other model's groups and the tree they were sorted from, whose cards are copied
// straight into the receiving model.
struct Groups {
  std::array<Group, std::size(kMerged)> kinds;
  const Cst* sorted = nullptr;

  // Card i of group k.
  const Card& card(size_t k, size_t i) const { return *sorted->get(kinds[k].slots[i]); }
};

// A comment card joins the group of the last cell, surface or data card before it; one before
// all of them, titles, blanks, message blocks and trailing cards are dropped.
Groups sort_groups(const Model& other) {
  const Cst& cst = other.cst();
  Groups out;
  out.sorted = &cst;
  std::optional<size_t> last;
  for (auto [slot, kind] : cst.entries()) {
    if (!cst.get(slot)) continue;
    std::optional<size_t> group = merged_group(kind);
    if (group)
      last = group;
    else if (kind == CardKind::Comment)
      group = last;
    if (group) out.kinds[*group].slots.push_back(slot);
  }
  return out;
}

// The comment cards that end a model's group stand right before the next model's first card
// of the kind in the joined text, where a parse reads them as that card's leading comment: they
// leave their group, and their lines go to the front of that card once it is placed.
void carry_comments(std::vector<Groups>& groups, std::string_view line_end) {
  for (size_t k = 0; k < std::size(kMerged); ++k) {
    Group* taker = nullptr;
    for (size_t i = groups.size(); i-- > 0;) {
      Group& group = groups[i].kinds[k];
      size_t end = group.slots.size();
      while (end > 0 && groups[i].card(k, end - 1).kind() == CardKind::Comment)
        --end;
      if (end == 0) continue;
      if (taker) {
        std::string lines;
        for (size_t c = end; c < group.slots.size(); ++c) {
          lines += groups[i].card(k, c).text();
          if (!lines.ends_with('\n')) lines += line_end;
        }
        taker->leading.insert(0, lines);
        group.slots.resize(end);
      }
      taker = &group;
    }
  }
}

// Merged cards read by one task of the pool: a run of one group.
constexpr size_t kRun = 4096;

// The last card of group `k` of `g` before `end` that is not a comment card.
std::optional<std::string_view> last_non_comment(const Groups& g, size_t k, size_t end) {
  for (size_t i = end; i-- > 0;)
    if (g.card(k, i).kind() != CardKind::Comment) return g.card(k, i).text();
  return std::nullopt;
}

// A run of merged cards of one group, and the card before its first: the receiving model's last
// card of its kind, or the merged card before it that is no comment card.
struct Run {
  Groups* g;
  size_t k, begin, end;
  std::optional<std::string_view> before;
};

// The runs of every group, in document order after the merge; read on the calling thread.
std::vector<Run> merged_runs(const Cst& cst, std::vector<Groups>& groups) {
  std::vector<Run> runs;
  for (size_t k = 0; k < std::size(kMerged); ++k) {
    std::optional<std::string_view> before;
    if (std::optional<size_t> last = cst.last_of(kMerged[k]))
      before = cst.get(cst.slot_at(*last))->text();
    for (Groups& g : groups) {
      size_t n = g.kinds[k].slots.size();
      for (size_t a = 0; a < n; a += kRun) {
        std::optional<std::string_view> inside = last_non_comment(g, k, a);
        runs.push_back({&g, k, a, std::min(n, a + kRun), inside ? inside : before});
      }
      if (std::optional<std::string_view> inside = last_non_comment(g, k, n)) before = inside;
    }
  }
  return runs;
}

// The index entries and the cards without a line break of every group, read on the pool, so
// that no model's walk waits for another's.
void read_groups(std::vector<Groups>& groups, std::span<const Run> runs) {
  // Fresh pages of the entries are first touched on the pool too.
  pool::for_each(groups.size() * std::size(kMerged), [&](size_t i) {
    Group& group = groups[i / std::size(kMerged)].kinds[i % std::size(kMerged)];
    group.ids.resize(group.slots.size());
  });
  std::vector<std::vector<size_t>> unbroken(runs.size());
  pool::for_each(runs.size(), [&](size_t r) {
    const Run& run = runs[r];
    for (size_t i = run.begin; i < run.end; ++i) {
      const Card& card = run.g->card(run.k, i);
      if (!card.text().ends_with('\n')) unbroken[r].push_back(i);
      run.g->kinds[run.k].ids[i] = model::index_record(card);
    }
  });
  for (size_t r = 0; r < runs.size(); ++r) {
    std::vector<size_t>& to = runs[r].g->kinds[runs[r].k].unbroken;
    to.insert(to.end(), unbroken[r].begin(), unbroken[r].end());
  }
}

// Where the cards of `kind` go: after the last card of that kind, else where `add_card` puts
// the first one. Blank lines that the block needs before it are added at the end of the deck:
// placed anywhere else, the cards would read back as another kind.
size_t position_for(Model& model, CardKind kind) {
  const Cst& cst = model.cst();
  if (std::optional<size_t> last = cst.last_of(kind)) return *last + 1;
  std::expected<size_t, EditError> position = edit::placement(cst, kind);
  while (!position) {
    if (cst.size() > 0) edit::end_with_break(model, cst.slot_at(cst.size() - 1));
    model.insert(cst.size(), Card(edit::line_end(cst), CardKind::Blank));
    position = edit::placement(cst, kind);
  }
  return *position;
}

// The first merged card that would read back as part of the card before it; comment cards
// between them change nothing. The runs are checked on the pool; the first refusal in document
// order is the one told.
std::optional<Fault> joined_card(std::span<const Run> runs) {
  std::vector<std::optional<Fault>> refused(runs.size());
  pool::for_each(runs.size(), [&](size_t r) {
    std::optional<std::string_view> before = runs[r].before;
    for (size_t i = runs[r].begin; i < runs[r].end; ++i) {
      const Card& card = runs[r].g->card(runs[r].k, i);
      if (card.kind() == CardKind::Comment) continue;
      if (before)
        if (std::optional<ErrorCode> reason = edit::joins_before(*before, card.text())) {
          refused[r] = Fault{ErrorCode::MergeJoins,
                             {std::string(ascii::trim(card.text())), error_text(*reason)},
                             *reason};
          return;
        }
      before = card.text();
    }
  });
  for (std::optional<Fault>& reason : refused)
    if (reason) return std::move(reason);
  return std::nullopt;
}

// Puts the groups of every kind of every other model in, each kind with one splice, in model
// order, their ids entered ahead as the put of the kind's number; all or nothing.
void put_groups(Model& model, std::vector<Groups>& groups, Model::Entering entering,
                std::vector<Storage> storages) {
  std::array<std::vector<Cst::Picked>, std::size(kMerged)> parts;
  std::array<std::vector<std::string>, std::size(kMerged)> leading;
  std::array<Model::Put, std::size(kMerged)> puts;
  for (size_t k = 0; k < std::size(kMerged); ++k) {
    for (Groups& g : groups) {
      parts[k].push_back({g.sorted->slots(), g.kinds[k].slots});
      leading[k].push_back(std::move(g.kinds[k].leading));
    }
    puts[k] = {parts[k], leading[k]};
  }
  const Cst& cst = model.cst();
  auto place = [&](size_t k) {
    // The first line of a deck, or the first after the blank line that ends its message
    // block, is its title: without one, the first merged card would read back as the title
    // or as part of the message.
    if (!edit::has_title(cst)) {
      Model::Change change(model);
      edit::add_title(change, edit::line_end(cst));
      change.commit();
    }
    size_t position = position_for(model, kMerged[k]);
    if (position > 0) edit::end_with_break(model, cst.slot_at(position - 1));
    return position;
  };
  auto placed = [&](std::span<const uint32_t> firsts) {
    for (size_t k = 0; k < std::size(kMerged); ++k) {
      uint32_t slot = firsts[k];
      for (size_t i = 0; i < groups.size(); ++i) {
        for (size_t at : groups[i].kinds[k].unbroken)
          edit::end_with_break(model, slot + static_cast<uint32_t>(at));
        slot += static_cast<uint32_t>(parts[k][i].picks.size());
      }
    }
  };
  model.put_all(std::move(entering), std::move(storages), puts, place, placed);
}

// The ids of every group, put after put, entered ahead of the cards.
Model::Entering enter_groups(const Model& model, const std::vector<Groups>& groups) {
  std::array<std::vector<std::span<const std::optional<model::IdRecord>>>, std::size(kMerged)> ids;
  std::array<Model::PutIds, std::size(kMerged)> puts;
  for (size_t k = 0; k < std::size(kMerged); ++k) {
    for (const Groups& g : groups)
      ids[k].emplace_back(g.kinds[k].ids);
    puts[k] = ids[k];
  }
  return Model::Entering(model, puts);
}

// The ids of every checked kind that more than one of `models` gives, by kind, then id.
std::vector<Collision> collisions(std::span<const Model* const> models) {
  std::array<std::vector<Collision>, std::size(kChecked)> found;
  pool::for_each(found.size(), [&](size_t k) { found[k] = shared_ids(models, kChecked[k]); });
  std::vector<Collision> out;
  for (std::vector<Collision>& f : found)
    out.insert(out.end(), std::make_move_iterator(f.begin()), std::make_move_iterator(f.end()));
  return out;
}

}  // namespace

std::vector<Collision> shared_ids(std::span<const Model* const> models, IdKind kind) {
  size_t total = 0;
  for (const Model* m : models)
    total += m->index(kind).size();
  IdSet seen;
  seen.reserve(total);
  std::vector<int64_t> shared;
  for (const Model* m : models)
    for (const auto& entry : m->index(kind))
      if (!seen.insert(entry.first).second) shared.push_back(entry.first);
  std::sort(shared.begin(), shared.end());
  shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
  std::vector<Collision> out;
  out.reserve(shared.size());
  for (int64_t id : shared) {
    Collision c{{}, id, kind};
    for (size_t i = 0; i < models.size(); ++i)
      if (models[i]->index(kind).contains(id)) c.models.push_back(i);
    out.push_back(std::move(c));
  }
  return out;
}

std::expected<void, MergeError> merge(Model& model, std::span<const Model* const> given) {
  // The receiving model among the others is read from a copy taken before anything changes.
  std::optional<Model> itself;
  std::vector<const Model*> others(given.begin(), given.end());
  for (const Model*& other : others)
    if (other == &model) other = &(itself ? *itself : itself.emplace(model));
  // A model whose lines end otherwise than the receiving deck's is read again with its lines
  // ending as the deck's do.
  std::vector<Model> ended;
  ended.reserve(others.size());
  for (const Model*& other : others)
    if (other->cst().crlf() != model.cst().crlf())
      other = &ended.emplace_back(
          Model::parse(with_line_ends(other->cst().to_source(), model.cst().crlf())));
  // Each model once, however often it is given.
  std::vector<const Model*> distinct = others;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  auto each_other = [&](auto&& f) {
    if (others.size() >= kParallelModels)
      pool::for_each(others.size(), f);
    else
      for (size_t i = 0; i < others.size(); ++i)
        f(i);
  };
  std::vector<Groups> groups(others.size());
  each_other([&](size_t i) { groups[i] = sort_groups(*others[i]); });
  carry_comments(groups, edit::line_end(model.cst()));
  std::vector<Run> runs = merged_runs(model.cst(), groups);
  read_groups(groups, runs);
  // The ids enter while the merged cards are checked against the cards before them: neither
  // changes anything, and a collision is told before a joined card.
  Model::Entering entering;
  std::optional<Fault> joined;
  pool::for_each(2, [&](size_t i) {
    if (i == 0)
      entering = enter_groups(model, groups);
    else
      joined = joined_card(runs);
  });
  std::vector<const Model*> all{&model};
  all.insert(all.end(), others.begin(), others.end());
  // No id is held by two models exactly when each index grows by the sizes of the others'.
  bool disjoint = std::all_of(std::begin(kChecked), std::end(kChecked), [&](IdKind kind) {
    size_t sum = 0;
    for (const Model* m : all)
      sum += m->index(kind).size();
    return entering.size(kind) == sum;
  });
  if (!disjoint)
    if (std::vector<Collision> found = collisions(all); !found.empty())
      return std::unexpected(MergeError{std::move(found), {}});
  if (joined) return std::unexpected(MergeError{{}, std::move(joined)});
  if (others.empty()) return {};
  std::vector<Storage> storages;
  for (const Model* other : distinct)
    storages.push_back(other->cst().storage());
  put_groups(model, groups, std::move(entering), std::move(storages));
  // The merge is done: should the pool fail to take the freeing, the groups free themselves.
  try {
    pool::for_each(groups.size(), [&](size_t i) { groups[i] = Groups(); });
  } catch (const std::bad_alloc&) {
  }
  return {};
}

std::expected<void, MergeError> merge(Model& model, const std::vector<Model>& others) {
  std::vector<const Model*> read;
  read.reserve(others.size());
  for (const Model& other : others)
    read.push_back(&other);
  return merge(model, read);
}

}  // namespace quarvel::ops
