/*
 * Builds the refusals a renumbering reports and applies a CardMapping to single number tokens.
 * write maps an id and records the first refusal. remap_token and remap_surface_ref produce new
 * token text through write, so every written id is checked. push_if_changed then keeps an edit
 * only when the text actually differs.
 */
#include "ops/remap.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::ops {

Refusal Refusal::overflow(IdKind kind, int64_t id, int64_t delta) {
  return {{ErrorCode::IdsOverflow,
           {std::string(id_kind_word(kind)), std::to_string(delta), std::to_string(id)}}};
}

Refusal Refusal::not_positive(IdKind kind, int64_t id, int64_t new_id) {
  return {{ErrorCode::IdNotPositive,
           {std::string(id_kind_word(kind)), std::to_string(id), std::to_string(new_id)}}};
}

Refusal Refusal::tally_type(bool mesh, int64_t id, int64_t new_id) {
  return {{mesh ? ErrorCode::MeshTallyNumber : ErrorCode::TallyType,
           {std::to_string(id), std::to_string(new_id)}}};
}

void CardMapping::refuse(Refusal refusal) {
  // The first refusal wins, so the one reported is the first met in the card's walk.
  if (!refusal_) refusal_ = std::move(refusal);
}

int64_t CardMapping::write(int64_t id) {
  int64_t out = (*this)(id);
  // An id that keeps its value, or any id after a refusal, is returned unchecked.
  if (refusal_ || out == id) return out;
  // Overflow is tested first, so it takes precedence over a non-positive result.
  if (mapping_->overflows(id))
    refusal_ = Refusal::overflow(kind_, id, *mapping_->delta());
  else if (out <= 0)
    refusal_ = Refusal::not_positive(kind_, id, out);
  return out;
}

namespace {

// One optional sign of its own, then ASCII digits only, within the i64 range.
std::optional<int64_t> read_plain_int(std::string_view text) {
  std::string_view digits = text;
  // The sign is skipped only for the digit test; parse_int still reads it.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || !ascii::all_digits(digits)) return std::nullopt;
  return scan::parse_int(text);
}

}  // namespace

std::optional<std::string> remap_token(std::string_view text, CardMapping& mapping) {
  std::string_view sign;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    sign = text.substr(0, 1);
    text.remove_prefix(1);
  }
  std::optional<int64_t> value = read_plain_int(text);
  // A zero is left as written: `00` reads as 0 and gives none.
  if (!value || *value == 0) return std::nullopt;
  // The sign, up to 20 digits and a `-` of the new id's own.
  char buf[24];
  char* end = std::copy(sign.begin(), sign.end(), buf);
  // With 5 -> 12 and text `-5`: sign `-`, value 5, write gives 12, and the result is `-12`.
  end = std::to_chars(end, buf + sizeof buf, mapping.write(*value)).ptr;
  return std::string(buf, end);
}

std::optional<std::string> remap_surface_ref(std::string_view text, CardMapping& mapping) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return remap_token(text, mapping);
  // The facet digits, or nothing after a point that only ends the number (`5.`).
  std::string_view facet = text.substr(dot + 1);
  // A non-digit after the point sends the whole text to remap_token, which rejects anything that
  // is not an integer.
  for (char c : facet)
    if (!ascii::is_digit(c)) return remap_token(text, mapping);
  std::optional<std::string> id = remap_token(text.substr(0, dot), mapping);
  if (!id) return std::nullopt;
  // `3.` has an empty facet, so with 3 -> 30 it gives `30.`.
  return *id + "." + std::string(facet);
}

void push_if_changed(std::vector<TokenEdit>& edits, const Card& card, size_t token,
                     const std::optional<std::string>& text) {
  // With 5 -> 5, the token `005` gives `5`, which differs from `005`, so the edit is kept.
  if (!text || card.token_text(token) == *text) return;
  edits.emplace_back(static_cast<uint32_t>(token), *text);
}

}  // namespace quarvel::ops
