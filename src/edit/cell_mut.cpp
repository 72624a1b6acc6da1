/*
 * Carries out each edit of one cell card. Each edit first checks that the slot holds a cell and
 * refuses bad input before touching any text: non-finite numbers, a comment inside a field, or a
 * geometry edit on a `LIKE n BUT` cell. It then reads the card's layout and makes the change
 * inside `changing`. That change rewrites one token, goes through the shared cell-parameter
 * helpers, or splices a span of geometry. Each geometry edit takes the card's ends before it
 * splices and hands them to keep_whole with the changed card, and returns keep_whole's result.
 */
#include "edit/cell_mut.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/model/change.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "edit/fmt_num.hpp"
#include "edit/own_id.hpp"
#include "edit/params.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

namespace {

using Terms = std::vector<std::pair<GeometryTerm, TokenRange>>;

// Removing a parameter that is not there is no failure.
std::expected<void, EditError> drop_param(Model& model, uint32_t slot, std::string_view key) {
  std::expected<bool, EditError> removed = remove_cell_param(model, slot, key);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

// The bytes from a term's first token to the end of its last.
ByteRange term_bytes(const Card& card, const TokenRange& range) {
  // `range.end` is one past the last token, so the last token is `end - 1`; the spans passed in
  // come from the geometry walk or from geometry_term_at.
  return {card.tokens()[range.start].start, card.tokens()[range.end - 1].end()};
}

// Refuses an inline transform holding a value that fmt_num writes as a word.
std::optional<EditError> unwritable_transform(const std::optional<TransformSpec>& spec) {
  // Only the Inline form carries numbers, so any other form, and no spec at all, has nothing to
  // refuse.
  const auto* values = spec ? std::get_if<TransformSpec::Inline>(&spec->form) : nullptr;
  return values ? unwritable(values->values) : std::nullopt;
}

// A single fill has at most one transform; an array fill is checked entry by entry, and the first
// non-finite value found is the refusal.
std::optional<EditError> unwritable_transforms(const Fill& fill) {
  if (const auto* single = std::get_if<Fill::Single>(&fill.form))
    return unwritable_transform(single->transform);
  for (const FillEntry& entry : std::get<Fill::Array>(fill.form).entries)
    if (std::optional<EditError> problem = unwritable_transform(entry.transform)) return problem;
  return std::nullopt;
}

// Refuses a geometry edit on a `LIKE n BUT` cell, which has no geometry of its own.
std::optional<EditError> like_geometry(const Card& card, const CellLayout& layout) {
  // The error names the cell by its number when the layout read one, else as `the cell`, together
  // with the text of its LIKE token.
  if (!layout.like_token) return std::nullopt;
  return EditError(ErrorCode::LikeGeometry,
                   {layout.id ? "cell " + std::to_string(*layout.id) : std::string("the cell"),
                    std::string(card.token_text(*layout.like_token))});
}

// Inserts `text` at `at`, apart from a number, word or `#` it would touch.
void insert_apart(Model::Change& change, uint32_t slot, size_t at, std::string_view text) {
  // apart sees the whole card text and the empty range [at, at), so it can judge the neighbours on
  // both sides of the insertion point.
  change.splice(slot, at, at, apart(change.card(slot).text(), at, at, text));
}

// Puts `text` over the bytes [start, end) as `put` does, apart from what it would touch.
void put_apart(Model::Change& change, uint32_t slot, size_t start, size_t end,
               std::string_view text) {
  put(change, slot, start, end, apart(change.card(slot).text(), start, end, text));
}

void insert_at_anchor(Model::Change& change, uint32_t slot, const CellLayout& layout,
                      std::string_view text) {
  // empty_geometry_anchor gives both the byte to insert at and the term text to write there,
  // looking from the geometry's start.
  auto [at, term] = empty_geometry_anchor(change.card(slot), layout.geometry.start, text);
  insert_apart(change, slot, at, term);
}

}  // namespace

std::expected<void, EditError> CellMut::set_density(double value) {
  if (std::optional<EditError> problem = unwritable(value)) return std::unexpected(*problem);
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  CellLayout layout = cell::layout(*model->cst().get(slot));
  // A void cell (material 0) has no density to set, so it is refused with the cell's number; a
  // non-void cell whose layout found no density token is refused as a missing field.
  if (layout.material == 0)
    return std::unexpected(
        EditError(ErrorCode::VoidDensity,
                  {layout.id ? "cell " + std::to_string(*layout.id) : std::string("the cell")}));
  if (!layout.density_token) return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    // Only the density token's bytes change; the rest of the card keeps its spacing.
    write_number(change, slot, *layout.density_token, fmt_num(value));
    return {};
  });
}

std::expected<void, EditError> CellMut::set_material(int64_t id) {
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  const Card& card = *model->cst().get(slot);
  CellLayout layout = cell::layout(card);
  if (!layout.material_token) return std::unexpected(EditError::no_field());
  const Token& material = card.tokens()[*layout.material_token];
  // Going void removes the density together with the material, so a non-void cell must have a
  // density token for that splice to end on.
  if (id == 0 && layout.material != 0 && !layout.density_token)
    return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    // Three cases. `1 0 -1` with id 4 becomes `1 4 0 -1`, with a density of 0. `1 3 -2.7 -1` with
    // id 0 becomes `1 0 -1`. Any other case rewrites just the material number, including 0 on a
    // cell already void.
    if (layout.material == 0 && id != 0)
      change.splice(slot, material.start, material.end(), std::to_string(id) + " 0");
    else if (id == 0 && layout.material != 0)
      change.splice(slot, material.start, card.tokens()[*layout.density_token].end(), "0");
    else
      write_number(change, slot, *layout.material_token, std::to_string(id));
    return {};
  });
}

std::expected<void, EditError> CellMut::set_lattice(std::optional<uint8_t> value) {
  // No value removes LAT, and a missing LAT is no failure; values above 2 are refused, and the
  // value is shown in the error.
  if (!value) return drop_param(*model, slot, "lat");
  if (*value > 2) return std::unexpected(EditError(ErrorCode::LatValue, {std::to_string(*value)}));
  return set_cell_param(*model, slot, "lat", std::to_string(*value));
}

std::expected<void, EditError> CellMut::set_universe(std::optional<int64_t> value) {
  if (!value) return drop_param(*model, slot, "u");
  return set_cell_param(*model, slot, "u", std::to_string(*value));
}

std::expected<void, EditError> CellMut::set_fill(const std::optional<Fill>& fill) {
  if (!fill) return drop_param(*model, slot, "fill");
  if (std::optional<EditError> problem = unwritable_transforms(*fill))
    return std::unexpected(*problem);
  // When to_param gives no text, the edit is refused as FillMixesUnits, with the card unchanged.
  std::optional<std::string> text = fill->to_param();
  if (!text) return std::unexpected(EditError(ErrorCode::FillMixesUnits));
  return set_cell_keyword(*model, slot, "fill", *text);
}

std::expected<void, EditError> CellMut::set_trcl(const std::optional<TransformSpec>& spec) {
  if (!spec) return drop_param(*model, slot, "trcl");
  if (std::optional<EditError> problem = unwritable_transform(spec))
    return std::unexpected(*problem);
  const auto* values = std::get_if<TransformSpec::Inline>(&spec->form);
  // Degrees exist only on inline values, so only an inline spec in degrees gets the star:
  // `*trcl=...` rather than `trcl=...`.
  std::string star = values && values->degrees ? "*" : "";
  return set_cell_keyword(*model, slot, "trcl", star + "trcl=" + spec->text());
}

std::expected<void, EditError> CellMut::set_importance(std::string_view particle,
                                                       std::optional<double> value) {
  if (value)
    if (std::optional<EditError> problem = unwritable(*value)) return std::unexpected(*problem);
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  const Card& card = *model->cst().get(slot);
  // The particle is trimmed before it is matched or written, so ` n ` and `n` name the same IMP.
  std::string_view p = ascii::trim(particle);
  // What the reader would refuse: `imp:=1`, and a negative importance.
  if (p.empty()) return std::unexpected(EditError(ErrorCode::NotAParameter, {"imp:"}));
  if (value && *value < 0)
    return std::unexpected(EditError(ErrorCode::ImpNegative, {fmt_num(*value)}));
  // Only an IMP whose particle list names `p` matches. The key used for the edit is rebuilt from
  // the name and particles as the card spells them, e.g. `IMP:n`, so the entry found is the entry
  // edited.
  for (const CellParam& param : cell::params(card, cell::layout(card).params)) {
    if (!ascii::iequals(param.name, "imp") || !param.particles ||
        !param::names_particle(*param.particles, p))
      continue;
    std::string name = param.name + ":" + *param.particles;
    // An IMP listing several particles shares its value among them, so it is refused rather than
    // changed for one.
    if (param.particles->find(',') != std::string::npos)
      return std::unexpected(EditError(ErrorCode::ImpSeveral, {name, name}));
    if (!value) return drop_param(*model, slot, name);
    return set_cell_param(*model, slot, name, fmt_num(*value));
  }
  // With no matching IMP and no value there is nothing to remove. Otherwise a new entry is added,
  // e.g. particle `n` and value 0.5 give `imp:n=0.5`.
  if (!value) return {};
  return changing(*model, [&](Model::Change& change) {
    return add_cell_param(change, slot, "imp:" + std::string(p) + "=" + fmt_num(*value));
  });
}

std::expected<void, EditError> CellMut::set_geometry(std::string_view text) {
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  if (std::optional<EditError> problem = comment_in_field(text))
    return std::unexpected(*std::move(problem));
  // The layout is read inside the change from change.card(slot), the card as this change sees it.
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    const Card& card = change.card(slot);
    CellLayout layout = cell::layout(card);
    if (std::optional<EditError> problem = like_geometry(card, layout))
      return std::unexpected(*std::move(problem));
    Ends before = ends_of(card);
    Terms terms = cell::walk_geometry_spans(card, layout.geometry);
    std::string_view t = ascii::trim(text);
    // A geometry given whole is written as given.
    Model::Change::AsGiven given(change);
    // With no terms, the text goes at the anchor. Otherwise everything from the first term's first
    // byte to the last term's last byte is replaced, including whatever lies between the terms.
    if (terms.empty()) {
      insert_at_anchor(change, slot, layout, t);
    } else {
      ByteRange first = term_bytes(card, terms.front().second);
      ByteRange last = term_bytes(card, terms.back().second);
      put_apart(change, slot, first.start, last.end, t);
    }
    return keep_whole(change.card(slot), before);
  });
}

std::expected<void, EditError> CellMut::set_geometry_term(size_t position, std::string_view text) {
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  if (std::optional<EditError> problem = comment_in_field(text))
    return std::unexpected(*std::move(problem));
  const Card& card = *model->cst().get(slot);
  // A position past the last term finds no term and is refused as a missing field, before any
  // change begins.
  std::optional<cell::TermAt> at =
      cell::geometry_term_at(card, cell::layout(card).geometry, position);
  if (!at) return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) {
    // The ends are taken before the splice, so keep_whole compares the card after the edit with
    // the card as it was.
    Ends before = ends_of(card);
    ByteRange term = term_bytes(card, at->span);
    std::string_view t = ascii::trim(text);
    put_apart(change, slot, term.start, term.end, t);
    return keep_whole(change.card(slot), before);
  });
}

std::expected<void, EditError> CellMut::insert_geometry_term(size_t position,
                                                             std::string_view text) {
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  if (std::optional<EditError> problem = comment_in_field(text))
    return std::unexpected(*std::move(problem));
  const Card& card = *model->cst().get(slot);
  CellLayout layout = cell::layout(card);
  if (std::optional<EditError> problem = like_geometry(card, layout))
    return std::unexpected(*std::move(problem));
  // Example with terms `a b c`. Position 1 finds `b`, and the text goes before it with a trailing
  // blank. Position 3 finds no term but finds `c`, and the text goes after `c` with a leading
  // blank. Position 4 finds neither and is refused. Position 0 on a cell without terms goes to the
  // anchor.
  std::optional<cell::TermAt> at = cell::geometry_term_at(card, layout.geometry, position);
  // Past the last term: right after it, when it is the one before `position`.
  std::optional<cell::TermAt> last =
      at || position == 0 ? std::nullopt
                          : cell::geometry_term_at(card, layout.geometry, position - 1);
  if (!at && !last && position != 0) return std::unexpected(EditError::no_field());
  // The trimmed text is copied into a string because the insertions join a blank to it.
  std::string t(ascii::trim(text));
  return changing(*model, [&](Model::Change& change) {
    Ends before = ends_of(card);
    if (at)
      insert_apart(change, slot, term_bytes(card, at->span).start, t + " ");
    else if (last)
      insert_apart(change, slot, term_bytes(card, last->span).end, " " + t);
    else
      insert_at_anchor(change, slot, layout, t);
    return keep_whole(change.card(slot), before);
  });
}

std::expected<void, EditError> CellMut::set_id(int64_t id) {
  if (auto found = card_at(*model, slot, CardKind::Cell); !found) return found;
  if (std::optional<EditError> problem = id_problem(id)) return std::unexpected(*problem);
  const Card& card = *model->cst().get(slot);
  // The cell's number is the first token that is not a comment. A card holding no such token has
  // no number to edit.
  size_t first = tokens::next_real(card, 0);
  if (first == card.tokens().size()) return std::unexpected(EditError::no_field());
  // sign_prefix must accept the token, else the edit is refused; write_id keeps the prefix it
  // gives and writes `id` after it.
  std::optional<std::string_view> prefix = sign_prefix(card.token_text(first));
  if (!prefix) return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    write_id(change, slot, first, *prefix, id);
    return {};
  });
}

}  // namespace quarvel::edit
