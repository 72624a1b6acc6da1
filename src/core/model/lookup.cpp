#include <algorithm>
#include <array>
#include <span>

#include "core/model/lookup.hpp"
#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/readers/data.hpp"
#include "core/readers/param.hpp"
#include "core/readers/tokens.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"

namespace quarvel {

namespace {

// The path after `FILE =` on a READ card: raw text up to white space.
std::string read_path(const Card& card) {
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  for (size_t i = 0; i < n; ++i) {
    if (tokens[i].kind != TokenKind::Word || !ascii::iequals(card.token_text(i), "file")) continue;
    size_t equals = tokens::next_real(card, i + 1);
    if (equals == n || tokens[equals].kind != TokenKind::Equals) continue;
    size_t value = tokens::next_real(card, equals + 1);
    if (value == n) return {};
    std::string_view rest = card.text().substr(tokens[value].start);
    size_t end = 0;
    while (end < rest.size() && !white_space::at_start(rest.substr(end)))
      ++end;
    return std::string(rest.substr(0, end));
  }
  return {};
}

// The document position after the last cell or surface card: data cards are looked up from
// there, so that a cell parameter of the cell block is never taken for a data card.
size_t data_block_start(const Cst& cst) {
  size_t start = 0;
  for (CardKind kind : {CardKind::Cell, CardKind::Surface})
    if (std::optional<size_t> last = cst.last_of(kind)) start = std::max(start, *last + 1);
  return start;
}

std::string_view without_stars(std::string_view s) {
  return s.substr(std::min(s.find_first_not_of('*'), s.size()));
}

bool is_table(const Card& card) {
  size_t first = tokens::next_real(card, 0);
  return first < card.tokens().size() && card.tokens()[first].kind == TokenKind::Hash;
}

// Whether a column word of a vertical-format table (not a particle designator), leading `*`
// dropped, is one of `names` (lower case).
bool table_names(const Card& card, std::span<const std::string_view> names) {
  Tokens tokens = card.tokens();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::Word || refs::after_colon(card, i)) continue;
    std::string_view word = without_stars(card.token_text(i));
    for (std::string_view name : names)
      if (ascii::iequals(word, name)) return true;
  }
  return false;
}

// A name split at its first `:` into the name and the particles after it.
std::pair<std::string_view, std::optional<std::string_view>> split_particles(
    std::string_view name) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {name, std::nullopt};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// Whether a particle designator names at least one of the comma-separated particles.
bool names_any(std::string_view designator, std::string_view particles) {
  for (size_t from = 0;;) {
    size_t comma = particles.find(',', from);
    if (param::names_particle(designator, particles.substr(from, comma - from))) return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

// The data cards that can give a cell parameter for every cell (READ may hold one too).
constexpr std::array<std::string_view, 5> kCellParams = {"u", "fill", "trcl", "imp", "lat"};

bool is_cell_param(std::string_view name) {
  return std::ranges::find(kCellParams, name) != kCellParams.end();
}

}  // namespace

namespace model {

bool vertical_names_cell_param(const Card& card) {
  return is_table(card) && table_names(card, kCellParams);
}

}  // namespace model

std::vector<ReadFile> Model::read_files() const {
  std::vector<ReadFile> out;
  for (auto [slot, kind] : cst_.entries()) {
    if (kind != CardKind::Cell && kind != CardKind::Surface && kind != CardKind::Data) continue;
    const Card* card = cst_.get(slot);
    if (card && model::is_read_card(*card)) out.push_back({read_path(*card), slot});
  }
  return out;
}

namespace {

// Whether the slot holds a data card with a numbered head of the mnemonic `name`.
bool numbered_data_card(const Cst& cst, uint32_t slot, std::string_view name) {
  const Card* card = cst.get(slot);
  if (!card || card->kind() != CardKind::Data) return false;
  std::optional<DataHead> head = data::head(*card);
  return head && head->name == name && head->number;
}

}  // namespace

std::optional<view::Material> Model::material_at(uint32_t slot) const {
  if (!numbered_data_card(cst_, slot, "m")) return std::nullopt;
  return view::Material{this, slot};
}

std::optional<view::Transform> Model::transform_at(uint32_t slot) const {
  if (!numbered_data_card(cst_, slot, "tr")) return std::nullopt;
  return view::Transform{this, slot};
}

std::optional<size_t> Model::line_of(uint32_t slot) const {
  size_t line = 1;
  for (auto [s, kind] : cst_.entries()) {
    const Card* card = cst_.get(s);
    if (!card) continue;
    std::string_view text = card->text();
    if (s == slot) {
      size_t first = tokens::next_real(*card, 0);
      size_t before = first < card->tokens().size() ? card->tokens()[first].start : 0;
      return line + std::count(text.begin(), text.begin() + before, '\n');
    }
    line += std::count(text.begin(), text.end(), '\n');
  }
  return std::nullopt;
}

std::optional<view::DataCard> Model::data_card(std::string_view name) const {
  auto [wanted, particles] = split_particles(without_stars(white_space::trim(name)));
  // `+F6` is tally 6: the `+` is a prefix, as `*` is.
  if (wanted.starts_with('+')) wanted.remove_prefix(1);
  std::optional<view::DataCard> out;
  cst_.each_data_card(data_block_start(cst_), [&](uint32_t slot, const Card& card) {
    std::optional<DataHead> head = data::head(card);
    if (!head || !ascii::iequals(data::name_word(card, *head), wanted)) return false;
    if (particles &&
        !(head->particles && ascii::iequals(card.token_text(*head->particles), *particles)))
      return false;
    out = view::DataCard{this, slot};
    return true;
  });
  return out;
}

std::vector<view::DataCard> Model::data_cards() const {
  std::vector<view::DataCard> out;
  cst_.each_data_card(0, [&](uint32_t slot, const Card&) {
    out.push_back({this, slot});
    return false;
  });
  return out;
}

std::vector<view::DataCard> Model::cell_parameter_cards() const {
  std::vector<view::DataCard> out;
  cst_.each_data_card(0, [&](uint32_t slot, const Card& card) {
    std::optional<DataHead> head = data::head(card);
    bool gives = head ? !head->number && (is_cell_param(head->name) || head->name == "read")
                      : model::vertical_names_cell_param(card);
    if (gives) out.push_back({this, slot});
    return false;
  });
  return out;
}

std::optional<std::string> Model::data_card_giving(std::string_view key) const {
  std::string folded(without_stars(ascii::trim(key)));
  for (char& c : folded)
    c = ascii::lower(c);
  auto [name, particles] = split_particles(folded);
  if (!is_cell_param(name)) return std::nullopt;
  std::optional<std::string> out;
  cst_.each_data_card(data_block_start(cst_), [&](uint32_t, const Card& card) {
    std::optional<DataHead> head = data::head(card);
    if (!head) {
      if (is_table(card) && table_names(card, {&name, 1})) out = "#";
      return out.has_value();
    }
    if (head->number || head->name != name) return false;
    std::optional<std::string_view> designator;
    if (head->particles) designator = card.token_text(*head->particles);
    if (particles && designator && !names_any(*designator, *particles)) return false;
    out = std::string(card.token_text(head->name_token));
    if (designator) *out += ":" + std::string(*designator);
    return true;
  });
  return out;
}

}  // namespace quarvel
