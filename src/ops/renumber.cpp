#include "ops/renumber.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/refs/context.hpp"
#include "core/refs/refs.hpp"
#include "core/text/scan.hpp"
#include "edit/line_end.hpp"
#include "ops/card_rules.hpp"
#include "ops/reading.hpp"
#include "ops/relay.hpp"
#include "syntax/pool.hpp"

namespace quarvel::ops {

std::string Unfollowed::text() const {
  return card + ": " + reason.text();
}

namespace {

Unfollowed unfollowed_of(const Card& card, uint32_t slot, const Unread& u) {
  Span span = token_span(card, u.start, u.end);
  return {std::string(refs::card_name(card)), u, span.start, span.end, slot};
}

template <class T>
void move_append(std::vector<T>& out, std::vector<T>& piece) {
  out.insert(out.end(), std::make_move_iterator(piece.begin()),
             std::make_move_iterator(piece.end()));
}

}  // namespace

namespace {

// The tallies the F, FMESH, FIC, FIP and FIR cards define, whatever their particles: one number
// names one tally among them.
IdSet defined_tallies(const Model& model) {
  IdSet out;
  model.cst().each_data_card(0, [&](uint32_t, const Card& card) {
    if (std::optional<DataHead> head = data::head(card); head && head->number)
      if (const Rule* rule = refs::rule(head->name);
          rule && rule->own_kind == IdKind::Tally && rule->own_role == Role::Definition)
        out.insert(*head->number);
    return false;
  });
  return out;
}

// Sorts ids a byte at a time from the lowest, passing over each byte that every id shares
// (most of them, for ids of a few million): a few passes over the ids where a comparison sort
// of half a million cell ids took three times as long.
void sort_ids(std::vector<int64_t>& ids) {
  constexpr uint64_t kSign = uint64_t{1} << 63;  // negative ids first
  auto key = [](int64_t id) { return static_cast<uint64_t>(id) ^ kSign; };
  std::array<std::array<size_t, 256>, 8> counts{};
  for (int64_t id : ids)
    for (size_t b = 0; b < 8; ++b)
      ++counts[b][(key(id) >> (8 * b)) & 0xff];
  std::vector<int64_t> scratch(ids.size());
  for (size_t b = 0; b < 8; ++b) {
    std::array<size_t, 256>& count = counts[b];
    if (std::ranges::find(count, ids.size()) != count.end()) continue;
    for (size_t d = 0, sum = 0; d < 256; ++d)
      sum += std::exchange(count[d], sum);
    for (int64_t id : ids)
      scratch[count[(key(id) >> (8 * b)) & 0xff]++] = id;
    ids.swap(scratch);
  }
}

}  // namespace

std::vector<int64_t> doubled_ids(const Model& model, IdKind kind, const IdMapping& mapping) {
  if (!mapping.is_table() || kind == IdKind::Universe) return {};
  // The new id of every id cards hold, sorted: an id two cards now hold stands twice in a row.
  // Reading the index in its own order and sorting costs a fraction of counting into a map.
  std::vector<int64_t> ids;
  if (kind == IdKind::Tally) {
    for (int64_t id : defined_tallies(model))
      ids.push_back(mapping(id));
  } else {
    const IdMap& index = model.index(kind);
    ids.reserve(index.size());
    for (const auto& [id, slot] : index)
      ids.push_back(mapping(id));
  }
  sort_ids(ids);
  std::vector<int64_t> out;
  for (size_t i = 1; i < ids.size(); ++i)
    if (ids[i] == ids[i - 1] && (out.empty() || out.back() != ids[i])) out.push_back(ids[i]);
  return out;
}

// Reading every data card's references costs a quarter of a renumbering pass: on the pool.
std::vector<Unfollowed> unfollowed(const Model& model, IdKind kind) {
  Context context = Context::build(model.cst());
  const Cst& cst = model.cst();
  return gather<Unfollowed>(cst, [&](size_t begin, size_t end, std::vector<Unfollowed>& out) {
    for (auto [slot, card_kind] : cst.entries(begin, end)) {
      const Card* card = card_kind == CardKind::Data ? cst.get(slot) : nullptr;
      if (!card) continue;
      for (const Unread& u : refs::card_refs(*card, context).unread)
        if (u.kind == kind) out.push_back(unfollowed_of(*card, slot, u));
    }
  });
}

namespace {

// Sorts the edits of one card by token. The rules mostly give them in order already. Two rules
// never reach the same token of a card; should they, the first edit stands, since a rewrite
// takes each token once.
void sort_edits(std::vector<TokenEdit>& edits) {
  auto by_token = [](const TokenEdit& a, const TokenEdit& b) { return a.token < b.token; };
  if (!std::is_sorted(edits.begin(), edits.end(), by_token))
    std::stable_sort(edits.begin(), edits.end(), by_token);
  auto same = [](const TokenEdit& a, const TokenEdit& b) { return a.token == b.token; };
  edits.erase(std::unique(edits.begin(), edits.end(), same), edits.end());
}

struct Piece {
  Rewrites list;
  std::vector<Unfollowed> unfollowed;
  std::optional<Refusal> refusal;
};

}  // namespace

// Each piece of the document order gathers its cards' edits into one list of its own, handed
// on as it is: the lists are never joined, and one scratch list serves every card of a piece.
std::expected<RenumberEdits, Refusal> renumber_pass(const Model& model, IdKind kind,
                                                    const IdMapping& mapping) {
  Context context = Context::build(model.cst());
  const Cst& cst = model.cst();
  std::string_view eol = edit::line_end(cst);
  std::vector<Piece> pieces(pool::pieces(cst.size()));
  pool::for_each_range(cst.size(), [&](size_t p, size_t begin, size_t end) {
    Piece& piece = pieces[p];
    std::vector<TokenEdit> edits;
    std::vector<Unread> unread;
    // The kinds in document order pass over the cards that cannot hold the ids without reading
    // them: the surfaces, for a cell renumbering, are half a deck.
    for (auto [slot, card_kind] : cst.entries(begin, end)) {
      if (piece.refusal) break;
      const Card* card = may_hold(card_kind, kind) ? cst.get(slot) : nullptr;
      if (!card) continue;
      CardMapping card_mapping(mapping, kind);
      card_edits(*card, kind, context, card_mapping, edits, unread);
      piece.refusal = card_mapping.refusal();
      for (const Unread& u : unread)
        piece.unfollowed.push_back(unfollowed_of(*card, slot, u));
      unread.clear();
      if (edits.empty()) continue;
      sort_edits(edits);
      // A vertical-format row cannot be continued, and is never written out.
      std::optional<std::string> laid;
      if (context.vertical.empty() || !context.vertical.contains(slot))
        laid = relaid(*card, edits, eol);
      if (laid)
        piece.list.add_text(*card, *laid);
      else
        piece.list.add(*card, edits);
      edits.clear();
    }
  });
  RenumberEdits out;
  for (Piece& piece : pieces) {
    if (piece.refusal) return std::unexpected(*piece.refusal);
    out.lists.push_back(std::move(piece.list));
    move_append(out.unfollowed, piece.unfollowed);
  }
  return out;
}

std::expected<std::vector<Unfollowed>, Refusal> renumber_listing(Model& model, IdKind kind,
                                                                 const IdMapping& mapping) {
  std::expected<RenumberEdits, Refusal> found = renumber_pass(model, kind, mapping);
  if (!found) return std::unexpected(found.error());
  model.rewrite_many(found->lists, kind);
  return std::move(found->unfollowed);
}

std::expected<void, Refusal> renumber(Model& model, IdKind kind, const IdMapping& mapping) {
  std::expected<std::vector<Unfollowed>, Refusal> done = renumber_listing(model, kind, mapping);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, Refusal> renumber_cells(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Cell, mapping);
}
std::expected<void, Refusal> renumber_surfaces(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Surface, mapping);
}
std::expected<void, Refusal> renumber_materials(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Material, mapping);
}
std::expected<void, Refusal> renumber_transforms(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Transform, mapping);
}
std::expected<void, Refusal> renumber_universes(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Universe, mapping);
}
std::expected<void, Refusal> renumber_tallies(Model& model, const IdMapping& mapping) {
  return renumber(model, IdKind::Tally, mapping);
}

}  // namespace quarvel::ops
