/*
 * Checks one card of a deck and reports its problems through an Emitter, which receives each one
 * with the card's slot, a byte span, a code, a text and a severity. inspect sorts the card by kind
 * and passes cell, surface and data cards to their readers. It turns the readers' problems into
 * diagnostics labelled like "cell 5", then checks for words past column 128, and returns the id
 * the card defines, if any. index_record finds cell, surface, material and transform ids without
 * emitting anything, and card_diagnostics runs inspect into a list.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "core/model/inspect.hpp"

#include "core/model/model.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "syntax/lines.hpp"

namespace quarvel::model {

namespace {

// Reports the problems of one card against a label such as "cell 5", built only when needed.
struct Reporter {
  // The card, its slot and the sink are borrowed: a Reporter lives only within one call of
  // inspect.
  const Card& card;
  uint32_t slot;
  Emitter& out;

  // Spans the whole card, from byte 0 to its end, for problems tied to no single word.
  void whole(Severity severity, ErrorCode code, std::initializer_list<std::string_view> args = {}) {
    out.emit(slot, 0, card.text().size(), code, error_text(code, args), severity);
  }
  // A reader's problem, its text after the card's label: "cell 5: ...".
  void over(std::string_view label, const ReadError& e) {
    std::string message(label);
    message.append(": ").append(e.text());
    // The reader's own span and code are kept; only the text gains the label, and such problems
    // are always warnings.
    out.emit(slot, e.start, e.end, e.code, std::move(message), Severity::Warning);
  }
};

// MCNP reads no line further than this column.
constexpr size_t kLastColumn = 128;
// The bytes of a word that a message quotes at most.
constexpr size_t kQuoted = 40;

// Warns of the words of the line [start, end) that reach past the last column MCNP reads,
// comments aside: the module reads them, MCNP does not.
void past_last_column(const Card& card, size_t start, size_t end, Reporter& r) {
  std::string_view text = card.text();
  Tokens tokens = card.tokens();
  // Tokens are ordered by start, so a binary search finds the first one that starts at or after
  // the line's start.
  auto t = std::lower_bound(tokens.begin(), tokens.end(), start,
                            [](const Token& token, size_t at) { return token.start < at; });
  // column is the column of byte `at`, counting from 1 at the line's start; it advances over every
  // byte, comments included, so a comment still pushes later words to the right.
  size_t column = 1, at = start;
  std::optional<Token> first, last;
  for (; t != tokens.end() && (*t).start < end; ++t) {
    Token token = *t;
    if (token.kind == TokenKind::Comment) continue;
    // Stops on the token's last byte, so a token is caught when its last byte lies past the
    // column: one 130-byte word with no tabs ends at column 130.
    for (; at + 1 < token.end(); ++at)
      column = lines::advance_column(column, text[at]);
    // Only the first such word is quoted, but the span runs to the line's last non-comment word,
    // so one warning covers every word of the line from there on.
    if (!first && column > kLastColumn) first = token;
    last = token;
  }
  if (!first) return;
  // A word of megabytes is quoted by its start.
  std::string_view word = text.substr(first->start, first->len());
  // At most 40 bytes, cut back to whole UTF-8 characters so the quote never splits one; a quote
  // shorter than its word gains "...".
  std::string quoted(word.substr(0, utf8::whole_prefix(word.substr(0, kQuoted))));
  if (quoted.size() < word.size()) quoted += "...";
  r.out.emit(r.slot, first->start, last->end(), ErrorCode::PastColumn,
             error_text(ErrorCode::PastColumn, {quoted}), Severity::Warning);
}

// Each line of the card that may reach past the last column: a byte takes one column, a tab
// at most eight, so that most lines are passed over by their length alone.
void past_last_column(const Card& card, Reporter& r) {
  std::string_view text = card.text();
  for (size_t start = 0, end; start < text.size(); start = end) {
    end = lines::line_end(text, start);
    size_t bytes = end - start;
    // A line of 16 bytes or fewer cannot pass column 128 even if every byte is a tab; a 20-byte
    // line with a tab might, and is walked word by word.
    if (bytes > kLastColumn ||
        (bytes > kLastColumn / 8 && std::memchr(text.data() + start, '\t', bytes)))
      past_last_column(card, start, end, r);
  }
}

// "cell 5", or just "cell" when the card has no id to name.
std::string labelled(std::string_view kind, std::optional<int64_t> id) {
  std::string label(kind);
  if (id) label.append(" ").append(std::to_string(*id));
  return label;
}

std::optional<IdRecord> inspect_cell(const Card& card, Reporter& r) {
  CellLayout layout = cell::layout(card);
  if (!layout.id) r.whole(Severity::Error, ErrorCode::NoCellId);
  auto geometry = cell::geometry_problems(card, layout.geometry);
  auto params = cell::param_problems(card, layout.params);
  // The label is built only when some problem will carry it.
  if (!layout.well_formed || !geometry.empty() || !params.empty()) {
    std::string label = labelled("cell", layout.id);
    if (!layout.well_formed) r.whole(Severity::Warning, ErrorCode::NotWellFormed, {label});
    for (const ReadError& p : geometry)
      r.over(label, p);
    for (const ReadError& p : params)
      r.over(label, p);
  }
  // A card without an id still has its other problems reported, but defines nothing to index.
  if (!layout.id) return std::nullopt;
  return IdRecord{IdKind::Cell, *layout.id};
}

std::optional<IdRecord> inspect_surface(const Card& card, Reporter& r) {
  SurfaceLayout layout = surface::layout(card);
  if (!layout.id) r.whole(Severity::Error, ErrorCode::NoSurfaceId);
  auto problem = surface::coeff_problem(card, layout);
  if (!layout.well_formed || problem) {
    std::string label = labelled("surface", layout.id);
    if (!layout.well_formed) r.whole(Severity::Warning, ErrorCode::NotWellFormed, {label});
    if (problem) r.over(label, *problem);
  }
  if (!layout.id) return std::nullopt;
  return IdRecord{IdKind::Surface, *layout.id};
}

// Only m and tr cards with a number define an id; any other data card, or one without a number,
// gets no warning from this step.
std::optional<IdRecord> inspect_data(const Card& card, Reporter& r) {
  std::optional<DataHead> head = data::head(card);
  if (!head || !head->number) return std::nullopt;
  int64_t number = *head->number;
  if (head->name == "m") {
    if (!data::material_reads(card, *head))
      r.whole(Severity::Warning, ErrorCode::UnreadableEntry, {std::to_string(number)});
    return IdRecord{IdKind::Material, number};
  }
  if (head->name == "tr") {
    if (auto affine = data::transform_affine(card, *head); !affine)
      r.over(labelled("transform", number), affine.error());
    return IdRecord{IdKind::Transform, number};
  }
  return std::nullopt;
}

}  // namespace

// True when the first real token is the word read, in any letter case.
bool is_read_card(const Card& card) {
  size_t i = tokens::next_real(card, 0);
  return i < card.tokens().size() && card.tokens()[i].kind == TokenKind::Word &&
         ascii::iequals(card.token_text(i), "read");
}

std::optional<IdRecord> inspect(const Card& card, uint32_t slot, Emitter& emit) {
  CardKind kind = card.kind();
  // Such a card gets no diagnostics at all, not even for unknown tokens or long lines.
  if ((kind == CardKind::Cell || kind == CardKind::Surface) && is_read_card(card))
    return std::nullopt;
  Reporter r{card, slot, emit};
  if (card.has_unknown())
    for (const Token& t : card.tokens())
      if (t.kind == TokenKind::Other)
        emit.emit(slot, t.start, t.end(), ErrorCode::UnrecognizedToken,
                  error_text(ErrorCode::UnrecognizedToken, {card.text().substr(t.start, t.len())}),
                  Severity::Warning);
  std::optional<IdRecord> id;
  switch (kind) {
    case CardKind::Cell:
      id = inspect_cell(card, r);
      break;
    case CardKind::Surface:
      id = inspect_surface(card, r);
      break;
    case CardKind::Data:
      id = inspect_data(card, r);
      break;
    // Other kinds keep their unknown-token warnings but get no column check and no id.
    default:
      return std::nullopt;
  }
  past_last_column(card, r);
  return id;
}

// The same kinds of id that inspect records, found without any diagnostics.
std::optional<IdRecord> index_record(const Card& card) {
  switch (card.kind()) {
    case CardKind::Cell:
      if (std::optional<int64_t> id = cell::id(card)) return IdRecord{IdKind::Cell, *id};
      break;
    case CardKind::Surface:
      if (std::optional<int64_t> id = surface::layout(card).id)
        return IdRecord{IdKind::Surface, *id};
      break;
    case CardKind::Data:
      if (std::optional<DataHead> head = data::head(card); head && head->number) {
        if (head->name == "m") return IdRecord{IdKind::Material, *head->number};
        if (head->name == "tr") return IdRecord{IdKind::Transform, *head->number};
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::vector<Diagnostic> card_diagnostics(const Card& card, uint32_t slot) {
  // Gathers the diagnostics into a vector in the order inspect emits them; the id inspect returns
  // is dropped.
  struct Collect : Emitter {
    std::vector<Diagnostic> out;
    void emit(uint32_t slot, size_t start, size_t end, ErrorCode code, std::string message,
              Severity severity) override {
      out.push_back({code, std::move(message), slot, start, end, severity});
    }
  } collect;
  inspect(card, slot, collect);
  return std::move(collect.out);
}

}  // namespace quarvel::model
