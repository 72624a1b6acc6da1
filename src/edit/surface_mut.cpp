/*
 * Carries out the SurfaceMut edits on one surface card. Each edit checks through card_at that the
 * slot holds a live surface and reads token positions from surface::layout before it opens a
 * change through changing, so a refused edit leaves the model untouched. Both prefix edits go
 * through rewrite_id, and numbers go through write_number. A coefficient that cannot be written in
 * place falls back to set_surface_coeffs, which writes the whole list again.
 */
#include "edit/surface_mut.hpp"

#include <string>
#include <vector>

#include "core/model/change.hpp"
#include "core/readers/surface.hpp"
#include "edit/fmt_num.hpp"
#include "edit/own_id.hpp"
#include "edit/params.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

namespace {

// Replaces the bytes from the `*` before the id (from the id itself when there is none, or
// when `from_star` is false) to the end of the id token by `text`(id as written, id without
// its `+`).
template <class Text>
std::expected<void, EditError> rewrite_id(Model& model, uint32_t slot, bool from_star, Text text) {
  if (auto found = card_at(model, slot, CardKind::Surface); !found) return found;
  const Card& card = *model.cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  if (!layout.id_token) return std::unexpected(EditError::no_field());
  Tokens tokens = card.tokens();
  const Token& id = tokens[*layout.id_token];
  // Starting at a star token puts that `*` inside the replaced range, so the callback's text
  // decides whether it stays; starting at the id leaves any star where it is.
  size_t start = from_star && layout.star_token ? tokens[*layout.star_token].start : id.start;
  std::string_view written = card.token_text(*layout.id_token);
  std::string_view bare = written.starts_with('+') ? written.substr(1) : written;
  std::string with = text(written, bare);
  return changing(model, [&](Model::Change& change) -> std::expected<void, EditError> {
    change.splice(slot, start, id.end(), with);
    return {};
  });
}

}  // namespace

std::expected<void, EditError> SurfaceMut::set_transform(std::optional<int64_t> value) {
  if (auto found = card_at(*model, slot, CardKind::Surface); !found) return found;
  const Card& card = *model->cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  Tokens tokens = card.tokens();
  // Removing a transform that is absent succeeds without a change; inserting one needs the
  // mnemonic as an anchor.
  if (!layout.transform_token && !value) return {};
  if (!layout.transform_token && !layout.mnemonic_token)
    return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    if (!layout.transform_token) {
      size_t at = tokens[*layout.mnemonic_token].start;
      // The number goes just before the mnemonic with a blank after it: value 3 on `5 pz 2` gives
      // `5 3 pz 2`.
      change.splice(slot, at, at, std::to_string(*value) + " ");
    } else if (value) {
      write_number(change, slot, *layout.transform_token, std::to_string(*value));
    } else {
      // Deleting up to the mnemonic's start takes the number and the blanks after it, so `5 3 pz
      // 2` becomes `5 pz 2` again.
      change.splice(slot, tokens[*layout.transform_token].start,
                    tokens[layout.mnemonic_token.value()].start, {});
    }
    return {};
  });
}

std::expected<void, EditError> SurfaceMut::set_reflective(bool on) {
  return rewrite_id(*model, slot, true, [on](std::string_view written, std::string_view bare) {
    // Off writes the id back as written, so a `+` stays and only the star in the range goes: `*12`
    // becomes `12`.
    return on ? "*" + std::string(bare) : std::string(written);
  });
}

std::expected<void, EditError> SurfaceMut::set_white(bool on) {
  // from_star follows `on`: on covers any star and writes `+12` for `*12`; off starts at the id,
  // so a star stays and `+12` becomes `12`.
  return rewrite_id(*model, slot, on, [on](std::string_view, std::string_view bare) {
    return on ? "+" + std::string(bare) : std::string(bare);
  });
}

std::expected<void, EditError> SurfaceMut::set_id(int64_t id) {
  if (auto found = card_at(*model, slot, CardKind::Surface); !found) return found;
  if (std::optional<EditError> problem = id_problem(id)) return std::unexpected(*problem);
  const Card& card = *model->cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  if (!layout.id_token) return std::unexpected(EditError::no_field());
  // The prefix read from the id as written is handed to write_id, which writes the new number
  // after it; an id it cannot read is refused rather than overwritten.
  std::optional<std::string_view> prefix = sign_prefix(card.token_text(*layout.id_token));
  if (!prefix) return std::unexpected(EditError::no_field());
  return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
    write_id(change, slot, *layout.id_token, *prefix, id);
    return {};
  });
}

std::expected<void, EditError> SurfaceMut::set_coeff(size_t index, double value) {
  // The value is checked before the slot, so an unwritable number is refused even where no surface
  // lives.
  if (std::optional<EditError> problem = unwritable(value)) return std::unexpected(*problem);
  if (auto found = card_at(*model, slot, CardKind::Surface); !found) return found;
  const Card& card = *model->cst().get(slot);
  SurfaceLayout layout = surface::layout(card);
  // When every coefficient has a token, only the one at `index` is rewritten, in fmt_num form.
  if (std::optional<std::vector<uint32_t>> coeffs =
          surface::coeff_tokens(card, layout.coeff_start)) {
    if (index >= coeffs->size()) return std::unexpected(EditError::no_field());
    return changing(*model, [&](Model::Change& change) -> std::expected<void, EditError> {
      write_number(change, slot, (*coeffs)[index], fmt_num(value));
      return {};
    });
  }
  // Otherwise all coefficients are read as numbers, one is replaced, and set_surface_coeffs writes
  // the list in its own change; a failed read carries the reader's text.
  std::expected<std::vector<double>, ReadError> values = surface::coeffs(card, layout.coeff_start);
  if (!values)
    return std::unexpected(EditError(ErrorCode::CoefficientsUnread, {values.error().text()}));
  if (index >= values->size()) return std::unexpected(EditError::no_field());
  (*values)[index] = value;
  return set_surface_coeffs(*model, slot, *values);
}

}  // namespace quarvel::edit
