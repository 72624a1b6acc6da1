/*
 * Helpers that choose which bytes a card edit covers and what padding it needs, so the card still
 * reads as one card afterwards. removal_range, mark_start and continuation_before widen a deletion
 * over blanks, emptied lines and a `&` left dangling. apart and write_number keep neighbouring
 * tokens from running together. replace and put make the splice and then tidy what a deletion
 * leaves at the card's end. ends_of records, before an edit, whether a card ends with comment
 * lines or a `&`, and keep_whole compares the edited text against that record.
 */
#include "edit/text.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/model/change.hpp"
#include "core/readers/range.hpp"
#include "core/text/ascii.hpp"
#include "edit/cards.hpp"
#include "edit/line_end.hpp"
#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

// The length of the line break at `at`: 2 for CR LF, 1 for LF, 0 for anything else.
size_t break_at(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '\n') return 1;
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
  return 0;
}

// Where deleting the `&` at `amp` starts: before the blanks in front of it and, when it stands
// first on its line, also before the line break above it, so that no empty line is left.
size_t mark_start(std::string_view text, size_t amp) {
  // Example: in `x\r\n  &` with amp at 5, the blanks lead back to 3, the LF to 2 and the CR to 1,
  // so the deletion takes `\r\n  &`.
  size_t at = blanks_before(text, amp);
  if (at == 0 || text[at - 1] != '\n') return at;
  --at;
  if (at > 0 && text[at - 1] == '\r') --at;
  return blanks_before(text, at);
}

void check_range(std::string_view text, size_t start, size_t end) {
  if (start > end || end > text.size()) throw std::logic_error("byte range outside the card");
}

}  // namespace

size_t blanks_before(std::string_view text, size_t at) {
  while (at > 0 && lines::is_blank_byte(text[at - 1]))
    --at;
  return at;
}

size_t blanks_after(std::string_view text, size_t at) {
  while (at < text.size() && lines::is_blank_byte(text[at]))
    ++at;
  return at;
}

std::optional<size_t> continuation_before(std::string_view text, size_t line_start) {
  // Only a line right after an LF can continue the one above; the `&` found past its CR and blanks
  // is given as mark_start's point.
  if (line_start == 0 || text[line_start - 1] != '\n') return std::nullopt;
  size_t at = line_start - 1;
  if (at > 0 && text[at - 1] == '\r') --at;
  at = blanks_before(text, at);
  if (at == 0 || text[at - 1] != '&') return std::nullopt;
  return mark_start(text, at - 1);
}

std::optional<ByteRange> final_mark(std::string_view text) {
  std::string_view rest = lines::without_break(text);
  for (;;) {
    // memrchr: the last line of a long one-line card is found without a walk byte by byte.
    size_t from = lines::line_start(rest, rest.size());
    // cut is the LF ending the line above, or npos when this is the first line; a comment line is
    // skipped by cutting the rest there.
    size_t cut = from == 0 ? std::string_view::npos : from - 1;
    std::string_view line = rest.substr(from);
    if (!lines::is_comment_line(line)) {
      if (!lines::ends_with_continuation(line)) return std::nullopt;
      std::string_view content = lines::content(line);
      // The byte before the blanks that precede a `$` or the end of the content is the `&`,
      // counted from the start of the text.
      size_t amp = from + blanks_before(content, std::min(content.find('$'), content.size())) - 1;
      return ByteRange{mark_start(text, amp), amp + 1};
    }
    if (cut == std::string_view::npos) return std::nullopt;
    rest = rest.substr(0, cut);
  }
}

bool has_line_marks(const Card& card) {
  // Unlexed kinds are always searched; a lexed card only when it holds trivia tokens.
  return !is_lexed(card.kind()) || card.has_trivia();
}

void replace(Model::Change& change, uint32_t slot, ByteRange range, std::string_view text) {
  auto open_mark = [](const Card& card) {
    return has_line_marks(card) ? final_mark(card.text()) : std::nullopt;
  };
  const Card& card = change.card(slot);
  // Both states are taken before the splice, so only a mark or indent that the edit itself exposes
  // is cleaned up.
  bool was_open = open_mark(card).has_value();
  bool was_indented = first_line_indent(card.text()).has_value();
  change.splice(slot, range.start, range.end, text);
  // Only a deletion from a card that did not end open is tidied; inserted text and a card already
  // open stay as written.
  if (was_open || !text.empty()) return;
  // A loop, because removing an `&` with its emptied line can leave the line above ending with
  // another.
  while (std::optional<ByteRange> mark = open_mark(change.card(slot)))
    change.splice(slot, mark->start, mark->end, {});
  // A first line left past column 5 would read back as going on with the card before it.
  if (!was_indented)
    if (std::optional<ByteRange> indent = first_line_indent(change.card(slot).text()))
      change.splice(slot, indent->start, indent->end, {});
  hand_on_trailing_comments(change, slot);
}

std::optional<ByteRange> first_line_indent(std::string_view text) {
  // Both reads stop within the line they start at, so only a comment line's end is looked for:
  // a long one-line card is not scanned to its end at each edit.
  for (size_t at = 0; at < text.size(); at = lines::line_end(text, at)) {
    std::string_view rest = text.substr(at);
    if (lines::is_comment_line(rest)) continue;
    lines::Indent indent = lines::indent(rest);
    // Column 5 or less needs nothing; past it, the range covers the bytes before the first one of
    // the line.
    if (indent.column <= 5) return std::nullopt;
    return ByteRange{at, at + indent.offset};
  }
  return std::nullopt;
}

void put(Model::Change& change, uint32_t slot, size_t start, size_t end, std::string_view text) {
  // Deleted text is widened by removal_range so emptied blanks and lines go too; other text
  // replaces exactly start to end.
  replace(
      change, slot,
      text.empty() ? removal_range(change.card(slot).text(), start, end) : ByteRange{start, end},
      text);
}

std::optional<size_t> trailing_comments(std::string_view text) {
  size_t at = text.size();
  // Without a final LF the last line must be a comment line for a trailing run to exist.
  if (!text.ends_with('\n')) {
    at = lines::line_start(text, at);
    if (!lines::is_comment_line(text.substr(at))) return std::nullopt;
  }
  at = lines::comment_run_start(text, 0, at);
  if (at == text.size()) return std::nullopt;
  return at;
}

Ends ends_of(const Card& card) {
  // A card without comment lines or `&` is not searched for them: a long line costs a scan.
  if (!has_line_marks(card)) return {};
  return {trailing_comments(card.text()).has_value(), final_mark(card.text()).has_value()};
}

std::expected<void, EditError> keep_whole(const Card& card, const Ends& before) {
  std::string_view now = card.text();
  bool marks = has_line_marks(card);
  std::optional<ErrorCode> problem;
  // The first check that fails picks the error; the comment and mark checks only object to what
  // `before`, taken by ends_of on the card as it was, did not already have.
  if (holds_blank_line(now))
    problem = ErrorCode::EditBlankLine;
  else if (marks && trailing_comments(now) && !before.comments)
    problem = ErrorCode::EditEndsWithComment;
  else if (holds_second_card(now))
    problem = ErrorCode::EditSecondCard;
  else if (marks && final_mark(now) && !before.mark)
    problem = ErrorCode::EditEndsWithMark;
  if (problem) return std::unexpected(EditError(*problem));
  return {};
}

bool write_number(Model::Change& change, uint32_t slot, size_t i, std::string_view number) {
  const Card& card = change.card(slot);
  // Set in place only when the old token is a number and the new text starts with a sign, point or
  // digit; otherwise an apart-padded splice. The result says which way was taken.
  if (card.tokens()[i].kind == TokenKind::Number && number.find_first_of("+-.0123456789") == 0) {
    change.set_token_text(slot, i, number);
    return true;
  }
  size_t start = card.tokens()[i].start, end = card.tokens()[i].end();
  change.splice(slot, start, end, apart(card.text(), start, end, number));
  return false;
}

std::string apart(std::string_view text, size_t start, size_t end, std::string_view written) {
  check_range(text, start, end);
  auto sticks = [&](size_t at) {
    return word_at(text, at) || (at < text.size() && text[at] == '#');
  };
  auto sticky = [](char c) { return !(lex::detail::cls(c) & lex::detail::kDelimiter) || c == '#'; };
  // Not where the blank would turn its line into a comment line (`c` in the first columns).
  size_t line = lines::line_start(text, start);
  // A blank is put before the text only if the byte in front sticks and the line so far plus that
  // blank would not become a comment line.
  bool after = start > 0 && sticks(start - 1) &&
               !lines::is_comment_line(std::string(text.substr(line, start - line)) + " ");
  bool before = sticks(end);
  // An empty text becomes one blank when both neighbours stick, so they are not joined.
  if (written.empty()) return after && before ? " " : "";
  // Each side is padded only where both the neighbour and the written end stick: `c` between two
  // word bytes comes back as ` c `.
  return (after && sticky(written.front()) ? " " : "") + std::string(written) +
         (before && sticky(written.back()) ? " " : "");
}

std::optional<EditError> comment_in_field(std::string_view text) {
  if (text.find('$') == std::string_view::npos) return std::nullopt;
  return EditError(ErrorCode::DollarInField, {std::string(text)});
}

ByteRange removal_range(std::string_view text, size_t start, size_t end) {
  check_range(text, start, end);
  size_t p = blanks_before(text, start);
  size_t q = blanks_after(text, end);
  if (p == 0) return {start, q};
  // Blanks between two words stay, or the two would read as one.
  if (text[p - 1] != '\n')
    return word_at(text, p - 1) && word_at(text, end) ? ByteRange{start, end} : ByteRange{p, end};
  size_t line_break = break_at(text, q);
  // A field first on its line with more after it keeps its indentation and loses only the blanks
  // behind it.
  if (q < text.size() && line_break == 0) return {start, q};
  size_t r = q + line_break;
  // The field filled its line: if anything follows, the line and its break go; on the last line,
  // the `&` leading to it goes from mark_start's point through the trailing blanks.
  if (!ascii::trim(text.substr(r)).empty()) return {p, r};
  if (std::optional<size_t> amp = continuation_before(text, p)) return {*amp, q};
  return {p, r};
}

bool word_at(std::string_view text, size_t at) {
  return at < text.size() && !(lex::detail::cls(text[at]) & lex::detail::kDelimiter);
}

ByteRange param_span(Tokens tokens, const CellParam& param) {
  if (param.name_token >= tokens.size()) throw std::logic_error("parameter beyond the tokens");
  size_t start = tokens[param.name_token].start;
  if (param.starred) {
    // A starred parameter starts at the nearest non-trivia token before its name.
    for (size_t i = param.name_token; i > 0; --i) {
      if (tokens[i - 1].is_trivia()) continue;
      start = tokens[i - 1].start;
      break;
    }
  }
  const TokenRange& value = param.value_range;
  if (value.start < value.end) {
    if (value.end > tokens.size()) throw std::logic_error("parameter value beyond the tokens");
    return {start, tokens[value.end - 1].end()};
  }
  // Without a value, the span ends at the last non-trivia token between the name and where the
  // value would start.
  size_t last = param.name_token;
  for (size_t i : RealTokens(tokens, {param.name_token, value.start}))
    last = i;
  return {start, tokens[last].end()};
}

size_t append_point(const Card& card) {
  Tokens tokens = card.tokens();
  for (size_t i = tokens.size(); i > 0; --i)
    if (!tokens[i - 1].is_trivia()) return tokens[i - 1].end();
  return lines::without_break(card.text()).size();
}

std::pair<size_t, std::string> empty_geometry_anchor(const Card& card, size_t token,
                                                     std::string_view term) {
  // A valid token gets `term ` in front of it; past the tokens, ` term` goes at the append point.
  if (token < card.tokens().size())
    return {size_t{card.tokens()[token].start}, std::string(term) + " "};
  return {append_point(card), " " + std::string(term)};
}

}  // namespace quarvel::edit
