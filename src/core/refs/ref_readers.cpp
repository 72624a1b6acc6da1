#include "core/refs/ref_readers.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel::refs {

namespace {

std::string kind_word(IdKind kind) {
  return std::string(id_kind_word(kind));
}

// The bracket flag after a token: lattice indices such as the `1 0 0` of `10[1 0 0]` are no
// ids.
bool in_brackets_after(std::string_view text, bool in_brackets) {
  if (text.find(']') != std::string_view::npos) return false;
  return in_brackets || text.find('[') != std::string_view::npos;
}

size_t end_of(const Card& card) {
  return card.tokens().size();
}

// One value among a keyword's: a whole token, or one of the values written between commas in
// it (`1,1,8017`), the `length` bytes from `at`.
struct Piece {
  size_t token;
  uint32_t at = 0;
  uint32_t length = 0;  // 0: the whole token
};

std::vector<Piece> pieces(const Card& card, TokenRange values) {
  std::vector<Piece> out;
  for (size_t i : RealTokens(card, values)) {
    std::string_view text = card.token_text(i);
    if (text.find(',') == std::string_view::npos) {
      out.push_back({i});
      continue;
    }
    for (size_t at = 0; at <= text.size();) {
      size_t comma = std::min(text.find(',', at), text.size());
      if (comma > at)
        out.push_back({i, static_cast<uint32_t>(at), static_cast<uint32_t>(comma - at)});
      at = comma + 1;
    }
  }
  return out;
}

// The values of a keyword that hold ids at some places only (IdPlaces::Even or Counted). A
// shortcut or a group among them leaves the places unknown from there on, as does a count that
// does not read.
void placed_ids(const Card& card, TokenRange values, const IdKeyword& id, std::string_view keyword,
                CardRefs& out) {
  size_t place = 0;
  uint64_t passed = 0;  // Counted: the values of the current group still to pass
  bool count_next = false;
  auto id_at = [&](const Piece& p, std::string_view text) {
    if (p.length == 0)
      id_word(card, p.token, id.kind, Role::Reference, out);
    else if (scan::parse_int(text))
      out.refs.push_back({p.token, id.kind, Role::Reference, false, p.at, p.length});
    else
      out.add_unread(id.kind, p.token, p.token + 1,
                     {ErrorCode::NotIdNumber, {std::string(text), kind_word(id.kind)}});
  };
  for (const Piece& p : pieces(card, values)) {
    std::string_view text = card.token_text(p.token);
    if (p.length > 0) text = text.substr(p.at, p.length);
    std::optional<uint64_t> count = count_next ? scan::parse_count(text) : std::nullopt;
    bool number = p.length == 0 ? card.tokens()[p.token].kind == TokenKind::Number
                                : scan::reads_as_float(text);
    if (!number || Shortcut::parse(text) || (count_next && !count)) {
      out.add_unread(
          id.kind, p.token, values.end,
          {ErrorCode::HidesIds, {std::string(text), std::string(keyword), kind_word(id.kind)}});
      return;
    }
    if (id.places == IdPlaces::Even) {
      if (++place % 2 == 0) id_at(p, text);
    } else if (count_next) {
      passed = *count;
      count_next = false;
    } else if (passed > 0) {
      --passed;
    } else {
      if (scan::parse_int(text) != -1) id_at(p, text);
      count_next = true;
    }
  }
}

}  // namespace

std::string_view id_text(std::string_view token, IdKind kind) {
  std::string_view text = token.substr(0, token.find('['));
  if (kind != IdKind::Surface) return text;
  // A facet (`12.3`) or a point that only ends the number (`12.`) names surface 12.
  size_t dot = text.find('.');
  if (dot != std::string_view::npos &&
      (dot + 1 == text.size() || ascii::all_digits(text.substr(dot + 1))))
    return text.substr(0, dot);
  return text;
}

std::optional<int64_t> id_number(std::string_view token, IdKind kind, Role role) {
  std::string_view text = id_text(token, kind);
  if (std::optional<int64_t> n = scan::parse_int(text)) return n;
  if (kind == IdKind::Universe && role == Role::Definition) return scan::parse_whole(text);
  return std::nullopt;
}

void ids_in(const Card& card, TokenRange range, IdKind kind, Role role, ReadMode mode,
            CardRefs& out) {
  int64_t depth = 0;
  std::vector<size_t> in_parens;
  bool in_brackets = false;
  for (size_t i : RealTokens(card, range)) {
    switch (card.tokens()[i].kind) {
      case TokenKind::Number:
        if (mode == ReadMode::Plain || depth <= 0) {
          if (!in_brackets) id_word(card, i, kind, role, out);
        } else {
          in_parens.push_back(i);
        }
        in_brackets = in_brackets_after(card.token_text(i), in_brackets);
        break;
      case TokenKind::Word:
        shortcut_word(card, i, kind, out);
        break;
      case TokenKind::LParen:
        ++depth;
        in_parens.clear();
        break;
      case TokenKind::RParen:
        --depth;
        if (mode == ReadMode::CellParam && depth == 0 && in_parens.size() == 1 &&
            scan::parse_int(card.token_text(in_parens.front())))
          out.refs.push_back({in_parens.front(), IdKind::Transform, Role::Reference, false});
        in_parens.clear();
        break;
      default:
        break;
    }
  }
  out.runs.push_back({range.start, range.end, kind, mode != ReadMode::Plain, role});
}

void id_word(const Card& card, size_t token, IdKind kind, Role role, CardRefs& out) {
  std::string_view text = card.token_text(token);
  if (id_number(text, kind, role)) {
    out.refs.push_back({token, kind, role, false});
  } else if (Shortcut::parse(text)) {
    shortcut_word(card, token, kind, out);
  } else {
    out.add_unread(kind, token, token + 1,
                   {ErrorCode::NotIdNumber, {std::string(text), kind_word(kind)}});
  }
}

void shortcut_word(const Card& card, size_t token, IdKind kind, CardRefs& out) {
  std::string_view text = card.token_text(token);
  std::optional<Shortcut> s = Shortcut::parse(text);
  if (!s) return;
  bool log = s->kind == Shortcut::Kind::Interpolate && s->log;
  if (log || s->kind == Shortcut::Kind::Multiply)
    out.add_unread(kind, token, token + 1,
                   {ErrorCode::ShortcutIds, {std::string(text), kind_word(kind)}});
}

void keyword_refs(const Card& card, size_t start, const KeywordRule& rule, bool distributions,
                  CardRefs& out) {
  auto entries = values::keyword_entries(card, start, rule.keywords);
  if (!entries) {
    for (const IdKeyword& id : rule.ids)
      out.add_unread(id.kind, start, end_of(card),
                     {ErrorCode::IdKeywordsUnread, {entries.error().text()}, entries.error().code});
    return;
  }
  // A word among the values is an id the card does not write, unless it is a shortcut (or,
  // for a source, a distribution or dependence word).
  auto bad_word = [&](size_t i) {
    std::string_view text = card.token_text(i);
    if (card.tokens()[i].kind != TokenKind::Word || Shortcut::parse(text)) return false;
    return !(distributions &&
             (distribution_word(text) || (text.size() >= 2 && ascii::lower(text[0]) == 'f')));
  };
  for (const KeywordEntry& entry : *entries) {
    const IdKeyword* id = nullptr;
    for (const IdKeyword& k : rule.ids)
      if (ascii::iequals(entry.name, k.keyword)) {
        id = &k;
        break;
      }
    if (!id) continue;
    TokenRange values{entry.values.start, entry.values.end};
    for (size_t i : RealTokens(card, values))
      if (bad_word(i)) {
        out.add_unread(
            id->kind, i, values.end,
            {ErrorCode::NotIdAfter,
             {std::string(card.token_text(i)), std::string(entry.name), kind_word(id->kind)}});
        values.end = i;
        break;
      }
    switch (id->places) {
      case IdPlaces::All:
        ids_in(card, values, id->kind, Role::Reference, ReadMode::SkipParens, out);
        break;
      case IdPlaces::Even:
      case IdPlaces::Counted:
        placed_ids(card, values, *id, entry.name, out);
        break;
      case IdPlaces::Unknown:
        if (tokens::next_real(card, values.start) >= values.end) break;
        out.add_unread(
            id->kind, values.start, values.end,
            {ErrorCode::IdPlacesUnknown, {kind_word(id->kind), std::string(entry.name)}});
        break;
    }
  }
}

void tally_bins(const Card& card, const DataHead& head, const Context&, CardRefs& out) {
  if (!head.number) return;
  // The remainder takes the sign of the number: a negative tally reads nothing.
  IdKind kind;
  switch (*head.number % 10) {
    case 1:
    case 2:
      kind = IdKind::Surface;
      break;
    case 4:
    case 6:
    case 7:
    case 8:
      kind = IdKind::Cell;
      break;
    default:
      return;
  }
  // Numbers in parentheses and around `<` are bins too; only lattice indices are skipped. In a
  // chain the levels after a `<` are cells, and `U=n` names a universe. A bin starts at depth
  // 0 with anything but the level after a `<` or the value after a `=`.
  size_t run_start = head.body_start;
  IdKind run_kind = kind;
  auto read_id = [&](size_t i, IdKind k) {
    // One run per stretch of one kind, so that an interpolation reads ids of one kind.
    if (k != run_kind) {
      out.runs.push_back({run_start, i, run_kind, false});
      run_start = i;
      run_kind = k;
    }
    id_word(card, i, k, Role::Reference, out);
  };
  bool in_brackets = false, after_lt = false;
  int64_t depth = 0;
  std::optional<size_t> before, last;  // the two real tokens before this one
  for (size_t i : RealTokens(card, {head.body_start, end_of(card)})) {
    TokenKind k = card.tokens()[i].kind;
    bool continues = last && (card.tokens()[*last].kind == TokenKind::Less ||
                              card.tokens()[*last].kind == TokenKind::Equals);
    if (depth == 0 && !continues) after_lt = false;
    bool universe = last && before && card.tokens()[*last].kind == TokenKind::Equals &&
                    ascii::iequals(card.token_text(*before), "u");
    if (k == TokenKind::Number && !in_brackets)
      read_id(i, universe ? IdKind::Universe : after_lt ? IdKind::Cell : kind);
    else if (k == TokenKind::Word)
      shortcut_word(card, i, run_kind, out);
    else if (k == TokenKind::Less)
      after_lt = true;
    else if (k == TokenKind::LParen)
      ++depth;
    else if (k == TokenKind::RParen)
      --depth;
    in_brackets = in_brackets_after(card.token_text(i), in_brackets);
    before = std::exchange(last, i);
  }
  out.runs.push_back({run_start, end_of(card), run_kind, false});
}

void multiplier_materials(const Card& card, const DataHead& head, const Context&, CardRefs& out) {
  std::vector<size_t> body;
  for (size_t i : RealTokens(card, {head.body_start, end_of(card)}))
    body.push_back(i);
  auto kind_at = [&](size_t i) { return card.tokens()[i].kind; };
  // Each set is `(constant material reactions...)`; written without parentheses there is one.
  bool grouped = !body.empty() && kind_at(body.front()) == TokenKind::LParen;
  std::vector<std::vector<size_t>> sets;
  if (!grouped) sets.emplace_back();
  int64_t depth = 0;
  for (size_t i : body) {
    switch (kind_at(i)) {
      case TokenKind::LParen:
        if (grouped && depth == 0) sets.emplace_back();
        ++depth;
        break;
      case TokenKind::RParen:
        --depth;
        break;
      case TokenKind::Number:
        if (depth == (grouped ? 1 : 0)) sets.back().push_back(i);
        break;
      default:
        break;
    }
  }
  for (const std::vector<size_t>& set : sets) {
    if (set.size() < 2) continue;
    // A material of -1 means the constant alone: the pairs after it name the materials.
    if (scan::parse_int(card.token_text(set[1])) != -1) {
      id_word(card, set[1], IdKind::Material, Role::Reference, out);
      continue;
    }
    for (size_t p = 2; p < set.size(); p += 2)
      id_word(card, set[p], IdKind::Material, Role::Reference, out);
  }
}

void user_bins(const Card& card, const DataHead& head, const Context& context, CardRefs& out) {
  if (head.number && context.icd_tallies.contains(*head.number))
    ids_in(card, {head.body_start, end_of(card)}, IdKind::Cell, Role::Reference, ReadMode::Plain,
           out);
}

void surface_source_write(const Card& card, const DataHead& head, const Context&, CardRefs& out) {
  size_t stop = end_of(card);
  for (size_t i : RealTokens(card, {head.body_start, end_of(card)}))
    if (card.tokens()[i].kind == TokenKind::Word && !Shortcut::parse(card.token_text(i))) {
      stop = i;
      break;
    }
  ids_in(card, {head.body_start, stop}, IdKind::Surface, Role::Reference, ReadMode::SkipParens,
         out);
  // A parenthesised group after surfaces names the cells they are crossed from.
  constexpr size_t kNoGroup = SIZE_MAX;
  size_t group = kNoGroup;  // the token after the open `(`
  for (size_t i : RealTokens(card, {head.body_start, stop})) {
    TokenKind k = card.tokens()[i].kind;
    if (k == TokenKind::LParen) {
      group = i + 1;
    } else if (k == TokenKind::RParen && group != kNoGroup) {
      ids_in(card, {group, i}, IdKind::Cell, Role::Reference, ReadMode::Plain, out);
      group = kNoGroup;
    }
  }
  if (stop < end_of(card)) keyword_refs(card, stop, {kSswKeywords, kSswIds}, false, out);
}

void distribution(const Card& card, const DataHead& head, const Context& context, CardRefs& out) {
  if (!head.number) return;
  auto found = context.distributions.find(*head.number);
  if (found == context.distributions.end()) return;
  IdKind kind = found->second;
  size_t start = head.body_start;
  if (std::optional<Option> opt = option(card, start)) {
    switch (opt->letter) {
      case 'q':
      case 's':  // distribution numbers, which the context follows
        return;
      case 't':
        out.add_unread(kind, start, end_of(card), {ErrorCode::DistributionIds, {kind_word(kind)}});
        return;
      default:
        start = opt->next;
    }
  }
  // Parentheses around cells hold a source path (`(10 < 25[0 0 0] < 60)`), each of whose
  // levels is a cell.
  ids_in(card, {start, end_of(card)}, kind, Role::Reference,
         kind == IdKind::Cell ? ReadMode::Plain : ReadMode::SkipParens, out);
}

void tally_treatments(const Card& card, const DataHead& head, const Context&, CardRefs& out) {
  // PHL gives a count and that many pairs of an F6 tally and a bin of it, then a second count
  // and its pairs. A bin is a place within its tally, no id.
  std::optional<size_t> phl;
  size_t lists = 2;
  uint64_t left = 0;  // the values of the current list still to read
  bool tally = true;  // the next value of a pair is its tally
  auto hides = [&](size_t i) {
    out.add_unread(IdKind::Tally, i, end_of(card),
                   {ErrorCode::HidesIds,
                    {std::string(card.token_text(i)), std::string(card.token_text(*phl)),
                     kind_word(IdKind::Tally)}});
  };
  for (size_t i : RealTokens(card, {head.body_start, end_of(card)})) {
    std::string_view text = card.token_text(i);
    bool word = card.tokens()[i].kind == TokenKind::Word;
    if (!phl) {
      if (word && ascii::iequals(text, "phl")) phl = i;
      continue;
    }
    if (left == 0) {
      // A word that is no shortcut starts the next option: the lists end with it.
      if (lists == 0 || (word && !Shortcut::parse(text))) return;
      std::optional<uint64_t> count = word ? std::nullopt : scan::parse_count(text);
      if (!count || Shortcut::parse(text)) return hides(i);
      --lists;
      left = *count > UINT64_MAX / 2 ? UINT64_MAX : *count * 2;
      tally = true;
      continue;
    }
    if (word || Shortcut::parse(text)) return hides(i);
    if (tally) id_word(card, i, IdKind::Tally, Role::Reference, out);
    tally = !tally;
    --left;
  }
}

void detector_diagnostics(const Card&, const DataHead& head, const Context&, CardRefs& out) {
  // DDn follows tally n when it is a point detector, whose number ends in 5. DD1 and DD2 tell
  // of the neutron and photon DXTRAN spheres, and a DD without a number of every detector.
  if (head.number && *head.number % 10 == 5)
    out.refs.push_back({head.name_token, IdKind::Tally, Role::Modifier, true});
}

void history_cells(const Card& card, const DataHead& head, const Context&, CardRefs& out) {
  size_t start = head.body_start, first = tokens::next_real(card, start);
  // A leading negative number is an option, not a cell.
  if (first < end_of(card))
    if (std::optional<int64_t> n = scan::parse_int(card.token_text(first)); n && *n < 0)
      start = first + 1;
  ids_in(card, {start, end_of(card)}, IdKind::Cell, Role::Reference, ReadMode::Plain, out);
}

}  // namespace quarvel::refs
