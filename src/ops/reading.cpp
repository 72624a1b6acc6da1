#include "ops/reading.hpp"

#include <span>
#include <variant>

#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/refs/ref_readers.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::ops {

std::vector<uint32_t> cards_of(const Cst& cst, CardKind kind) {
  std::vector<uint32_t> out;
  for (auto [slot, card_kind] : cst.entries()) {
    if (card_kind != kind) continue;
    const Card* card = cst.get(slot);
    if (card && !model::is_read_card(*card)) out.push_back(slot);
  }
  return out;
}

bool may_name(const Card& card, std::string_view word) {
  std::string_view text = card.text();
  for (const Token& t : card.tokens())
    if (t.len() == word.size() && ascii::iequals(text.substr(t.start, t.len()), word)) return true;
  return false;
}

std::optional<FillNames> fill_names(const Model& model, uint32_t slot) {
  if (!may_name(*model.cst().get(slot), "fill")) return std::nullopt;
  auto fill = view::Cell{&model, slot}.fill_names();
  if (!fill || !*fill) return std::nullopt;
  return std::move(**fill);
}

std::vector<int64_t> cell_transforms(const Model& model, uint32_t slot,
                                     const std::optional<FillNames>& fill) {
  std::vector<int64_t> out;
  auto add = [&](const TransformSpec& t) {
    if (const auto* n = std::get_if<TransformSpec::Number>(&t.form))
      out.push_back(wrapping_abs(n->id));
  };
  if (may_name(*model.cst().get(slot), "trcl"))
    if (auto trcl = view::Cell{&model, slot}.trcl(); trcl && *trcl) add(**trcl);
  if (fill)
    for (const TransformSpec& t : fill->transforms)
      add(t);
  return out;
}

std::optional<int64_t> ref_id(const Card& card, const Ref& ref) {
  std::string_view text = card.token_text(ref.token);
  if (ref.is_name) return scan::split_name(text).number;
  std::optional<int64_t> n = scan::parse_int(refs::id_text(text, ref.kind));
  if (!n) return std::nullopt;
  return wrapping_abs(*n);
}

}  // namespace quarvel::ops
