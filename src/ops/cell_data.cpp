#include "ops/cell_data.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "core/readers/range.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"
#include "edit/line_end.hpp"
#include "edit/vectors.hpp"
#include "edit/wrap.hpp"

namespace quarvel::ops {

namespace {

// The cards a per-cell card is read with: the energy bounds and parameters of weight windows,
// the DXTRAN spheres, the magnetic fields and the times of the temperatures.
struct RunCard {
  std::string_view card;
  std::string_view run;
};
constexpr RunCard kRunCards[] = {
    {"wwn", "wwe"}, {"wwn", "wwp"}, {"dxc", "dxt"}, {"bflcl", "bfld"}, {"tmp", "thtme"}};

// The particle designator of a data card, lower case; empty without one.
std::string particles(const Card& card, const DataHead& head) {
  std::string out;
  if (head.particles)
    for (char c : card.token_text(*head.particles))
      out += ascii::lower(c);
  return out;
}

// The integer entries of a TRCL or LAT card at `positions`: none for a jumped entry, a 0 or a
// value that is no integer. Empty when the card does not read.
std::vector<std::optional<int64_t>> integers(const Card& card, size_t first,
                                             std::span<const uint64_t> positions) {
  std::vector<uint32_t> words;
  for (size_t i : RealTokens(card, {first, card.tokens().size()}))
    words.push_back(static_cast<uint32_t>(i));
  std::vector<std::optional<int64_t>> out;
  auto picked = values::pick(card, words, positions);
  if (!picked) return out;
  for (const values::Picked& p : *picked) {
    out.emplace_back();
    // 2^63: the first magnitude past the range.
    if (p.value && *p.value != 0 && *p.value == std::trunc(*p.value) &&
        std::fabs(*p.value) < 9223372036854775808.0)
      out.back() = static_cast<int64_t>(*p.value);
  }
  return out;
}

// The cells' TRCL and LAT that the card in `slot`, whose values start at `first`, gives.
void read_given(CellData& data, const Card& card, const DataHead& head, size_t first,
                std::span<const uint64_t> positions) {
  std::vector<std::optional<int64_t>> values = integers(card, first, positions);
  if (values.empty()) return;
  if (data.given.empty()) data.given.resize(positions.size());
  for (size_t k = 0; k < values.size(); ++k) {
    if (!values[k]) continue;
    if (head.name == "lat") {
      data.given[k].lat = values[k];
    } else {
      data.given[k].trcl = values[k];
      data.given[k].trcl_starred = head.starred;
    }
  }
}

}  // namespace

bool CellData::needs(const Card& card, const DataHead& head) const {
  if (runs.empty()) return false;
  std::pair<std::string, std::string> key{head.name, particles(card, head)};
  return std::find(runs.begin(), runs.end(), key) != runs.end();
}

std::vector<uint64_t> positions_of(const Cst& cst, CardKind kind, std::span<const uint32_t> kept) {
  std::vector<uint64_t> out;
  out.reserve(kept.size());
  uint64_t n = 0;
  for (auto [slot, card_kind] : cst.entries()) {
    if (out.size() == kept.size()) break;
    if (card_kind != kind) continue;
    if (slot == kept[out.size()]) out.push_back(n);
    ++n;
  }
  return out;
}

std::optional<std::string> with_entries(const Card& card, size_t first,
                                        std::span<const uint64_t> positions, std::string_view eol) {
  Tokens tokens = card.tokens();
  size_t start = tokens::next_real(card, first);
  if (start == tokens.size()) return std::string(card.text());
  std::string written;
  auto put = [&](std::string_view entry) {
    if (!written.empty()) written += ' ';
    written += entry;
  };
  size_t last = tokens.size() - 1;
  if (vectors::digits_only(card, start)) {
    // Every value word is one entry: the kept ones are found without reading the others.
    for (uint64_t p : positions) {
      if (p >= tokens.size() - start) break;
      put(card.token_text(start + p));
    }
  } else {
    std::vector<uint32_t> words;
    for (size_t i : RealTokens(card, {start, tokens.size()}))
      words.push_back(static_cast<uint32_t>(i));
    last = words.back();
    // A word that is no number (`0.7V1` of EXT) is an entry of its own, written as it was.
    auto picked = values::pick(card, words, positions, values::OtherWords::NoValue);
    if (!picked) return std::nullopt;
    for (const values::Picked& p : *picked) {
      if (p.word)
        put(card.token_text(*p.word));
      else if (!p.value)
        put("J");
      else if (std::isfinite(*p.value))
        put(numtext::plain(*p.value));
      else
        return std::nullopt;
    }
  }
  if (written.empty()) return std::nullopt;
  std::string_view text = card.text();
  size_t from = tokens[start].start, to = tokens[last].end();
  return std::string(text.substr(0, from)) + edit::wrapped(text, from, to, written, eol) +
         std::string(text.substr(to));
}

CellData cell_data(const Model& model, std::span<const uint32_t> cells,
                   std::span<const uint32_t> surfaces) {
  CellData data;
  const Cst& cst = model.cst();
  std::string_view eol = edit::line_end(cst);
  for (uint8_t which : {uint8_t{0}, uint8_t{1}}) {
    std::vector<vectors::Target> targets = edit::vector_cards(model, which);
    if (targets.empty()) continue;
    std::vector<uint64_t> positions = which == 0 ? positions_of(cst, CardKind::Cell, cells)
                                                 : positions_of(cst, CardKind::Surface, surfaces);
    for (const vectors::Target& target : targets) {
      const auto* horizontal = std::get_if<vectors::Target::Horizontal>(&target.form);
      if (!horizontal) continue;
      const Card& card = *cst.get(horizontal->slot);
      std::optional<DataHead> head = data::head(card);
      if (!head) continue;
      // The universe and fill are written on the cells elsewhere; a PD card goes with its tally.
      if (head->name == "u" || head->name == "fill" || head->name == "pd") continue;
      if (head->name == "trcl" || head->name == "lat") {
        read_given(data, card, *head, horizontal->first_value, positions);
        continue;
      }
      std::optional<std::string> text = with_entries(card, horizontal->first_value, positions, eol);
      if (!text) continue;
      data.cards.emplace(horizontal->slot, *std::move(text));
      for (const RunCard& r : kRunCards)
        if (r.card == head->name) {
          std::pair<std::string, std::string> key{std::string(r.run), particles(card, *head)};
          if (std::find(data.runs.begin(), data.runs.end(), key) == data.runs.end())
            data.runs.push_back(std::move(key));
        }
    }
  }
  return data;
}

}  // namespace quarvel::ops
