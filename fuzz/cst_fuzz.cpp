// Any text splits into cards that give it back byte for byte, each lexed within its own text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "syntax/cst.hpp"
#include "syntax/lex.hpp"
#include "syntax/lines.hpp"
#include "syntax/segment.hpp"
#include "utf8.hpp"

namespace quarvel::fuzz {
namespace {

// Whether the text holds a `&` or a comment line.
bool holds_line_marks(std::string_view text) {
  if (text.find('&') != std::string_view::npos) return true;
  for (size_t at = 0; at < text.size(); at = lines::line_end(text, at))
    if (lines::is_comment_line(text.substr(at, lines::line_end(text, at) - at))) return true;
  return false;
}

// Tokens in order, without overlap, inside the text, and the same as a fresh lex of it; in
// well-formed UTF-8 they begin and end on character boundaries.
void check_tokens(const Card& card, bool well_formed) {
  std::string_view text = card.text();
  size_t at = 0;
  bool unknown = false;
  for (const Token& t : card.tokens()) {
    check(t.len() > 0, "a token covers at least one byte");
    check(t.start >= at, "tokens in order without overlap");
    check(t.start <= text.size() && t.len() <= text.size() - t.start, "token inside its card");
    check(!well_formed || (char_boundary(text, t.start) && char_boundary(text, t.end())),
          "tokens on character boundaries");
    at = t.end();
    unknown |= t.kind == TokenKind::Other;
  }
  check(unknown == card.has_unknown(), "has_unknown follows the tokens");
  check(card.has_trivia() == TokenMarks::of(card.tokens()).trivia, "has_trivia follows the tokens");
  check(!is_lexed(card.kind()) || card.has_trivia() || !holds_line_marks(text),
        "a comment line or `&` lexes into a comment or `&`");
  std::vector<Token> fresh = lex::lex(text, card.kind());
  check(std::equal(fresh.begin(), fresh.end(), card.tokens().begin(), card.tokens().end()),
        "stored tokens equal a fresh lex");
}

// A blank line is a card of its own, of kind Blank, and no other card holds one; only the
// title may be a blank line of another kind.
void check_blank_lines(const Card& card) {
  if (card.kind() == CardKind::Title) return;
  std::string_view text = card.text();
  size_t lines = 0;
  bool blank = false;
  for (size_t pos = 0; pos < text.size(); ++lines) {
    size_t end = lines::line_end(text, pos);
    blank |= lines::is_blank(text.substr(pos, end - pos));
    pos = end;
  }
  if (card.kind() == CardKind::Blank)
    check(lines == 1 && blank, "a blank card is one blank line");
  else
    check(!blank, "no blank line inside a card");
}

Cst check_cst(std::string_view text) {
  bool well_formed = utf8::valid(text);
  Cst cst = Cst::parse(text);
  std::string joined;
  size_t pos = 0;
  for (auto [slot, kind] : cst.entries()) {
    const Card* card = cst.get(slot);
    check(card != nullptr && card->slot() == slot, "each position names its card");
    check(card->kind() == kind, "kinds follow the order");
    check(cst.slot_at(pos) == slot && cst.position_of(slot) == pos++, "positions name slots");
    check(!card->text().empty(), "no empty card");
    check(text.substr(joined.size()).starts_with(card->text()), "cards in document order");
    joined += card->text();
    check(!well_formed || utf8::valid(card->text()), "cards cut on character boundaries");
    check_tokens(*card, well_formed);
    check_blank_lines(*card);
  }
  check(joined == text, "the card texts concatenate to the input");
  check(cst.to_source() == text, "to_source gives the input back");
  check(cst.crlf() == segment::first_line_crlf(text), "CR LF flag from the first line");
  return cst;
}

// A card longer than the limit is cut, at a line end when one lies within the limit, else on
// a character boundary (the limit holds any character); the parser's limit is 4 GiB, so only
// a small one reaches this path.
void check_cut(std::string_view text, size_t limit) {
  bool well_formed = utf8::valid(text);
  segment::Cards out;
  out.limit = limit;
  segment::segment_run(text, 0, text.size(), CardKind::Data, out);
  std::string joined;
  for (const Card& card : out.cards) {
    check(!card.text().empty() && card.text().size() <= limit, "a cut card within the limit");
    check(!well_formed || utf8::valid(card.text()), "cut on character boundaries");
    joined += card.text();
    check_tokens(card, well_formed);
  }
  check(joined == text, "cut cards concatenate to the input");
}

// From 1 MiB on, blank lines are found in pieces and large blocks are split in pieces on the
// pool, each written into its slots; the parse must give what the serial walk gives.
void check_parallel(std::string_view piece) {
  constexpr size_t kParallelBytes = size_t{1} << 20;
  std::string text;
  text.reserve(kParallelBytes + piece.size());
  while (text.size() < kParallelBytes)
    text += piece;
  Cst cst = check_cst(text);
  segment::Cards serial;
  for (const segment::Segment& s : segment::segments(text)) {
    if (s.tag == segment::Segment::Block)
      segment::segment_run(text, s.start, s.end, s.kind, serial);
    else
      serial.add(text, s.start, s.end,
                 s.tag == segment::Segment::Title ? CardKind::Title : CardKind::Blank);
  }
  check(std::ranges::equal(serial.cards, cst.cards(),
                           [](const Card& a, const Card& b) {
                             return a.text() == b.text() && a.kind() == b.kind() &&
                                    std::ranges::equal(a.tokens(), b.tokens()) &&
                                    a.has_unknown() == b.has_unknown() &&
                                    a.has_trivia() == b.has_trivia();
                           }),
        "the parallel split gives the serial cards");
}

}  // namespace
}  // namespace quarvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quarvel::fuzz::check_cst(text);
  if (size == 0) return 0;
  quarvel::fuzz::check_cut(text, 4 + data[0] % 97);
  // One input in 256, repeated up to 1 MiB, takes the parallel paths (up to a second or so).
  if (std::hash<std::string_view>()(text) % 256 == 7) quarvel::fuzz::check_parallel(text);
  return 0;
}
