#include "ops/cell_data.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "core/readers/cell.hpp"
#include "core/readers/range.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/refs/refs.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"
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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = ascii::lower(c);
  return out;
}

// The particle designator of a data card, lower case; empty without one.
std::string particles(const Card& card, const DataHead& head) {
  return head.particles ? lower(card.token_text(*head.particles)) : std::string();
}

// What an extraction does with the entries of a per-cell card or table column of this name.
enum class Use : uint8_t { Keep, OnCell, Leave };
Use use_of(std::string_view name) {
  // The universe and fill are written on the cells elsewhere; PD goes with its tally.
  if (name == "u" || name == "fill" || name == "pd") return Use::Leave;
  if (name == "trcl" || name == "lat") return Use::OnCell;
  return Use::Keep;
}

// An entry as the new deck writes it: a word as it was, a jump as J, a worked-out value in
// plain decimal; none for a value no card reads back.
std::optional<std::string> entry_text(const Card& card, const values::Picked& p) {
  if (p.word) return std::string(card.token_text(*p.word));
  if (!p.value) return "J";
  if (!std::isfinite(*p.value)) return std::nullopt;
  return numtext::plain(*p.value);
}

// The value words of a card from token `first` on.
std::vector<uint32_t> words_from(const Card& card, size_t first, size_t end) {
  std::vector<uint32_t> words;
  for (size_t i : RealTokens(card, {first, end}))
    words.push_back(static_cast<uint32_t>(i));
  return words;
}

// The text of a horizontal per-cell card whose values start at token `first`, holding only the
// wanted entries; the card as it is when it holds no values (`NONU` for every cell); none when
// its values do not read, cannot be written or none is left.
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
    uint64_t count = tokens.size() - start;
    for (uint64_t p : positions) {
      if (p >= count) break;
      put(card.token_text(start + p));
    }
  } else {
    std::vector<uint32_t> words = words_from(card, start, tokens.size());
    last = words.back();
    // A word that is no number (`0.7V1` of EXT) is an entry of its own, written as it was.
    auto picked = values::pick(card, words, positions, values::OtherWords::NoValue);
    if (!picked) return std::nullopt;
    for (const values::Picked& p : *picked) {
      std::optional<std::string> text = entry_text(card, p);
      if (!text) return std::nullopt;
      put(*text);
    }
  }
  if (written.empty()) return std::nullopt;
  std::string_view text = card.text();
  size_t from = tokens[start].start, to = tokens[last].end();
  return std::string(text.substr(0, from)) + edit::wrapped(text, from, to, written, eol) +
         std::string(text.substr(to));
}

// The bytes of a line of a card, its line break included.
edit::ByteRange line_range(const Card& card, std::span<const size_t> line) {
  std::string_view text = card.text();
  size_t start = text.rfind('\n', card.tokens()[line.front()].start);
  size_t end = text.find('\n', card.tokens()[line.back()].end());
  return {start == std::string_view::npos ? 0 : start + 1,
          end == std::string_view::npos ? text.size() : end + 1};
}

// The integer a TRCL or LAT entry names: none for a jump, a 0 or a value that is no integer.
std::optional<int64_t> integer(const std::optional<double>& value) {
  // 2^63: the first magnitude past the range.
  if (!value || *value == 0 || *value != std::trunc(*value) ||
      !(std::fabs(*value) < 9223372036854775808.0))
    return std::nullopt;
  return static_cast<int64_t>(*value);
}

}  // namespace

CellData::CellData(const Model& model, std::span<const uint32_t> cells,
                   std::span<const uint32_t> surfaces)
    : model_(model), cells_(cells), surfaces_(surfaces) {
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

const std::vector<uint64_t>& CellData::positions(bool surfaces) {
  std::optional<std::vector<uint64_t>>& at = surfaces ? surface_positions_ : cell_positions_;
  if (!at)
    at = positions_of(model_.cst(), surfaces ? CardKind::Surface : CardKind::Cell,
                      surfaces ? surfaces_ : cells_);
  return *at;
}

bool CellData::read(const Card& card, const std::optional<DataHead>& head,
                    std::vector<uint32_t>& kept) {
  if (head) {
    end_table(kept);
    const Rule* rule = refs::rule(head->name);
    if (!rule || rule->layout == Layout::Other) return false;
    horizontal(card, *head, kept);
    return true;
  }
  size_t first = tokens::next_real(card, 0);
  TokenKind kind = first < card.tokens().size() ? card.tokens()[first].kind : TokenKind::Other;
  if (kind == TokenKind::Hash) {
    end_table(kept);
    table_.push_back(card.slot());
    return true;
  }
  if (kind == TokenKind::Number && !table_.empty()) {
    table_.push_back(card.slot());
    return true;
  }
  end_table(kept);
  return false;
}

void CellData::finish(std::vector<uint32_t>& kept) {
  end_table(kept);
}

std::string_view CellData::text(const Card& card) const {
  auto written = texts_.find(card.slot());
  return written == texts_.end() ? card.text() : std::string_view(written->second);
}

bool CellData::is_run_card(const DataHead& head) {
  return std::any_of(std::begin(kRunCards), std::end(kRunCards),
                     [&](const RunCard& r) { return r.run == head.name; });
}

bool CellData::needs(const Card& card, const DataHead& head) const {
  std::pair<std::string, std::string> key{head.name, particles(card, head)};
  return std::find(runs_.begin(), runs_.end(), key) != runs_.end();
}

void CellData::given_entry(size_t cell, std::string_view column, bool starred,
                           const std::optional<double>& value) {
  std::optional<int64_t> n = integer(value);
  if (!n) return;
  if (given_.empty()) given_.resize(cells_.size());
  if (column == "lat") {
    given_[cell].lat = n;
  } else {
    given_[cell].trcl = n;
    given_[cell].trcl_starred = starred;
  }
}

void CellData::horizontal(const Card& card, const DataHead& head, std::vector<uint32_t>& kept) {
  Use use = use_of(head.name);
  if (use == Use::Leave) return;
  bool per_surface = refs::rule(head.name)->layout == Layout::PerSurface;
  const std::vector<uint64_t>& at = positions(per_surface);
  size_t first = vectors::first_value(card, head.body_start);
  if (use == Use::OnCell) {
    auto picked = values::pick(card, words_from(card, first, card.tokens().size()), {at});
    if (!picked) return;
    for (size_t k = 0; k < picked->size(); ++k)
      given_entry(k, head.name, head.starred, (*picked)[k].value);
    return;
  }
  std::optional<std::string> text = with_entries(card, first, at, edit::line_end(model_.cst()));
  if (!text) return;
  texts_.emplace(card.slot(), *std::move(text));
  kept.push_back(card.slot());
  for (const RunCard& r : kRunCards)
    if (r.card == head.name) {
      std::pair<std::string, std::string> key{std::string(r.run), particles(card, head)};
      if (std::find(runs_.begin(), runs_.end(), key) == runs_.end()) runs_.push_back(key);
    }
}

std::optional<CellData::Table> CellData::read_table(std::span<const uint32_t> cards) const {
  const Cst& cst = model_.cst();
  const Card& header = *cst.get(cards.front());
  std::vector<std::vector<size_t>> header_lines = refs::lines(header);
  if (header_lines.empty()) return std::nullopt;
  Table table;
  // A column is a name word with its particles, and the `*` before it.
  const std::vector<size_t>& names = header_lines.front();
  for (size_t i = 1; i < names.size(); ++i) {
    size_t tok = names[i];
    if (header.tokens()[tok].kind != TokenKind::Word || refs::after_colon(header, tok)) {
      if (!table.columns.empty() && header.tokens()[tok].kind != TokenKind::Star)
        table.columns.back().last = tok;
      continue;
    }
    bool starred = header.tokens()[names[i - 1]].kind == TokenKind::Star;
    std::string name = lower(header.token_text(tok));
    table.columns.push_back(
        {std::string(scan::split_name(name).prefix), starred ? names[i - 1] : tok, tok, starred});
  }
  table.per_surface = refs::vertical_header(header).per_surface;
  size_t width = table.columns.size() + 1;
  for (size_t c = 0; c < cards.size(); ++c) {
    const Card& card = *cst.get(cards[c]);
    std::vector<std::vector<size_t>> lines = c == 0 ? header_lines : refs::lines(card);
    for (size_t l = c == 0 ? 1 : 0; l < lines.size(); ++l) {
      std::optional<int64_t> key;
      if (lines[l].size() == width) key = scan::int_at(card, lines[l].front());
      table.rows.push_back({c, std::move(lines[l]), key});
    }
  }
  table.header_line = std::move(header_lines.front());
  return table;
}

void CellData::end_table(std::vector<uint32_t>& kept) {
  if (table_.empty()) return;
  std::vector<uint32_t> cards = std::exchange(table_, {});
  std::optional<Table> table = read_table(cards);
  if (!table || table->rows.empty()) return;
  const Cst& cst = model_.cst();
  bool keyed = std::all_of(table->rows.begin(), table->rows.end(),
                           [](const Table::Row& r) { return r.key.has_value(); });
  // The rows of the kept cells or surfaces: by key when every row has one, else by position.
  // A row of no card of the deck (a key that names none, a position past the last card) stays
  // behind: MCNP refuses it.
  std::vector<bool> stays(table->rows.size());
  std::vector<std::optional<size_t>> cell(table->rows.size());
  const std::vector<uint64_t>& at = positions(table->per_surface);
  for (size_t r = 0; r < table->rows.size(); ++r) {
    std::optional<size_t> kept;
    if (keyed) {
      kept = kept_index(table->per_surface, *table->rows[r].key);
    } else if (auto found = std::lower_bound(at.begin(), at.end(), r);
               found != at.end() && *found == r) {
      kept = static_cast<size_t>(found - at.begin());
    }
    stays[r] = kept.has_value();
    if (!table->per_surface) cell[r] = kept;
  }
  std::vector<size_t> kept_columns;
  bool rewrite = false;
  for (size_t c = 0; c < table->columns.size(); ++c) {
    if (use_of(table->columns[c].name) == Use::Keep)
      kept_columns.push_back(c);
    else
      rewrite = true;
  }
  // The rows written anew without the columns that do not stay: a key, then the kept values.
  std::vector<std::string> rows(rewrite ? table->rows.size() : 0);
  size_t offset = keyed ? 1 : 0;
  // A row's entries, a key and a value per column: those past them stay behind.
  std::vector<uint64_t> every(table->columns.size() + offset);
  std::iota(every.begin(), every.end(), 0);
  for (size_t r = 0; rewrite && r < table->rows.size(); ++r) {
    if (!stays[r]) continue;
    const Table::Row& row = table->rows[r];
    const Card& card = *cst.get(cards[row.card]);
    std::vector<uint32_t> words(row.tokens.begin(), row.tokens.end());
    auto picked = values::pick(card, words, every, values::OtherWords::NoValue);
    if (!picked) return;
    auto put = [&](size_t at) {
      if (at >= picked->size()) return true;
      std::optional<std::string> text = entry_text(card, (*picked)[at]);
      if (text) rows[r] += (rows[r].empty() ? "" : " ") + *text;
      return text.has_value();
    };
    if (keyed && !put(0)) return;
    for (size_t c : kept_columns)
      if (!put(offset + c)) return;
    for (size_t c = 0; c < table->columns.size() && cell[r]; ++c)
      if (use_of(table->columns[c].name) == Use::OnCell && offset + c < picked->size())
        given_entry(*cell[r], table->columns[c].name, table->columns[c].starred,
                    (*picked)[offset + c].value);
  }
  if (kept_columns.empty() || std::find(stays.begin(), stays.end(), true) == stays.end()) return;

  std::string_view eol = edit::line_end(cst);
  // A line put in place of `range`, with the line break it had.
  auto replace = [&](std::string& out, std::string_view text, edit::ByteRange range,
                     std::string_view line) {
    out += line;
    if (text.substr(range.start, range.end - range.start).ends_with('\n')) out += eol;
  };
  size_t r = 0;
  for (size_t c = 0; c < cards.size(); ++c) {
    const Card& card = *cst.get(cards[c]);
    std::string_view text = card.text();
    std::string out;
    size_t pos = 0;
    bool any = c == 0;
    if (c == 0 && rewrite) {
      const Card& header = card;
      edit::ByteRange range = line_range(header, table->header_line);
      std::string line = "#";
      for (size_t k : kept_columns) {
        const Table::Column& column = table->columns[k];
        size_t from = header.tokens()[column.from].start, to = header.tokens()[column.last].end();
        line += " " + std::string(text.substr(from, to - from));
      }
      out += text.substr(0, range.start);
      replace(out, text, range, line);
      pos = range.end;
    }
    for (; r < table->rows.size() && table->rows[r].card == c; ++r) {
      edit::ByteRange range = line_range(card, table->rows[r].tokens);
      out += text.substr(pos, range.start - pos);
      pos = range.end;
      if (!stays[r]) continue;
      any = true;
      if (rewrite)
        replace(out, text, range, rows[r]);
      else
        out += text.substr(range.start, range.end - range.start);
    }
    if (!any) continue;
    out += text.substr(pos);
    texts_.emplace(cards[c], std::move(out));
    kept.push_back(cards[c]);
  }
}

std::optional<size_t> CellData::kept_index(bool surfaces, int64_t id) {
  std::optional<IdIndex>& index = surfaces ? kept_surface_ids_ : kept_cell_ids_;
  if (!index) {
    index.emplace();
    std::span<const uint32_t> kept = surfaces ? surfaces_ : cells_;
    for (size_t k = 0; k < kept.size(); ++k) {
      const Card& card = *model_.cst().get(kept[k]);
      if (std::optional<int64_t> own = surfaces ? surface::layout(card).id : cell::id(card))
        index->emplace(*own, k);
    }
  }
  auto found = index->find(id);
  return found == index->end() ? std::nullopt : std::optional(found->second);
}

}  // namespace quarvel::ops
