#include "ops/universes.hpp"

#include <atomic>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/unordered/unordered_flat_map.hpp>

#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/refs/context.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "ops/reading.hpp"
#include "syntax/pool.hpp"

namespace quarvel::ops {

namespace {

// An integer value of a data card, within the i64 range.
std::optional<int64_t> integer(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  return scan::whole(*value);
}

// The values of `tokens` with their shortcuts expanded, a word that is neither a number nor a
// shortcut read as NaN, when they read and are no more than `limit`: counted first, so that a
// long repeat is never written out.
std::optional<Expanded> expanded(const Card& card, const std::vector<uint32_t>& tokens,
                                 size_t limit) {
  std::expected<ValueCount, ReadError> count =
      values::count(card, tokens, values::OtherWords::NoValue);
  if (!count || count->size > limit) return std::nullopt;
  std::expected<Expanded, ReadError> values =
      values::expand(card, tokens, values::OtherWords::NoValue);
  if (!values) return std::nullopt;
  return *std::move(values);
}

// The values that the data cards give the cells for their universes, by the cells' positions,
// a jumped entry or none as none.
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
        at_[i] = (*values)[i];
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
    if (cell) at_[*cell] = (*values)[column];
  }

  Expanded take() { return std::move(at_); }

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
  Expanded at_;
  boost::unordered_flat_map<int64_t, size_t, FxHash> ids_;
};

// The U (`role` Definition) or FILL (Reference) column of a vertical table's header, when it
// has one.
std::optional<size_t> universe_column(const VerticalHeader& header, Role role) {
  for (size_t i = 0; i < header.columns.size(); ++i)
    if (header.columns[i] && header.columns[i]->kind == IdKind::Universe &&
        header.columns[i]->role == role)
      return i;
  return std::nullopt;
}

bool is_u_card(const std::optional<DataHead>& head) {
  return head && head->name == "u" && !head->number;
}

// Whether a data card of the deck may give what `first` tells from the kind and text of its
// first real token. Most decks have none, and are spared reading every card.
template <class First>
bool any_data_card(const Cst& cst, const First& first) {
  std::atomic<bool> found = false;
  walk_pieces(cst.size(), [&](size_t, size_t begin, size_t end) {
    for (auto [slot, kind] : cst.entries(begin, end)) {
      if (found.load(std::memory_order_relaxed)) return;
      const Card* card = kind == CardKind::Data ? cst.get(slot) : nullptr;
      if (!card) continue;
      size_t at = tokens::next_real(*card, 0);
      if (at < card->tokens().size() && first(card->tokens()[at].kind, card->token_text(at)))
        found.store(true, std::memory_order_relaxed);
    }
  });
  return found.load();
}

// Whether a cell card says `n LIKE`: the word stands second or not at all, so that no other
// token need be looked at.
bool says_like(const Card& card) {
  size_t second = tokens::next_real(card, tokens::next_real(card, 0) + 1);
  return second < card.tokens().size() && ascii::iequals(card.token_text(second), "like");
}

// A U card, or the `#` card of a vertical table.
bool may_give_universes(const Cst& cst) {
  return any_data_card(cst, [](TokenKind kind, std::string_view text) {
    return kind == TokenKind::Hash || (kind == TokenKind::Word && ascii::iequals(text, "u"));
  });
}

// The entries of a FILL data card, at most `limit`: a universe each, with the transform
// written after it, and none for a jumped entry, a 0 or a value that is no integer. None when
// the card does not read or holds more entries.
std::optional<std::vector<std::optional<Fill::Single>>> fill_entries(const Card& card,
                                                                     const DataHead& head,
                                                                     size_t limit) {
  std::vector<std::optional<Fill::Single>> out;
  std::vector<uint32_t> values;
  auto flush = [&] {
    std::optional<Expanded> read = expanded(card, values, limit - out.size());
    if (!read) return false;
    for (const std::optional<double>& v : *read) {
      std::optional<int64_t> u = integer(v);
      out.emplace_back();
      if (u && *u != 0) out.back() = Fill::Single{*u, std::nullopt};
    }
    values.clear();
    return true;
  };
  size_t n = card.tokens().size();
  for (size_t i = tokens::next_real(card, head.body_start); i < n;) {
    if (card.tokens()[i].kind != TokenKind::LParen) {
      values.push_back(static_cast<uint32_t>(i));
      i = tokens::next_real(card, i + 1);
      continue;
    }
    size_t close = i;
    while (close < n && card.tokens()[close].kind != TokenKind::RParen)
      ++close;
    // The group belongs to the number just before it.
    std::optional<size_t> number;
    if (!values.empty() && card.tokens()[values.back()].kind == TokenKind::Number)
      number = values.back();
    if (!flush()) return std::nullopt;
    if (number && !out.empty() && out.back())
      if (auto fill = param::read_fill(card, *number, close + 1, head.starred))
        if (const auto* single = std::get_if<Fill::Single>(&fill->form)) out.back() = *single;
    i = tokens::next_real(card, close + 1);
  }
  if (!flush()) return std::nullopt;
  return out;
}

// The universes that U cards and the U columns of vertical tables (`role` Definition), or the
// FILL columns (Reference), give the cells.
Expanded given_universes(const Model& model, std::span<const uint32_t> cells, Role role) {
  if (!may_give_universes(model.cst())) return {};
  Given given(model, cells);
  Context context = Context::build(model.cst());
  // The rows each table has had so far: a row without a key is the cell at that position.
  std::vector<size_t> rows(context.headers.size());
  model.cst().each_data_card(0, [&](uint32_t slot, const Card& card) {
    if (auto table = context.vertical.find(slot); table != context.vertical.end()) {
      const VerticalHeader& header = context.headers[table->second.header];
      std::optional<size_t> column = universe_column(header, role);
      std::vector<std::vector<size_t>> lines = refs::lines(card);
      for (size_t l = table->second.is_header ? 1 : 0; l < lines.size(); ++l)
        if (size_t position = rows[table->second.header]++; column)
          given.row(card, lines[l], header.columns.size(), *column, position);
      return false;
    }
    std::optional<DataHead> head = data::head(card);
    if (role == Role::Definition && is_u_card(head)) given.horizontal(card, head->body_start);
    return false;
  });
  return given.take();
}

}  // namespace

std::vector<std::optional<Fill::Single>> given_fills(const Model& model,
                                                     std::span<const uint32_t> cells) {
  std::vector<std::optional<Fill::Single>> out;
  if (!any_data_card(model.cst(), [](TokenKind kind, std::string_view text) {
        return kind == TokenKind::Star || kind == TokenKind::Hash ||
               (kind == TokenKind::Word && ascii::iequals(text, "fill"));
      }))
    return out;
  model.cst().each_data_card(0, [&](uint32_t, const Card& card) {
    std::optional<DataHead> head = data::head(card);
    if (!head || head->name != "fill" || head->number) return false;
    if (auto entries = fill_entries(card, *head, cells.size())) {
      out.resize(cells.size());
      for (size_t i = 0; i < entries->size(); ++i)
        if ((*entries)[i]) out[i] = (*entries)[i];
    }
    return false;
  });
  Expanded column = given_universes(model, cells, Role::Reference);
  for (size_t i = 0; i < column.size(); ++i)
    if (std::optional<int64_t> u = integer(column[i]); u && *u != 0) {
      out.resize(cells.size());
      if (!out[i]) out[i] = Fill::Single{*u, std::nullopt};
    }
  return out;
}

CellUniverses::CellUniverses(const Model& model, std::span<const uint32_t> cells)
    : at_(cells.size()) {
  // Each cell's own U parameter; the cells without one that say LIKE n BUT, by piece.
  std::vector<std::vector<std::pair<size_t, int64_t>>> likes(pieces_for(cells.size()));
  auto read = [&](size_t piece, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Card& card = *model.cst().get(cells[i]);
      if (may_name(card, "u")) {
        auto u = view::Cell{&model, cells[i]}.universe();
        if (!u || *u) at_[i] = {u ? std::optional(**u) : std::nullopt, From::Parameter};
      }
      if (at_[i].from == From::Nowhere && says_like(card))
        if (std::optional<int64_t> n = cell::layout(card).like) likes[piece].push_back({i, *n});
    }
  };
  walk_pieces(cells.size(), read);
  for (const Entry& e : at_)
    if (e.from == From::Parameter && e.universe) named_.push_back(wrapping_abs(*e.universe));

  Expanded given = given_universes(model, cells, Role::Definition);
  for (size_t i = 0; i < given.size(); ++i) {
    if (!given[i]) continue;
    std::optional<int64_t> u = integer(given[i]);
    if (u && *u != 0) named_.push_back(wrapping_abs(*u));
    if (at_[i].from == From::Nowhere) at_[i] = {u, From::DataCard};
  }

  std::vector<std::pair<size_t, int64_t>> all;
  for (auto& piece : likes)
    all.insert(all.end(), piece.begin(), piece.end());
  if (!all.empty()) inherit(model, cells, all);
}

void CellUniverses::inherit(const Model& model, std::span<const uint32_t> cells,
                            const std::vector<std::pair<size_t, int64_t>>& likes) {
  const IdMap& index = model.index(IdKind::Cell);
  // The slot of the cell each LIKE cell names, looked up on the pool: most lookups miss the
  // cache.
  std::vector<std::optional<uint32_t>> named(likes.size());
  walk_pieces(likes.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k)
      if (auto found = index.find(likes[k].second); found != index.end()) named[k] = found->second;
  });
  // Their positions among the cells, found in one pass over the cells: most decks have few
  // LIKE cells and many cells. Each slot stands once among the cells, so the pieces write apart.
  boost::unordered_flat_map<uint32_t, size_t, FxHash> position;
  for (const std::optional<uint32_t>& slot : named)
    if (slot) position.emplace(*slot, cells.size());
  walk_pieces(cells.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      if (auto found = position.find(cells[i]); found != position.end()) found->second = i;
  });
  // By the position of each LIKE cell, the position of the cell it names when that is one of
  // `cells`.
  boost::unordered_flat_map<size_t, std::optional<size_t>, FxHash> target;
  target.reserve(likes.size());
  for (size_t k = 0; k < likes.size(); ++k) {
    std::optional<size_t> at;
    if (named[k])
      if (size_t p = position.at(*named[k]); p != cells.size()) at = p;
    target.emplace(likes[k].first, at);
  }
  // A chain of LIKE cells takes the universe of the first cell along it that says where its
  // own comes from; a chain that loops takes none. Each cell of it is settled once.
  for (const auto& [start, n] : likes) {
    if (at_[start].from != From::Nowhere) continue;
    std::vector<size_t> chain{start};
    IdSet seen{static_cast<int64_t>(start)};
    std::optional<int64_t> universe;
    for (std::optional<size_t> next = target.at(start); next; next = target.at(*next)) {
      if (at_[*next].from != From::Nowhere) {
        universe = at_[*next].universe;
        break;
      }
      if (!target.contains(*next) || !seen.insert(static_cast<int64_t>(*next)).second) break;
      chain.push_back(*next);
    }
    for (size_t i : chain)
      at_[i] = {universe, From::Like};
  }
}

std::optional<int64_t> CellUniverses::of(size_t position) const {
  const std::optional<int64_t>& u = at_[position].universe;
  return u ? std::optional(wrapping_abs(*u)) : std::nullopt;
}

std::optional<int64_t> CellUniverses::given(size_t position) const {
  return at_[position].from == From::DataCard ? at_[position].universe : std::nullopt;
}

}  // namespace quarvel::ops
