#include "syntax/card.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {

namespace {

void check_length(size_t len) {
  if (!fits_card(len)) throw std::length_error("card text of 4 GiB or more");
}

char* copy_bytes(std::string_view text) {
  char* p = new char[std::max<size_t>(text.size(), 1)];
  std::memcpy(p, text.data(), text.size());
  return p;
}

Token* copy_tokens(std::span<const Token> tokens) {
  Token* p = new Token[std::max<size_t>(tokens.size(), 1)];
  std::copy(tokens.begin(), tokens.end(), p);
  return p;
}

}  // namespace

bool any_unknown(std::span<const Token> tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const Token& t) { return t.kind == TokenKind::Other; });
}

Card::Card(std::string_view text, CardKind kind) : kind_(kind) {
  check_length(text.size());
  adopt(copy_bytes(text), text.size());
  relex();
}

Card Card::borrowing(std::string_view text, std::span<Token> tokens, CardKind kind,
                     bool has_unknown) {
  Card c;
  c.text_ = text.data();
  c.text_len_ = static_cast<uint32_t>(text.size());
  c.tokens_ = tokens.data();
  c.token_count_ = static_cast<uint32_t>(tokens.size());
  c.kind_ = kind;
  c.has_unknown_ = has_unknown;
  return c;
}

Card::Card(const Card& other)
    : text_len_(other.text_len_),
      token_count_(other.token_count_),
      slot_(other.slot_),
      kind_(other.kind_),
      has_unknown_(other.has_unknown_),
      owns_text_(true),
      owns_tokens_(true) {
  text_ = copy_bytes(other.text());
  tokens_ = copy_tokens(other.tokens());
}

Card& Card::operator=(const Card& other) {
  if (this != &other) *this = Card(other);
  return *this;
}

Card Card::share() const {
  if (owns_text_ || owns_tokens_) return Card(*this);
  Card c;
  c.text_ = text_;
  c.tokens_ = tokens_;
  c.text_len_ = text_len_;
  c.token_count_ = token_count_;
  c.slot_ = slot_;
  c.kind_ = kind_;
  c.has_unknown_ = has_unknown_;
  return c;
}

void Card::adopt(char* text, size_t len) {
  if (owns_text_) delete[] text_;
  text_ = text;
  text_len_ = static_cast<uint32_t>(len);
  owns_text_ = true;
}

void Card::own_tokens() {
  if (owns_tokens_) return;
  tokens_ = copy_tokens(tokens());
  owns_tokens_ = true;
}

void Card::relex() {
  std::vector<Token> fresh = lex::lex(text(), kind_);
  if (owns_tokens_) delete[] tokens_;
  tokens_ = copy_tokens(fresh);
  token_count_ = static_cast<uint32_t>(fresh.size());
  owns_tokens_ = true;
  has_unknown_ = any_unknown(fresh);
}

void Card::throw_token_index() {
  throw std::out_of_range("token index beyond the card's tokens");
}

void Card::set_token_text(size_t i, std::string_view text) {
  if (i >= token_count_) throw_token_index();
  TokenEdit edit(static_cast<uint32_t>(i), text);
  rewrite_tokens({&edit, 1});
}

void Card::check_edits(std::span<const TokenEdit> edits) const {
  size_t len = text_len_;
  for (size_t k = 0; k < edits.size(); ++k) {
    uint32_t i = edits[k].token;
    if (i >= token_count_) throw std::out_of_range("token edit beyond the card's tokens");
    if (k > 0 && i <= edits[k - 1].token)
      throw std::invalid_argument("token edits must be in strictly ascending order");
    len = len - tokens_[i].len() + edits[k].text.size();
  }
  check_length(len);
}

void Card::rewrite_tokens(std::span<const TokenEdit> edits) {
  if (edits.empty()) return;
  check_edits(edits);
  size_t len = text_len_;
  for (const TokenEdit& e : edits)
    len = len - tokens_[e.token].len() + e.text.size();
  own_tokens();
  char* out = new char[std::max<size_t>(len, 1)];
  const char* old = text_;
  size_t copied = 0, written = 0;
  int64_t shift = 0;
  auto edit = edits.begin();
  for (uint32_t i = 0; i < token_count_; ++i) {
    Token& t = tokens_[i];
    if (edit != edits.end() && edit->token == i) {
      std::memcpy(out + written, old + copied, t.start - copied);
      written += t.start - copied;
      std::memcpy(out + written, edit->text.data(), edit->text.size());
      written += edit->text.size();
      copied = t.end();
      t.start = static_cast<uint32_t>(t.start + shift);
      shift += static_cast<int64_t>(edit->text.size()) - t.len();
      t.set_len(static_cast<uint32_t>(edit->text.size()));
      ++edit;
    } else {
      t.start = static_cast<uint32_t>(t.start + shift);
    }
  }
  std::memcpy(out + written, old + copied, text_len_ - copied);
  adopt(out, len);
}

void Card::splice(size_t start, size_t end, std::string_view text) {
  if (start > end || end > text_len_) throw std::out_of_range("splice range outside the card");
  size_t len = text_len_ - (end - start) + text.size();
  check_length(len);
  char* out = new char[std::max<size_t>(len, 1)];
  std::memcpy(out, text_, start);
  // An empty view may carry no pointer at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(out + start, text.data(), text.size());
  std::memcpy(out + start + text.size(), text_ + end, text_len_ - end);
  int64_t shift = static_cast<int64_t>(len) - static_cast<int64_t>(text_len_);
  adopt(out, len);
  relex_lines(start, start + text.size(), shift);
}

// The lexer reads a card line by line, so only the lines holding the new bytes [start, end)
// can lex differently: they are lexed again and the tokens of later lines move by `shift`.
// The rules that look across lines read a data card's first line that is not a comment line
// as a possible label line, and the values of a MODE or SI card by its head: a data card
// changed in or before that line, or one of those cards, is lexed whole.
void Card::relex_lines(size_t start, size_t end, int64_t shift) {
  std::string_view t = text();
  size_t first = lines::line_start(t, start);
  // Only comment lines before it: the changed line may be the label line.
  if (!is_lexed(kind_) || (kind_ == CardKind::Data && (lines::comment_run_start(t, 0, first) == 0 ||
                                                       lex::lists_designators(t)))) {
    relex();
    return;
  }
  size_t last = lines::line_end(t, end);
  size_t old_last = static_cast<size_t>(static_cast<int64_t>(last) - shift);
  std::span<const Token> old = tokens();
  auto before = [&](size_t at) {
    return static_cast<size_t>(
        std::partition_point(old.begin(), old.end(), [&](const Token& k) { return k.start < at; }) -
        old.begin());
  };
  size_t kept = before(first), moved = before(old_last);
  // Past the label line a data card's lines lex as any other card's.
  CardKind as = kind_ == CardKind::Data ? CardKind::Cell : kind_;
  std::vector<Token> lexed = lex::lex(t.substr(first, last - first), as);
  size_t count = kept + lexed.size() + (old.size() - moved);
  Token* out = new Token[std::max<size_t>(count, 1)];
  std::copy(old.begin(), old.begin() + static_cast<ptrdiff_t>(kept), out);
  Token* at = out + kept;
  for (Token k : lexed)
    *at++ = Token(static_cast<uint32_t>(k.start + first), k.len(), k.kind);
  Token* later = std::copy(old.begin() + static_cast<ptrdiff_t>(moved), old.end(), at);
  if (shift != 0)
    for (; at != later; ++at)
      at->start = static_cast<uint32_t>(at->start + shift);
  // Tokens that were all known stay known: only the lexed lines can bring an unknown one.
  has_unknown_ = has_unknown_ ? any_unknown({out, count}) : any_unknown(lexed);
  if (owns_tokens_) delete[] tokens_;
  tokens_ = out;
  token_count_ = static_cast<uint32_t>(count);
  owns_tokens_ = true;
}

}  // namespace quarvel
