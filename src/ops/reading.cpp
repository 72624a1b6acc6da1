/*
 * Helpers the whole-model operations share for reading a deck: listing the live non-READ cards of
 * a kind, cheaply ruling out cards that cannot name a keyword, and pulling out the universes,
 * transforms and ids that a cell or reference names. may_name is the gate: fill_names and
 * cell_transforms call it before building a cell view, so a cell without the keyword is never read
 * further.
 */
#include "ops/reading.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <variant>

#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/refs/ref_readers.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::ops {

std::vector<uint32_t> cards_of(const Cst& cst, CardKind kind) {
  return gather<uint32_t>(cst, [&](size_t begin, size_t end, std::vector<uint32_t>& out) {
    // Each piece walks only its own positions [begin, end), so the joined list stays in document
    // order.
    for (auto [slot, card_kind] : cst.entries(begin, end)) {
      if (card_kind != kind) continue;
      const Card* card = cst.get(slot);
      if (card && !model::is_read_card(*card)) out.push_back(slot);
    }
  });
}

bool may_name(const Card& card, std::string_view word, TokenRange range) {
  std::string_view text = card.text();
  Tokens tokens = card.tokens();
  // range.end may be SIZE_MAX (kAllTokens); clamping it to the token count bounds the walk and
  // marks a whole-card range.
  size_t end = std::min(range.end, tokens.size());
  // Over a whole card, most hold the word's first letter in neither case: two byte searches,
  // which glibc does many bytes at a time, spare them the walk over their tokens. A cell's
  // parameters are a few tokens, walked sooner than searched.
  if (range.start == 0 && end == tokens.size() &&
      !std::memchr(text.data(), ascii::lower(word.front()), text.size()) &&
      !std::memchr(text.data(), ascii::upper(word.front()), text.size()))
    return false;
  for (size_t i = range.start; i < end; ++i)
    if (Token t = tokens[i];
        t.len() == word.size() && ascii::iequals(text.substr(t.start, t.len()), word))
      return true;
  return false;
}

std::optional<FillNames> fill_names(const Model& model, uint32_t slot, TokenRange params) {
  // Both layers of the view's result must hold a value before the names are moved out.
  if (!may_name(*model.cst().get(slot), "fill", params)) return std::nullopt;
  auto fill = view::Cell{&model, slot}.fill_names();
  if (!fill || !*fill) return std::nullopt;
  return std::move(**fill);
}

std::vector<int64_t> cell_transforms(const Model& model, uint32_t slot,
                                     const std::optional<FillNames>& fill, TokenRange params) {
  std::vector<int64_t> out;
  auto add = [&](const TransformSpec& t) {
    // Only a numbered transform names a TR card; other forms add nothing.
    if (const auto* n = std::get_if<TransformSpec::Number>(&t.form))
      out.push_back(wrapping_abs(n->id));
  };
  // The TRCL number is added before the FILL's transforms, so it comes first in the list.
  if (may_name(*model.cst().get(slot), "trcl", params))
    if (auto trcl = view::Cell{&model, slot}.trcl(); trcl && *trcl) add(**trcl);
  if (fill)
    for (const TransformSpec& t : fill->transforms)
      add(t);
  return out;
}

std::optional<int64_t> ref_id(const Card& card, const Ref& ref) {
  std::string_view text = refs::ref_text(card, ref);
  // A name ref gives the number of its name word; any other ref is read according to its kind and
  // role.
  if (ref.is_name) return scan::split_name(text).number;
  std::optional<int64_t> n = refs::id_number(text, ref.kind, ref.role);
  if (!n) return std::nullopt;
  return wrapping_abs(*n);
}

}  // namespace quarvel::ops
