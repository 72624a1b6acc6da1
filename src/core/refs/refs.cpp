/*
 * Finds the ids one data card holds. card_refs looks the card's mnemonic up in RULES and records
 * the number in the name word when the rule gives it a role. It then reads the body in the way the
 * rule's BodyRule alternative picks, either through the generic readers or through one of the
 * specialised readers that reader_of returns. A data card without a head is read as a row card of
 * a vertical-format table: the Context maps its slot to a VerticalHeader built earlier by
 * vertical_header, and lines splits the card into rows that are matched against the header's
 * columns. Everything found goes into one CardRefs.
 */
#include "core/refs/refs.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/readers/data.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/refs/context.hpp"
#include "core/refs/ref_readers.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::refs {

// Walks back over trivia, so only the nearest real token before i decides. At i == 0, or when only
// trivia stands before i, the answer is false.
bool after_colon(const Card& card, size_t i) {
  Tokens tokens = card.tokens();
  while (i > 0) {
    const Token& t = tokens[--i];
    if (!t.is_trivia()) return t.kind == TokenKind::Colon;
  }
  return false;
}

// Linear search of the table; the first row whose name matches byte for byte is returned.
const Rule* rule(std::string_view name) {
  for (const Rule& r : RULES)
    if (r.name == name) return &r;
  return nullptr;
}

// Only a Word token of exactly one letter counts, so a longer word such as `sp` is no option.
// `next` is the raw index after the letter and may be trivia.
std::optional<Option> option(const Card& card, size_t start) {
  size_t i = tokens::next_real(card, start);
  if (i == card.tokens().size() || card.tokens()[i].kind != TokenKind::Word) return std::nullopt;
  std::string_view text = card.token_text(i);
  if (text.size() != 1) return std::nullopt;
  char letter = ascii::lower(text[0]);
  if (std::string_view("ahlqst").find(letter) == std::string_view::npos) return std::nullopt;
  return Option{letter, i + 1};
}

std::optional<int64_t> distribution_word(std::string_view text) {
  // A lone `d` is too short and gives none.
  if (text.size() < 2 || ascii::lower(text[0]) != 'd') return std::nullopt;
  std::string_view digits = text.substr(1);
  if (!ascii::all_digits(digits)) return std::nullopt;
  int64_t value = 0;
  // all_digits already passed, so the only failure left here is overflow: a digit string too long
  // for int64_t gives none.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// A row ends when the text between the previous token's end and this token's start holds a
// newline. Rows are pushed only when non-empty, so blank lines and lines that hold only trivia add
// no rows. `gap` starts at 0, so text before the first token is checked as well.
std::vector<std::vector<size_t>> lines(const Card& card) {
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  std::vector<std::vector<size_t>> rows;
  std::vector<size_t> row;
  size_t gap = 0;  // where the text after the previous token starts
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (text.substr(gap, tokens[i].start - gap).find('\n') != std::string_view::npos &&
        !row.empty())
      rows.push_back(std::exchange(row, {}));
    if (!tokens[i].is_trivia()) row.push_back(i);
    gap = tokens[i].end();
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

// Only the first row is read as the header.
VerticalHeader vertical_header(const Card& card) {
  VerticalHeader out;
  std::vector<std::vector<size_t>> rows = lines(card);
  if (rows.empty()) return out;
  bool per_surface = true;
  for (size_t i : rows.front()) {
    // Non-word tokens and words right after a colon (the N of IMP:N) add no column.
    if (card.tokens()[i].kind != TokenKind::Word || after_colon(card, i)) continue;
    std::string name(card.token_text(i));
    for (char& c : name)
      c = ascii::lower(c);
    // The name is lower-cased before the lookup because RULES holds lower-case names; split_name
    // drops the number, so `fill` and `fill1` find the same row.
    const Rule* r = rule(scan::split_name(name).prefix);
    const auto* param = r ? std::get_if<BodyRule::CellParam>(&r->body.form) : nullptr;
    out.columns.push_back(param ? std::optional(VerticalHeader::Column{param->kind, param->role})
                                : std::nullopt);
    // A single column name missing from RULES, or one that is not PerSurface, keys the rows by
    // cells.
    per_surface = per_surface && r && r->layout == Layout::PerSurface;
  }
  // A header without columns keys its rows by cells even though the loop's flag stayed true.
  out.per_surface = per_surface && !out.columns.empty();
  return out;
}

namespace {

// The values a vertical-format row writes, `nR` and `nJ` counted n times; a sum past the
// largest count stays there, so no huge count can wrap round to the column count.
struct RowCount {
  uint64_t values = 0;
  bool shortcuts = false;
};

// Every token counts as one value, except a repeat or jump shortcut, which counts its own count:
// `1 3r 5` gives 1 + 3 + 1 = 5. Any shortcut, counted or not, sets the flag.
RowCount count_row(const Card& card, const std::vector<size_t>& row) {
  RowCount out;
  for (size_t i : row) {
    uint64_t n = 1;
    if (std::optional<Shortcut> s = Shortcut::parse(card.token_text(i))) {
      out.shortcuts = true;
      if (s->kind == Shortcut::Kind::Repeat || s->kind == Shortcut::Kind::Jump) n = s->count;
    }
    uint64_t sum;
    out.values =
        __builtin_add_overflow(out.values, n, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
  }
  return out;
}

// The rows of a card of a vertical-format table, read against the table's header: an
// optional row key (a cell or surface) and one value per column.
void vertical_rows(const Card& card, const Context& context, CardRefs& out) {
  // A headless card the Context does not list as part of a vertical table yields nothing.
  auto found = context.vertical.find(card.slot());
  if (found == context.vertical.end()) return;
  const VerticalHeader& header = context.headers.at(found->second.header);
  const auto& columns = header.columns;
  uint64_t c = columns.size();
  std::vector<std::vector<size_t>> rows = lines(card);
  // On the header card itself, the first row is the column names, not data.
  if (found->second.is_header && !rows.empty()) rows.erase(rows.begin());
  for (const std::vector<size_t>& row : rows) {
    RowCount count = count_row(card, row);
    size_t first = row.front(), last = row.back() + 1;
    std::span<const size_t> values(row);
    // With c columns, c + 1 values means the first token is the row's cell or surface: for 3
    // columns, `10 1 2 3` keys the row to 10. Any other count makes the row's key and each id
    // column Unread over the whole row, and the fault carries both counts.
    if (count.values == c + 1) {
      id_word(card, row.front(), header.row_kind(), Role::Reference, out);
      values = values.subspan(1);
    } else if (count.values != c) {
      Fault reason{ErrorCode::RowCount, {std::to_string(count.values), std::to_string(c)}};
      out.add_unread(header.row_kind(), first, last, reason);
      for (const auto& column : columns)
        if (column) out.add_unread(column->kind, first, last, reason);
      continue;
    }
    size_t read = std::min<size_t>(values.size(), columns.size());
    // Once a shortcut expands, tokens no longer line up with columns. One Unread is added for the
    // first id column in reach and the row is skipped. A row key read above stays recorded.
    if (count.shortcuts) {
      for (size_t i = 0; i < read; ++i)
        if (columns[i]) {
          out.add_unread(columns[i]->kind, first, last, {ErrorCode::RowShortcuts, {}});
          break;
        }
      continue;
    }
    for (size_t i = 0; i < read; ++i)
      if (columns[i]) id_word(card, values[i], columns[i]->kind, columns[i]->role, out);
  }
}

using Reader = void (*)(const Card&, const DataHead&, const Context&, CardRefs&);

// The throw is reached only for a value outside the listed enumerators.
Reader reader_of(RefReader reader) {
  switch (reader) {
    case RefReader::TallyBins:
      return tally_bins;
    case RefReader::MultiplierMaterials:
      return multiplier_materials;
    case RefReader::UserBins:
      return user_bins;
    case RefReader::SurfaceSourceWrite:
      return surface_source_write;
    case RefReader::Distribution:
      return distribution;
    case RefReader::HistoryCells:
      return history_cells;
    case RefReader::TallyTreatments:
      return tally_treatments;
    case RefReader::DetectorDiagnostics:
      return detector_diagnostics;
  }
  throw std::logic_error("unknown reference reader");
}

// The body of a card with a head, read by its rule.
void body_refs(const Card& card, const DataHead& head, const Rule& rule, const Context& context,
               CardRefs& out) {
  // The body runs from the head's body start to the card's end. OwnOnly has no branch, so such a
  // body is not read.
  TokenRange body{head.body_start, card.tokens().size()};
  auto visit = [&](const auto& form) {
    using F = std::decay_t<decltype(form)>;
    if constexpr (std::is_same_v<F, BodyRule::Ids>) {
      ids_in(card, body, form.kind, Role::Reference, ReadMode::Plain, out);
    } else if constexpr (std::is_same_v<F, BodyRule::CellParam>) {
      ids_in(card, body, form.kind, form.role, ReadMode::CellParam, out);
    } else if constexpr (std::is_same_v<F, BodyRule::Columns>) {
      size_t i = 0;
      // Columns pairs each real token with a kind by position. Tokens beyond the kinds are
      // ignored, and with fewer tokens the later kinds get no run.
      for (size_t t : RealTokens(card, body)) {
        if (i == form.kinds.size()) break;
        ids_in(card, {t, t + 1}, form.kinds[i++], Role::Reference, ReadMode::Plain, out);
      }
    } else if constexpr (std::is_same_v<F, BodyRule::Keywords>) {
      // Keywords and SourceKeywords differ only in whether distribution and dependence words pass
      // among the id values.
      keyword_refs(card, body.start, form.rule, false, out);
    } else if constexpr (std::is_same_v<F, BodyRule::SourceKeywords>) {
      keyword_refs(card, body.start, form.rule, true, out);
    } else if constexpr (std::is_same_v<F, BodyRule::Reader>) {
      reader_of(form.reader)(card, head, context, out);
    }
  };
  std::visit(visit, rule.body.form);
}

}  // namespace

CardRefs card_refs(const Card& card, const Context& context) {
  CardRefs out;
  // Only data cards carry refs; any other kind gives an empty result.
  if (card.kind() != CardKind::Data) return out;
  std::optional<DataHead> head = data::head(card);
  if (!head) {
    vertical_rows(card, context, out);
    return out;
  }
  const Rule* r = rule(head->name);
  if (!r) return out;
  // The name-word ref needs both a role in the rule and a number in the head: `m10` defines
  // material 10, while a bare `m` adds no ref. It comes before every body entry.
  if (r->own_role && head->number)
    out.refs.push_back({head->name_token, r->own_kind, *r->own_role, true});
  body_refs(card, *head, *r, context, out);
  return out;
}

std::string_view ref_text(const Card& card, const Ref& ref) {
  std::string_view text = card.token_text(ref.token);
  // A length of 0 means the whole token; otherwise `at` and `length` cut one comma-separated id
  // out of it.
  return ref.length == 0 ? text : text.substr(ref.at, ref.length);
}

std::string_view card_name(const Card& card) {
  std::optional<DataHead> head = data::head(card);
  // Headless cards are named "#".
  return head ? card.token_text(head->name_token) : std::string_view("#");
}

}  // namespace quarvel::refs
