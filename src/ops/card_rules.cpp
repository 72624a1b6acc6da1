#include "ops/card_rules.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/readers/surface.hpp"
#include "core/refs/ref_readers.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "ops/interpolate.hpp"
#include "ops/reading.hpp"

namespace quarvel::ops {

namespace {

void remap_at(const Card& card, size_t token, CardMapping& mapping, std::vector<TokenEdit>& edits) {
  push_if_changed(edits, card, token, remap_token(card.token_text(token), mapping));
}

// A body ref: the number before any lattice index `[`, the index kept as written. A 0 among
// a data card's ids stands for no id and never moves. A universe written with a point is
// written as the whole number it moves to.
void remap_body_ref(const Card& card, const Ref& ref, CardMapping& mapping,
                    std::vector<TokenEdit>& edits) {
  std::string_view text = card.token_text(ref.token);
  size_t bracket = text.find('[');
  if (bracket == 0) return;
  std::string_view number = text.substr(0, bracket);
  if (scan::parse_int(number) == 0) return;
  std::optional<std::string> out = ref.kind == IdKind::Surface ? remap_surface_ref(number, mapping)
                                                               : remap_token(number, mapping);
  if (!out)
    if (std::optional<int64_t> id = refs::id_number(number, ref.kind, ref.role)) {
      std::string whole = std::to_string(*id);
      out = remap_token(whole, mapping);
      // One that stays is left as written.
      if (out == whole) return;
    }
  if (out && bracket != std::string_view::npos) *out += text.substr(bracket);
  push_if_changed(edits, card, ref.token, out);
}

// The ids that share one token between commas (`1,1,8017`), in order: the token written again
// with each of them moved.
void remap_pieces(const Card& card, std::span<const Ref> pieces, CardMapping& mapping,
                  std::vector<TokenEdit>& edits) {
  std::string_view text = card.token_text(pieces.front().token);
  std::string out;
  size_t copied = 0;
  for (const Ref& piece : pieces) {
    std::string_view number = text.substr(piece.at, piece.length);
    std::optional<std::string> moved = remap_token(number, mapping);
    out.append(text.substr(copied, piece.at - copied)).append(moved ? *moved : number);
    copied = piece.at + piece.length;
  }
  out.append(text.substr(copied));
  push_if_changed(edits, card, pieces.front().token, out);
}

// Walks a cell's geometry: the numbers right after a `#` are cells, every other number a
// surface.
template <class OnNumber>
void walk_geometry(const Card& card, TokenRange geometry, OnNumber on_number) {
  bool after_hash = false;
  for (size_t i : RealTokens(card, geometry)) {
    TokenKind kind = card.tokens()[i].kind;
    if (kind == TokenKind::Number) on_number(i, after_hash);
    after_hash = kind == TokenKind::Hash;
  }
}

// The first value token of a parameter whose value is one id (U, MAT).
void remap_single(const Card& card, const CellParam& param, CardMapping& mapping,
                  std::vector<TokenEdit>& edits) {
  size_t end = std::min(param.value_range.end, card.tokens().size());
  size_t first = skip_trivia(card.tokens(), param.value_range.start, end);
  if (first < end) remap_at(card, first, mapping, edits);
}

// Whether a cell card may name other cells: a `#` anywhere, or LIKE after its own id. Most
// do not, and their own id is then all that moves, without reading their layout.
bool may_name_cells(const Card& card, size_t own) {
  Tokens tokens = card.tokens();
  for (const Token& t : tokens)
    if (t.kind == TokenKind::Hash) return true;
  size_t second = skip_trivia(tokens, own + 1, tokens.size());
  return second < tokens.size() && ascii::iequals(card.token_text(second), "like");
}

// Whether a word of a cell card may be a PDn parameter. Few cells have one, and the others are
// spared their layout in a tally renumbering.
bool may_weigh_detectors(const Card& card) {
  for (size_t i = 0; i < card.tokens().size(); ++i) {
    std::string_view text = card.token_text(i);
    if (card.tokens()[i].kind == TokenKind::Word && text.size() > 2 &&
        ascii::iequals(text.substr(0, 2), "pd"))
      return true;
  }
  return false;
}

void cell_rule(const Card& card, IdKind kind, CardMapping& mapping, std::vector<TokenEdit>& edits) {
  if (kind == IdKind::Tally && !may_weigh_detectors(card)) return;
  if (kind == IdKind::Cell) {
    size_t own = skip_trivia(card.tokens(), 0, card.tokens().size());
    if (own == card.tokens().size()) return;
    remap_at(card, own, mapping, edits);
    if (!may_name_cells(card, own)) return;
  }
  CellLayout layout = cell::layout(card);
  switch (kind) {
    case IdKind::Cell: {
      walk_geometry(card, layout.geometry, [&](size_t i, bool complement) {
        if (complement) remap_at(card, i, mapping, edits);
      });
      if (layout.like_token) remap_at(card, *layout.like_token, mapping, edits);
      return;
    }
    case IdKind::Surface:
      walk_geometry(card, layout.geometry, [&](size_t i, bool complement) {
        if (!complement)
          push_if_changed(edits, card, i, remap_surface_ref(card.token_text(i), mapping));
      });
      return;
    case IdKind::Material:
      if (layout.material_token && layout.material && *layout.material != 0)
        remap_at(card, *layout.material_token, mapping, edits);
      if (may_name(card, "mat"))
        for (const CellParam& param : cell::params(card, layout.params))
          if (ascii::iequals(param.name, "mat")) remap_single(card, param, mapping, edits);
      return;
    case IdKind::Transform:
      for (const CellParam& param : cell::params(card, layout.params))
        for (size_t t : cell::param_refs(card, param).transforms)
          remap_at(card, t, mapping, edits);
      return;
    case IdKind::Universe:
      for (const CellParam& param : cell::params(card, layout.params)) {
        if (ascii::iequals(param.name, "u")) {
          remap_single(card, param, mapping, edits);
          continue;
        }
        for (size_t t : cell::param_refs(card, param).universes)
          remap_at(card, t, mapping, edits);
        if (ascii::iequals(param.name, "fill"))
          interpolation_edits(card, param.value_range.start, param.value_range.end, true, true,
                              mapping, edits);
      }
      return;
    case IdKind::Tally:
      // PDn weighs what tally n detects from the cell, as the PDn card does for every cell.
      for (const CellParam& param : cell::params(card, layout.params)) {
        scan::SplitName name = scan::split_name(card.token_text(param.name_token));
        if (name.number && ascii::iequals(name.prefix, "pd"))
          push_if_changed(edits, card, param.name_token,
                          std::string(name.prefix) + std::to_string(mapping.write(*name.number)));
      }
      return;
  }
}

// The surface's own number and the surface it is periodic with (a negative number in the
// transform place, its sign kept) move with the surfaces; only a number of 0 or above there
// is a transform.
void surface_rule(const Card& card, IdKind kind, CardMapping& mapping,
                  std::vector<TokenEdit>& edits) {
  SurfaceLayout layout = surface::layout(card);
  bool periodic = surface::periodic_with(layout).has_value();
  if (kind == IdKind::Surface && layout.id_token) remap_at(card, *layout.id_token, mapping, edits);
  if (layout.transform_token && periodic == (kind == IdKind::Surface))
    remap_at(card, *layout.transform_token, mapping, edits);
}

// A tally's number tells its type: the last digit of an F tally's (FIC, FIP and FIR are point
// detectors too), and an FMESH tally's number ends in 4. A tally moved to a number that tells
// another type is refused.
void check_tally_type(const Card& card, int64_t from, int64_t to, CardMapping& mapping) {
  if (from == to) return;
  bool mesh = data::head(card)->name == "fmesh";
  if (mesh ? to % 10 != 4 : to % 10 != from % 10)
    mapping.refuse(Refusal::tally_type(mesh, from, to));
}

}  // namespace

void data_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits, std::vector<Unread>& unread) {
  if (card.kind() != CardKind::Data) return;
  CardRefs found = refs::card_refs(card, context);
  for (Unread& u : found.unread)
    if (u.kind == kind) unread.push_back(std::move(u));
  std::span<const Ref> refs = found.refs;
  for (size_t r = 0; r < refs.size(); ++r) {
    const Ref& ref = refs[r];
    if (ref.kind != kind) continue;
    if (ref.length > 0) {
      size_t end = r + 1;
      while (end < refs.size() && refs[end].token == ref.token && refs[end].length > 0)
        ++end;
      remap_pieces(card, refs.subspan(r, end - r), mapping, edits);
      r = end - 1;
      continue;
    }
    if (!ref.is_name) {
      remap_body_ref(card, ref, mapping, edits);
      continue;
    }
    scan::SplitName name = scan::split_name(card.token_text(ref.token));
    if (!name.number) continue;
    int64_t to = mapping.write(*name.number);
    if (ref.kind == IdKind::Tally && ref.role == Role::Definition)
      check_tally_type(card, *name.number, to, mapping);
    push_if_changed(edits, card, ref.token, std::string(name.prefix) + std::to_string(to));
  }
  for (const Run& run : found.runs)
    if (run.kind == kind)
      interpolation_edits(card, run.start, run.end, run.skip_parens, false, mapping, edits);
}

bool may_hold(CardKind card, IdKind kind) {
  switch (card) {
    case CardKind::Cell:
      return true;
    case CardKind::Surface:
      return kind == IdKind::Surface || kind == IdKind::Transform;
    case CardKind::Data:
      return true;
    default:
      return false;
  }
}

void card_edits(const Card& card, IdKind kind, const Context& context, CardMapping& mapping,
                std::vector<TokenEdit>& edits, std::vector<Unread>& unread) {
  if (!may_hold(card.kind(), kind)) return;
  switch (card.kind()) {
    case CardKind::Cell:
      cell_rule(card, kind, mapping, edits);
      return;
    case CardKind::Surface:
      surface_rule(card, kind, mapping, edits);
      return;
    case CardKind::Data:
      data_edits(card, kind, context, mapping, edits, unread);
      return;
    default:
      return;
  }
}

}  // namespace quarvel::ops
