#include "ops/reading.hpp"

#include <span>

#include "core/model/model.hpp"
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

std::optional<int64_t> ref_id(const Card& card, const Ref& ref) {
  std::string_view text = card.token_text(ref.token);
  if (ref.is_name) return scan::split_name(text).number;
  std::optional<int64_t> n = scan::parse_int(refs::id_text(text, ref.kind));
  if (!n) return std::nullopt;
  return wrapping_abs(*n);
}

}  // namespace quarvel::ops
