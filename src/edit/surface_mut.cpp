#include "edit/surface_mut.hpp"

#include <string>
#include <vector>

#include "core/readers/surface.hpp"
#include "edit/fmt_num.hpp"
#include "edit/own_id.hpp"
#include "edit/params.hpp"
#include "edit/slot.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

namespace {

std::expected<CardEdit, EditError> surface_at(Model& model, uint32_t slot) {
  return card_at(model, slot, CardKind::Surface);
}

// Replaces the bytes from the `*` before the id (from the id itself when there is none, or
// when `from_star` is false) to the end of the id token by `text`(id as written, id without
// its `+`).
template <class Text>
std::expected<void, EditError> rewrite_id(Model& model, uint32_t slot, bool from_star, Text text) {
  auto card = surface_at(model, slot);
  if (!card) return std::unexpected(card.error());
  SurfaceLayout layout = surface::layout(**card);
  if (!layout.id_token) return std::unexpected(EditError::no_field());
  Tokens tokens = (*card)->tokens();
  const Token& id = tokens[*layout.id_token];
  size_t start = from_star && layout.star_token ? tokens[*layout.star_token].start : id.start;
  std::string_view written = (*card)->token_text(*layout.id_token);
  std::string_view bare = written.starts_with('+') ? written.substr(1) : written;
  (*card)->splice(start, id.end(), text(written, bare));
  return {};
}

}  // namespace

std::expected<void, EditError> SurfaceMut::set_transform(std::optional<int64_t> value) {
  auto card = surface_at(*model, slot);
  if (!card) return std::unexpected(card.error());
  SurfaceLayout layout = surface::layout(**card);
  Tokens tokens = (*card)->tokens();
  if (layout.transform_token) {
    if (value)
      write_number(**card, *layout.transform_token, std::to_string(*value));
    else
      (*card)->splice(tokens[*layout.transform_token].start,
                      tokens[layout.mnemonic_token.value()].start, {});
    return {};
  }
  if (!value) return {};
  if (!layout.mnemonic_token) return std::unexpected(EditError::no_field());
  size_t at = tokens[*layout.mnemonic_token].start;
  (*card)->splice(at, at, std::to_string(*value) + " ");
  return {};
}

std::expected<void, EditError> SurfaceMut::set_reflective(bool on) {
  return rewrite_id(*model, slot, true, [on](std::string_view written, std::string_view bare) {
    return on ? "*" + std::string(bare) : std::string(written);
  });
}

std::expected<void, EditError> SurfaceMut::set_white(bool on) {
  return rewrite_id(*model, slot, on, [on](std::string_view, std::string_view bare) {
    return on ? "+" + std::string(bare) : std::string(bare);
  });
}

std::expected<void, EditError> SurfaceMut::set_id(int64_t id) {
  auto card = surface_at(*model, slot);
  if (!card) return std::unexpected(card.error());
  if (std::optional<EditError> problem = id_problem(id)) return std::unexpected(*problem);
  SurfaceLayout layout = surface::layout(**card);
  if (!layout.id_token) return std::unexpected(EditError::no_field());
  std::optional<std::string_view> prefix = sign_prefix((*card)->token_text(*layout.id_token));
  if (!prefix) return std::unexpected(EditError::no_field());
  write_id(*model, **card, *layout.id_token, *prefix, id);
  return {};
}

std::expected<void, EditError> SurfaceMut::set_coeff(size_t index, double value) {
  if (std::optional<EditError> problem = unwritable(value)) return std::unexpected(*problem);
  auto card = surface_at(*model, slot);
  if (!card) return std::unexpected(card.error());
  SurfaceLayout layout = surface::layout(**card);
  if (std::optional<std::vector<uint32_t>> coeffs =
          surface::coeff_tokens(**card, layout.coeff_start)) {
    if (index >= coeffs->size()) return std::unexpected(EditError::no_field());
    write_number(**card, (*coeffs)[index], fmt_num(value));
    return {};
  }
  std::expected<std::vector<double>, ReadError> values =
      surface::coeffs(**card, layout.coeff_start);
  if (!values)
    return std::unexpected(EditError(ErrorCode::CoefficientsUnread, {values.error().text()}));
  if (index >= values->size()) return std::unexpected(EditError::no_field());
  (*values)[index] = value;
  return set_surface_coeffs(*model, slot, *values);
}

}  // namespace quarvel::edit
