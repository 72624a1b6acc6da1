#include "ops/universes.hpp"

#include <cmath>
#include <span>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/refs/context.hpp"
#include "core/text/ascii.hpp"
#include "ops/reading.hpp"

namespace quarvel::ops {

namespace {

// An integer value of a data card, within the i64 range.
std::optional<int64_t> integer(const std::optional<double>& value) {
  // 2^63: the first magnitude past the range.
  if (!value || *value != std::trunc(*value) || !(std::fabs(*value) < 9223372036854775808.0))
    return std::nullopt;
  return static_cast<int64_t>(*value);
}

std::optional<int64_t> universe_entry(const std::optional<double>& value) {
  std::optional<int64_t> n = integer(value);
  return n ? std::optional(wrapping_abs(*n)) : std::nullopt;
}

// The values of `tokens` with their shortcuts expanded, when they read and are no more than
// `limit`: counted first, so that a long repeat is never written out.
std::optional<Expanded> expanded(const Card& card, const std::vector<uint32_t>& tokens,
                                 size_t limit) {
  std::expected<ValueCount, ReadError> count = values::count(card, tokens);
  if (!count || count->size > limit) return std::nullopt;
  std::expected<Expanded, ReadError> values = values::expand(card, tokens);
  if (!values) return std::nullopt;
  return *std::move(values);
}

// The universes that the data cards give the cells, by the cells' positions.
class Given {
 public:
  Given(const Model& model, std::span<const uint32_t> cells)
      : model_(model), cells_(cells), at_(cells.size()) {}

  // A U card: one entry per cell, in the cells' order. MCNP refuses a card with more entries
  // than cells, and so it gives none here.
  void horizontal(const Card& card, size_t body_start) {
    if (std::optional<Expanded> values = expanded(
            card, Values{&card, body_start, card.tokens().size()}.word_tokens(), at_.size()))
      for (size_t i = 0; i < values->size(); ++i)
        at_[i] = universe_entry((*values)[i]);
  }

  // A row of a vertical table whose column `column` of `columns` is U: a row of one value
  // more than the columns starts with the cell's id, any other is the cell at `position`.
  void row(const Card& card, std::span<const size_t> tokens, size_t columns, size_t column,
           size_t position) {
    std::vector<uint32_t> words(tokens.begin(), tokens.end());
    std::optional<Expanded> values = expanded(card, words, columns + 1);
    if (!values) return;
    std::optional<size_t> cell;
    if (values->size() == columns + 1) {
      std::optional<int64_t> id = integer(values->front());
      cell = id ? index_of(*id) : std::nullopt;
      ++column;
    } else if (values->size() == columns && position < at_.size()) {
      cell = position;
    }
    if (cell) at_[*cell] = universe_entry((*values)[column]);
  }

  std::vector<std::optional<int64_t>> take() { return std::move(at_); }

 private:
  std::optional<size_t> index_of(int64_t id) {
    if (ids_.empty())
      for (size_t i = 0; i < cells_.size(); ++i)
        if (std::optional<int64_t> own = cell::id(*model_.cst().get(cells_[i])))
          ids_.emplace(*own, i);
    auto found = ids_.find(id);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
  }

  const Model& model_;
  std::span<const uint32_t> cells_;
  std::vector<std::optional<int64_t>> at_;
  boost::unordered_flat_map<int64_t, size_t, FxHash> ids_;
};

// The U column of a vertical table's header, when it has one.
std::optional<size_t> u_column(const VerticalHeader& header) {
  for (size_t i = 0; i < header.columns.size(); ++i)
    if (header.columns[i] && header.columns[i]->kind == IdKind::Universe &&
        header.columns[i]->role == Role::Definition)
      return i;
  return std::nullopt;
}

bool is_u_card(const std::optional<DataHead>& head) {
  return head && head->name == "u" && !head->number;
}

// Whether a data card may give cells universes: a U card, or the `#` card of a vertical table,
// told by their first token alone. Most decks have none, and are spared the deck's context.
bool may_give_universes(const Cst& cst) {
  bool found = false;
  cst.each_data_card(0, [&](uint32_t, const Card& card) {
    size_t first = tokens::next_real(card, 0);
    if (first == card.tokens().size()) return false;
    TokenKind kind = card.tokens()[first].kind;
    found = kind == TokenKind::Hash ||
            (kind == TokenKind::Word && ascii::iequals(card.token_text(first), "u"));
    return found;
  });
  return found;
}

std::vector<std::optional<int64_t>> given_universes(const Model& model,
                                                    std::span<const uint32_t> cells) {
  if (!may_give_universes(model.cst())) return {};
  Given given(model, cells);
  Context context = Context::build(model.cst());
  // The rows each table has had so far: a row without a key is the cell at that position.
  std::vector<size_t> rows(context.headers.size());
  model.cst().each_data_card(0, [&](uint32_t slot, const Card& card) {
    if (auto table = context.vertical.find(slot); table != context.vertical.end()) {
      const VerticalHeader& header = context.headers[table->second.header];
      std::optional<size_t> column = u_column(header);
      std::vector<std::vector<size_t>> lines = refs::lines(card);
      for (size_t l = table->second.is_header ? 1 : 0; l < lines.size(); ++l)
        if (size_t position = rows[table->second.header]++; column)
          given.row(card, lines[l], header.columns.size(), *column, position);
      return false;
    }
    std::optional<DataHead> head = data::head(card);
    if (is_u_card(head)) given.horizontal(card, head->body_start);
    return false;
  });
  return given.take();
}

}  // namespace

CellUniverses::CellUniverses(const Model& model, std::span<const uint32_t> cells)
    : model_(&model), cells_(cells), given_(given_universes(model, cells)) {
}

std::optional<int64_t> CellUniverses::of(size_t position) const {
  uint32_t slot = cells_[position];
  std::optional<int64_t> given = given_.empty() ? std::nullopt : given_[position];
  if (!may_name(*model_->cst().get(slot), "u")) return given;
  auto u = view::Cell{model_, slot}.universe();
  if (!u) return std::nullopt;
  return *u ? std::optional(wrapping_abs(**u)) : given;
}

}  // namespace quarvel::ops
