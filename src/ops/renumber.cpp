#include "ops/renumber.hpp"

#include <algorithm>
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
#include "edit/wrap.hpp"
#include "ops/card_rules.hpp"
#include "syntax/pool.hpp"
#include "syntax/storage.hpp"

namespace quarvel::ops {

std::string Unfollowed::text() const {
  return card + ": " + reason;
}

namespace {

Unfollowed unfollowed_of(const Card& card, uint32_t slot, const Unread& u) {
  Span span = token_span(card, u.start, u.end);
  return {std::string(refs::card_name(card)), u.reason, span.start, span.end, slot};
}

template <class T>
void move_append(std::vector<T>& out, std::vector<T>& piece) {
  out.insert(out.end(), std::make_move_iterator(piece.begin()),
             std::make_move_iterator(piece.end()));
}

}  // namespace

// Reading every data card's references costs a quarter of a renumbering pass: on the pool,
// each piece of the document order into its own list, joined in order.
std::vector<Unfollowed> unfollowed(const Model& model, IdKind kind) {
  Context context = Context::build(model.cst());
  std::span<const uint32_t> order = model.cst().order();
  std::span<const CardKind> kinds = model.cst().kinds();
  std::vector<std::vector<Unfollowed>> pieces(pool::pieces(order.size()));
  pool::for_each_range(order.size(), [&](size_t p, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Card* card = kinds[i] == CardKind::Data ? model.cst().get(order[i]) : nullptr;
      if (!card) continue;
      for (const Unread& u : refs::card_refs(*card, context).unread)
        if (u.kind == kind) pieces[p].push_back(unfollowed_of(*card, order[i], u));
    }
  });
  std::vector<Unfollowed> out;
  for (std::vector<Unfollowed>& piece : pieces)
    move_append(out, piece);
  return out;
}

namespace {

// The edits of one card in ascending token order, in a list of their exact size; `edits` is
// left empty for the next card. The rules mostly give them in order already. Two rules never
// reach the same token of a card; should they, the first edit stands, since a rewrite takes
// each token once.
std::vector<TokenEdit> take_sorted(std::vector<TokenEdit>& edits) {
  auto by_token = [](const TokenEdit& a, const TokenEdit& b) { return a.token < b.token; };
  if (!std::is_sorted(edits.begin(), edits.end(), by_token))
    std::stable_sort(edits.begin(), edits.end(), by_token);
  auto same = [](const TokenEdit& a, const TokenEdit& b) { return a.token == b.token; };
  edits.erase(std::unique(edits.begin(), edits.end(), same), edits.end());
  std::vector<TokenEdit> out(std::make_move_iterator(edits.begin()),
                             std::make_move_iterator(edits.end()));
  edits.clear();
  return out;
}

// An interpolation written out: one token holding several values, blanks between them.
bool writes_out(const TokenEdit& edit) {
  return edit.view().find(' ') != std::string_view::npos;
}

struct Piece {
  RenumberEdits found;
  std::optional<Refusal> refusal;
};

}  // namespace

std::expected<RenumberEdits, Refusal> renumber_pass(const Model& model, IdKind kind,
                                                    const IdMapping& mapping) {
  Context context = Context::build(model.cst());
  std::span<const uint32_t> order = model.cst().order();
  // The kinds in document order pass over the cards that cannot hold the ids without reading
  // them: the surfaces, for a cell renumbering, are half a deck.
  std::span<const CardKind> kinds = model.cst().kinds();
  std::vector<Piece> pieces(pool::pieces(order.size()));
  pool::for_each_range(order.size(), [&](size_t p, size_t begin, size_t end) {
    Piece& piece = pieces[p];
    RenumberEdits& found = piece.found;
    std::vector<TokenEdit> edits;
    std::vector<Unread> unread;
    for (size_t i = begin; i < end && !piece.refusal; ++i) {
      const Card* card = may_hold(kinds[i], kind) ? model.cst().get(order[i]) : nullptr;
      if (!card) continue;
      CardMapping card_mapping(mapping, kind);
      card_edits(*card, kind, context, card_mapping, edits, unread);
      piece.refusal = card_mapping.refusal();
      for (const Unread& u : unread)
        found.unfollowed.push_back(unfollowed_of(*card, order[i], u));
      unread.clear();
      if (edits.empty()) continue;
      std::vector<TokenEdit> sorted = take_sorted(edits);
      if (std::any_of(sorted.begin(), sorted.end(), writes_out))
        found.written_out.push_back(found.batch.size());
      found.batch.emplace_back(order[i], std::move(sorted));
    }
  });
  // The lists are moved on the pool into a list sized once, asked for huge pages: joined on
  // the calling thread, faulting its pages in 4 KiB at a time, they took 24 of the 360 ms of an
  // 8-worker surface offset on a 100 MB deck.
  std::vector<size_t> at(pieces.size() + 1, 0);
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (pieces[p].refusal) return std::unexpected(*pieces[p].refusal);
    at[p + 1] = at[p] + pieces[p].found.batch.size();
  }
  RenumberEdits out;
  out.batch.reserve(at.back());
  pages::advise_huge(out.batch.data(), at.back() * sizeof(RewriteBatch::value_type));
  out.batch.resize(at.back());
  pool::for_each(pieces.size(), [&](size_t p) {
    RewriteBatch& lists = pieces[p].found.batch;
    std::move(lists.begin(), lists.end(), out.batch.begin() + static_cast<ptrdiff_t>(at[p]));
    RewriteBatch().swap(lists);
  });
  for (size_t p = 0; p < pieces.size(); ++p) {
    for (size_t list : pieces[p].found.written_out)
      out.written_out.push_back(at[p] + list);
    move_append(out.unfollowed, pieces[p].found.unfollowed);
  }
  return out;
}

namespace {

// An interpolation written out stands as one token holding several values, blanks included,
// until its card is lexed again; every later read of the card (validation, extraction, another
// renumbering, the handles) needs one token per value. The bytes from the first such token to
// the last are put back, which lexes again every line they lie on, and the values go onto lines
// of their own where they would pass column 80. (A vertical-format row, where a line is an
// entry, is never written out: a row with shortcuts is not read.) Only the lists the pass
// marked are read: the others are most of a large deck.
void relex_written_out(Model& model, const RenumberEdits& found) {
  for (size_t at : found.written_out) {
    const auto& [slot, edits] = found.batch[at];
    Card* card = model.card_mut(slot);
    Tokens tokens = card->tokens();
    std::vector<edit::Written> pieces;
    for (const TokenEdit& e : edits)
      if (writes_out(e)) {
        const Token& t = tokens[e.token];
        pieces.push_back({t.start, t.end(), e.view()});
      }
    std::string bytes = edit::wrapped(card->text(), pieces);
    card->splice(pieces.front().start, pieces.back().end, bytes);
  }
}

}  // namespace

std::expected<std::vector<Unfollowed>, Refusal> renumber_listing(Model& model, IdKind kind,
                                                                 const IdMapping& mapping) {
  std::expected<RenumberEdits, Refusal> found = renumber_pass(model, kind, mapping);
  if (!found) return std::unexpected(found.error());
  RewriteBatch& batch = found->batch;
  const std::vector<size_t>& marked = found->written_out;
  // Freeing the lists of a million cards costs about as much as rewriting them: on the pool,
  // while the index is built again. The lists the re-lex reads stay.
  auto free_lists = [&] {
    pool::for_each_range(batch.size(), [&](size_t, size_t begin, size_t end) {
      auto mark = std::lower_bound(marked.begin(), marked.end(), begin);
      for (size_t i = begin; i < end; ++i) {
        if (mark != marked.end() && *mark == i)
          ++mark;
        else
          std::vector<TokenEdit>().swap(batch[i].second);
      }
    });
  };
  // Only values are written out, never a card's own id: the ids keyed here stand.
  model.rewrite_many(batch, kind, free_lists);
  relex_written_out(model, *found);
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
