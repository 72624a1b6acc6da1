#include "syntax/card.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {

void check_length(size_t len) {
  if (!fits_card(len)) throw std::length_error("card text of 4 GiB or more");
}

namespace {

// How many of `tokens` start before offset `at`, known to be at least `from`. The end of a
// window lexed again most often lies a token or two past its start: given that start, it is
// looked for one token at a time first.
size_t tokens_before(Tokens tokens, size_t at, size_t from = 0) {
  for (size_t near = from == 0 ? 0 : std::min(tokens.size(), from + 4); from < near; ++from)
    if (tokens[from].start >= at) return from;
  return static_cast<size_t>(std::partition_point(tokens.begin() + static_cast<ptrdiff_t>(from),
                                                  tokens.end(),
                                                  [&](const Token& k) { return k.start < at; }) -
                             tokens.begin());
}

// The room for `n` items in place of `used` items in `room`: a card that grows gets half as
// much room again, so that appending costs what the appended items cost; a first copy is exact.
size_t room_for(size_t n, size_t used, size_t room, bool alone) {
  return alone && n > used ? std::max(n, room + room / 2) : n;
}

// The bytes a text that grows on its first copy gets beyond it: a lengthened line is then often
// broken, and the break would copy a long card a second time.
constexpr size_t kBreakRoom = 16;

// Adds `delta` (modulo 2^32) to the starts of the tokens [first, last). An entry taken out of a
// long line moves the starts on one side of it: eight at a time, the loop costs about half.
void shift_starts(PackedToken* first, PackedToken* last, uint32_t delta) {
  for (; last - first >= 8; first += 8)
#pragma GCC unroll 8
    for (size_t k = 0; k < 8; ++k)
      first[k].start += delta;
  for (; first != last; ++first)
    first->start += delta;
}

}  // namespace

Card::Card(std::string_view text, CardKind kind) : Card() {
  kind_ = kind;
  check_length(text.size());
  // Lexed from the caller's bytes; the store copies them into the card's block.
  text_ = text.data();
  text_len_ = static_cast<uint32_t>(text.size());
  relex();
}

Card Card::borrowing(std::string_view text, std::span<const PackedToken> tokens,
                     std::span<const uint32_t> longs, CardKind kind, TokenMarks marks) {
  Card c;
  c.text_ = text.data();
  c.text_len_ = static_cast<uint32_t>(text.size());
  c.tokens_ = tokens.data();
  c.token_count_ = static_cast<uint32_t>(tokens.size());
  c.kind_ = kind;
  c.marks_ = marks;
  if (!longs.empty()) {
    c.block_ = Block::make(0, tokens.size());
    std::copy(tokens.begin(), tokens.end(), c.block_->tokens());
    c.block_->longs.assign(longs.begin(), longs.end());
    c.tokens_ = c.block_->tokens();
  }
  return c;
}

Card::Card(const Card& other) : Card(other, Sharing{}) {
  if (!block_ || !block_->holds_text()) regrow(text_len_, token_count_);
}

Card::Card(const Card& other, Sharing)
    : text_(other.text_),
      tokens_(other.tokens_),
      block_(other.block_),
      text_len_(other.text_len_),
      token_count_(other.token_count_),
      slot_(other.slot_),
      kind_(other.kind_),
      marks_(other.marks_) {
  if (block_) block_->mark_copied();
}

Card& Card::operator=(const Card& other) {
  if (this != &other) *this = Card(other);
  return *this;
}

Card Card::share() const {
  return Card(*this, Sharing{});
}

size_t Card::text_room() const {
  return alone() ? static_cast<size_t>(block_->text_end() - text_) : text_len_;
}

size_t Card::token_room() const {
  return alone() ? static_cast<size_t>(block_->tokens_end() - tokens_) : token_count_;
}

void Card::regrow(size_t bytes, size_t tokens, CardUndo* undo) {
  BlockRef b = Block::make(bytes, tokens);
  if (text_len_ != 0) std::memcpy(b->text(), text_, text_len_);
  if (token_count_ != 0) std::memcpy(b->tokens(), tokens_, token_count_ * sizeof(PackedToken));
  if (block_) {
    b->longs = block_->longs;
    b->bias = block_->bias;
  }
  leaving(undo);
  text_ = b->text();
  tokens_ = b->tokens();
  block_ = std::move(b);
}

void Card::store(std::span<const Token> tokens, CardUndo* undo) {
  std::vector<uint32_t> longs;
  BlockRef b = Block::make(text_len_, tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i)
    new (b->tokens() + i) PackedToken(tokens[i], longs);
  if (text_len_ != 0) std::memcpy(b->text(), text_, text_len_);
  b->longs = std::move(longs);
  leaving(undo);
  text_ = b->text();
  tokens_ = b->tokens();
  token_count_ = static_cast<uint32_t>(tokens.size());
  block_ = std::move(b);
}

void Card::relex(CardUndo* undo) {
  std::vector<Token> fresh = lex::lex(text(), kind_);
  store(fresh, undo);
  marks_ = TokenMarks::of(fresh);
}

void Card::throw_token_index() {
  throw std::out_of_range("token index beyond the card's tokens");
}

size_t Card::edited_length(std::span<const TokenText> edits) const {
  size_t len = text_len_;
  Tokens now = tokens();
  for (size_t k = 0; k < edits.size(); ++k) {
    uint32_t i = edits[k].token;
    if (i >= token_count_) throw std::out_of_range("token edit beyond the card's tokens");
    if (k > 0 && i <= edits[k - 1].token)
      throw std::invalid_argument("token edits must be in strictly ascending order");
    len = len - now[i].len() + edits[k].len;
  }
  check_length(len);
  return len;
}

namespace {

// `edits` as a card reads them: views of their texts.
boost::container::small_vector<TokenText, 8> texts_of(std::span<const TokenEdit> edits) {
  boost::container::small_vector<TokenText, 8> out;
  for (const TokenEdit& e : edits) {
    check_length(e.text.size());
    out.push_back({e.token, static_cast<uint32_t>(e.text.size()), e.text.data()});
  }
  return out;
}

}  // namespace

void Card::rewrite_tokens(std::span<const TokenEdit> edits) {
  auto texts = texts_of(edits);
  size_t len = edited_length(texts);
  write_tokens(texts, len, rewrites_in_place(texts), nullptr);
}

void Card::set_token_text(size_t i, std::string_view text) {
  set_token_noting(i, text, nullptr);
}

void Card::set_token_text(size_t i, std::string_view text, CardUndo& undo) {
  set_token_noting(i, text, &undo);
}

void Card::set_token_noting(size_t i, std::string_view text, CardUndo* undo) {
  if (i >= token_count_) throw_token_index();
  TokenEdit edit(static_cast<uint32_t>(i), text);
  auto texts = texts_of({&edit, 1});
  size_t len = edited_length(texts);
  Token old = tokens()[i];
  if (undo) begin(*undo);
  if (rewrites_in_place(texts)) {
    if (undo) {
      undo->old_.save(text_ + old.start, old.len());
      // Same lengths: the tokens stay as they were.
      undo->kept_bytes_ = old.start;
      undo->kept_tokens_ = token_count_;
      undo->start_ = old.start;
      undo->written_ = old.len();
      undo->put_ = text_;
      undo->bytes_ = true;
    }
    write_tokens(texts, len, true, nullptr);
    return;
  }
  // A token of another length moves only the bytes and tokens on the shorter side of it,
  // where a rewrite would copy the whole card: a value set on a long card costs what it moves.
  int64_t shift = static_cast<int64_t>(text.size()) - static_cast<int64_t>(old.len());
  put_bytes(old.start, old.end(), text, undo);
  Token now(old.start, static_cast<uint32_t>(text.size()), old.kind);
  replace_tokens(i, i + 1, {&now, 1}, shift, undo);
}

void Card::rewrite_tokens(std::span<const TokenEdit> edits, CardUndo& undo) {
  auto texts = texts_of(edits);
  size_t len = edited_length(texts);
  begin(undo);
  // Written into new room: the bytes of many tokens are not saved one by one.
  write_tokens(texts, len, false, nullptr, &undo);
}

void Card::begin(CardUndo& undo) const {
  if (undo.began_) throw std::logic_error("a card undo noted twice");
  undo.began_ = true;
  undo.text_ = text_;
  undo.tokens_ = tokens_;
  undo.text_len_ = text_len_;
  undo.token_count_ = token_count_;
  undo.bias_ = block_ ? block_->bias : 0;
  undo.marks_ = marks_;
}

void Card::leaving(CardUndo* undo) const {
  if (!undo || undo->moved_) return;
  undo->moved_ = true;
  undo->block_ = block_;
}

void Card::undo(CardUndo& undo) noexcept {
  if (!undo.began_) return;
  // The block the card read before, whose bytes and tokens the change wrote over in place, if
  // any; the one it moved to is let go.
  BlockRef before = undo.moved_ ? std::move(undo.block_) : block_;
  if (undo.bytes_) {
    char* to = const_cast<char*>(undo.text_);
    const char* from = undo.put_;
    size_t old = undo.old_.size();
    // The bytes after the change first: the change moved either those or those before it.
    std::memmove(to + undo.start_ + old, from + undo.start_ + undo.written_,
                 undo.text_len_ - undo.start_ - old);
    std::memmove(to, from, undo.start_);
    if (old != 0) std::memcpy(to + undo.start_, undo.old_.data(), old);
  }
  if (undo.window_noted_) {
    PackedToken* to = const_cast<PackedToken*>(undo.tokens_);
    const PackedToken* from = undo.packed_;
    size_t first = undo.from_, last = first + undo.window_.size();
    std::memmove(to + last, from + first + undo.lexed_,
                 (undo.token_count_ - last) * sizeof(PackedToken));
    std::memmove(to, from, first * sizeof(PackedToken));
    if (undo.window_.size() != 0)
      std::memcpy(to + first, undo.window_.data(), undo.window_.size() * sizeof(PackedToken));
    auto delta = static_cast<uint32_t>(undo.shift_);
    if (undo.head_shifted_)
      shift_starts(to, to + first, delta);
    else
      shift_starts(to + last, to + undo.token_count_, 0u - delta);
  }
  if (before) {
    before->bias = undo.bias_;
    // What was read of the changed card must not pass for what this one reads.
    before->renew();
  }
  block_ = std::move(before);
  text_ = undo.text_;
  tokens_ = undo.tokens_;
  text_len_ = undo.text_len_;
  token_count_ = undo.token_count_;
  marks_ = undo.marks_;
  undo.began_ = false;
}

namespace {

// Whether every edit keeps its token's length.
bool keeps_lengths(Tokens now, std::span<const TokenText> edits) {
  return std::all_of(edits.begin(), edits.end(),
                     [&](const TokenText& e) { return e.len == now[e.token].len(); });
}

// Whether texts of `old` and `len` bytes may hold long tokens, whose lengths a shared block
// has no room for.
bool may_hold_long(size_t old, size_t len) {
  return std::max(old, len) >= PackedToken::kLong;
}

}  // namespace

bool Card::rewrites_in_place(std::span<const TokenText> edits) const {
  return writes_in_place() && keeps_lengths(tokens(), edits);
}

std::pair<size_t, size_t> Card::fill_needed(size_t len, bool in_place) const {
  if (in_place || may_hold_long(text_len_, len)) return {0, 0};
  return {len, token_count_};
}

void Card::write_tokens(std::span<const TokenText> edits, size_t len, bool in_place,
                        BlockFill* fill, CardUndo* undo) {
  if (edits.empty()) return;
  // Edits that keep every token's length are written where the tokens stand when no other
  // card reads them: an offset keeps most ids' digit counts.
  if (in_place) {
    block_->renew();
    char* p = const_cast<char*>(text_);
    Tokens now = tokens();
    for (const TokenText& e : edits)
      std::memcpy(p + now[e.token].start, e.text, e.len);
    return;
  }
  Card card = written(edits, len, fill);
  leaving(undo);
  *this = std::move(card);
}

Card Card::shell() const {
  Card card;
  card.token_count_ = token_count_;
  card.slot_ = slot_;
  card.kind_ = kind_;
  card.marks_ = marks_;
  return card;
}

Card Card::written(std::span<const TokenText> edits, size_t len, BlockFill* fill) const {
  Tokens now = tokens();
  BlockFill own(len, token_count_);
  if (!fill || may_hold_long(text_len_, len)) fill = &own;
  auto [block, out, packed] = fill->take(len, token_count_);
  size_t copied = 0, written = 0;
  int64_t shift = 0;
  auto edit = edits.begin();
  // The long lengths are listed again in token order as the tokens are rewritten, and every
  // start is kept as its offset.
  std::vector<uint32_t> longs;
  for (uint32_t i = 0; i < token_count_; ++i) {
    Token t = now[i];
    PackedToken& p = packed[i] = tokens_[i];
    p.start = static_cast<uint32_t>(t.start + shift);
    if (edit != edits.end() && edit->token == i) {
      std::memcpy(out + written, text_ + copied, t.start - copied);
      written += t.start - copied;
      // An empty view may carry no pointer at all, which memcpy must not be given.
      if (edit->len != 0) std::memcpy(out + written, edit->text, edit->len);
      written += edit->len;
      copied = t.end();
      shift += static_cast<int64_t>(edit->len) - t.len();
      p.set_len(edit->len, longs);
      ++edit;
    } else if (p.is_long()) {
      p.set_len(t.len(), longs);
    }
  }
  std::memcpy(out + written, text_ + copied, text_len_ - copied);
  if (!longs.empty()) block->longs = std::move(longs);
  Card card = shell();
  card.text_ = out;
  card.tokens_ = packed;
  card.text_len_ = static_cast<uint32_t>(len);
  card.block_ = std::move(block);
  return card;
}

Card Card::retexted(std::string_view text, BlockFill& fill) const {
  check_length(text.size());
  std::vector<Token> fresh = lex::lex(text, kind_);
  Card card = shell();
  card.marks_ = TokenMarks::of(fresh);
  card.text_ = text.data();
  card.text_len_ = static_cast<uint32_t>(text.size());
  if (may_hold_long(text_len_, text.size())) {
    card.store(fresh);
    return card;
  }
  auto [block, out, packed] = fill.take(text.size(), fresh.size());
  // No token of a text this short is long: the list stays empty.
  std::vector<uint32_t> longs;
  for (size_t i = 0; i < fresh.size(); ++i)
    new (packed + i) PackedToken(fresh[i], longs);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  card.text_ = out;
  card.tokens_ = packed;
  card.token_count_ = static_cast<uint32_t>(fresh.size());
  card.block_ = std::move(block);
  return card;
}

void Card::splice(size_t start, size_t end, std::string_view text) {
  splice_noting(start, end, text, nullptr);
}

void Card::splice(size_t start, size_t end, std::string_view text, CardUndo& undo) {
  splice_noting(start, end, text, &undo);
}

void Card::splice_noting(size_t start, size_t end, std::string_view text, CardUndo* undo) {
  if (start > end || end > text_len_) throw std::out_of_range("splice range outside the card");
  size_t len = text_len_ - (end - start) + text.size();
  check_length(len);
  // A change that neither makes nor takes a line break or a `$`, in a line that lexes word by
  // word before and after it, touches only the words around it.
  constexpr std::string_view kLineMarks = "\n$";
  bool marks_free =
      this->text().substr(start, end - start).find_first_of(kLineMarks) == std::string_view::npos &&
      text.find_first_of(kLineMarks) == std::string_view::npos;
  // How many tokens start before the change: the words around it are found from there.
  size_t before = marks_free ? tokens_before(tokens(), start) : 0;
  bool head_kept = marks_free && words_before(start, before);
  bool in_line = head_kept || (marks_free && words_only(start));
  // A line break in place of blanks after such a word: a long line broken near its end is not
  // lexed again whole.
  auto only = [](std::string_view s, std::string_view of) {
    return s.find_first_not_of(of) == std::string_view::npos;
  };
  bool breaks = text.find('\n') != std::string_view::npos && only(text, " \t\r\n") &&
                only(this->text().substr(start, end - start), " \t") &&
                words_before(start, tokens_before(tokens(), start));
  int64_t shift = static_cast<int64_t>(len) - static_cast<int64_t>(text_len_);
  if (undo) begin(*undo);
  put_bytes(start, end, text, undo);
  if (breaks)
    relex_lines(start, start + text.size(), shift, undo, true);
  else if (in_line && (head_kept || words_only(start)))
    relex_words(start, start + text.size(), shift, undo, before);
  else
    relex_lines(start, start + text.size(), shift, undo);
}

void Card::put_bytes(size_t start, size_t end, std::string_view text, CardUndo* undo) {
  size_t len = text_len_ - (end - start) + text.size();
  if (undo) {
    // Saved before anything changes: a failure to save it leaves the card as it was.
    undo->old_.save(text_ + start, end - start);
    undo->kept_bytes_ = static_cast<uint32_t>(start);
    undo->start_ = static_cast<uint32_t>(start);
    undo->written_ = static_cast<uint32_t>(text.size());
  }
  const char* from = text.data();
  // Text that lies in the card's own block would be overwritten while it is copied.
  bool aliases = alone() && !text.empty() && from >= block_->text() && from < block_->text_end();
  // Taken only once the card moves: held before the checks, it would make the block look
  // shared and every edit copy the whole card.
  BlockRef kept;
  if (!alone() || aliases || len > text_room()) {
    size_t bytes = std::max<size_t>(text_len_, room_for(len, text_len_, text_room(), alone()));
    if (!alone() && len > text_len_) bytes += kBreakRoom;
    size_t tokens = token_room();
    // The block the new text may lie in stays alive until it is copied.
    kept = block_;
    regrow(bytes, tokens, undo);
  }
  char* p = const_cast<char*>(text_);
  size_t freed = text_len_ - len;
  // Bytes taken out nearer the start than the end: the bytes before them move instead.
  if (len <= text_len_ && start < text_len_ - end) {
    std::memmove(p + freed, p, start);
    p += freed;
    text_ = p;
  } else {
    std::memmove(p + start + text.size(), p + end, text_len_ - end);
  }
  // An empty view may carry no pointer at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(p + start, from, text.size());
  text_len_ = static_cast<uint32_t>(len);
  block_->renew();
  if (undo && !undo->moved_) {
    undo->bytes_ = true;
    undo->put_ = text_;
  }
}

bool Card::words_only(size_t at) const {
  if (!is_lexed(kind_)) return false;
  std::string_view t = text();
  size_t line = lines::line_start(t, at);
  if (lines::is_comment_line(t.substr(line)) || std::memchr(t.data() + line, '$', at - line))
    return false;
  char first = line < t.size() ? static_cast<char>(t[line] | 0x20) : ' ';
  return kind_ != CardKind::Data || (first != 's' && first != 'f') ||
         lines::comment_run_start(t, 0, line) != 0;
}

bool Card::words_before(size_t at, size_t before) const {
  if (before == 0) return false;
  Token last = tokens()[before - 1];
  if (last.kind == TokenKind::Comment || last.end() > at ||
      std::memchr(text_ + last.end(), '\n', at - last.end()))
    return false;
  // A one-byte first word with the change right after it may become a comment line's `c`.
  if (last.len() == 1 && last.end() == at) return false;
  if (kind_ != CardKind::Data || last.kind != TokenKind::Word) return true;
  // A data card's first word may name a label line.
  for (size_t i = 0; i + 1 < before; ++i)
    if (tokens_[i].kind != TokenKind::Comment) return true;
  return false;
}

// The new bytes [start, end) lie inside one line that lexes word by word up to them: the words
// they touch, from the delimiter before them to the one after them, are lexed again and later
// tokens move by `shift`, so that an entry taken out of a long line costs what the entry costs.
void Card::relex_words(size_t start, size_t end, int64_t shift, CardUndo* undo, size_t before) {
  std::string_view t = text();
  auto delimiter = [&](size_t at) {
    return (lex::detail::cls(t[at]) & lex::detail::kDelimiter) != 0;
  };
  // A line break is a delimiter, so neither walk leaves the line.
  size_t from = start, to = end;
  while (from > 0 && !delimiter(from - 1))
    --from;
  while (to < t.size() && !delimiter(to))
    ++to;
  // A particle designator reads past a word: after a keyword's `:`, across a `#`, `*` or `<`
  // in it, and in the values of a MODE or SI card. Words next to those lex with their line.
  bool designators = kind_ == CardKind::Cell || kind_ == CardKind::Data;
  auto designator_mark = [&](size_t at) {
    return std::string_view(":#*<").find(t[at]) != std::string_view::npos;
  };
  if (designators &&
      ((from > 0 && designator_mark(from - 1)) || (to < t.size() && designator_mark(to)) ||
       (kind_ == CardKind::Data && lex::lists_designators(t)))) {
    relex_lines(start, end, shift, undo);
    return;
  }
  std::vector<Token> lexed;
  auto emit = [&](size_t at, size_t len, TokenKind kind) {
    lexed.emplace_back(static_cast<uint32_t>(from + at), static_cast<uint32_t>(len), kind);
  };
  lex::detail::lex_line(t.substr(from, to - from), to - from, 0, designators, emit);
  size_t old_to = static_cast<size_t>(static_cast<int64_t>(to) - shift);
  // The bytes before `start` are as they were, and so are the tokens that start there.
  size_t first = before;
  while (first > 0 && tokens()[first - 1].start >= from)
    --first;
  replace_tokens(first, tokens_before(tokens(), old_to, first), lexed, shift, undo);
}

// The lexer reads a card line by line, so only the lines holding the new bytes [start, end)
// can lex differently: they are lexed again and the tokens of later lines move by `shift`.
// The rules that look across lines read a data card's first line that is not a comment line
// as a possible label line, and the values of a MODE or SI card by its head: a data card
// changed in or before that line, or one of those cards, is lexed whole.
void Card::relex_lines(size_t start, size_t end, int64_t shift, CardUndo* undo, bool breaks) {
  std::string_view t = text();
  size_t first = breaks ? t.rfind('\n', end - 1) + 1 : lines::line_start(t, start);
  // Only comment lines before it: the changed line may be the label line. A card without
  // trivia holds no comment line, and a long line before it is not read back.
  auto label_line = [&] {
    return marks_.trivia ? lines::comment_run_start(t, 0, first) == 0 : first == 0;
  };
  if (!is_lexed(kind_) ||
      (kind_ == CardKind::Data && (label_line() || lex::lists_designators(t)))) {
    relex(undo);
    return;
  }
  size_t last = lines::line_end(t, end);
  size_t old_last = static_cast<size_t>(static_cast<int64_t>(last) - shift);
  // Past the label line a data card's lines lex as any other card's.
  CardKind as = kind_ == CardKind::Data ? CardKind::Cell : kind_;
  std::vector<Token> lexed = lex::lex(t.substr(first, last - first), as);
  for (Token& k : lexed)
    k.start = static_cast<uint32_t>(k.start + first);
  size_t from = tokens_before(tokens(), breaks ? start : first);
  replace_tokens(from, tokens_before(tokens(), old_last, from), lexed, shift, undo);
}

void Card::replace_tokens(size_t from, size_t to, std::span<const Token> lexed, int64_t shift,
                          CardUndo* undo) {
  // The tokens before `from` keep their starts, lengths and kinds, wherever they are stored.
  if (undo) undo->kept_tokens_ = static_cast<uint32_t>(from);
  size_t tail = token_count_ - to;
  size_t count = from + lexed.size() + tail;
  auto is_long = [](const Token& t) { return t.len() >= PackedToken::kLong; };
  bool longs_change =
      std::any_of(lexed.begin(), lexed.end(), is_long) ||
      std::any_of(tokens_ + from, tokens_ + to, [](const PackedToken& t) { return t.is_long(); });
  if (longs_change) {
    // A token of 512 KiB or more comes or goes: every long length is listed again.
    Tokens old = tokens();
    std::vector<Token> all(old.begin(), old.begin() + static_cast<ptrdiff_t>(from));
    all.insert(all.end(), lexed.begin(), lexed.end());
    for (size_t i = to; i < token_count_; ++i)
      all.emplace_back(static_cast<uint32_t>(old[i].start + shift), old[i].len(), old[i].kind);
    marks_ = TokenMarks::of(all);
    store(all, undo);
    return;
  }
  // A mark the tokens taken out did not hold is still held by another token; only one they
  // held is looked for again.
  TokenMarks removed = TokenMarks::of(std::span<const PackedToken>(tokens_ + from, to - from));
  bool recount = (marks_.unknown && removed.unknown) || (marks_.trivia && removed.trivia);
  if (!alone() || count > token_room())
    regrow(text_room(),
           std::max<size_t>(token_count_, room_for(count, token_count_, token_room(), alone())),
           undo);
  // The tokens written over in the block the card read before the change are saved first.
  bool noted = undo && !undo->moved_;
  if (noted) undo->window_.save(tokens_ + from, to - from);
  PackedToken* out = const_cast<PackedToken*>(tokens_);
  size_t freed = token_count_ - count;
  if (count <= token_count_ && from < tail) {
    // Tokens taken out nearer the start than the end: the tokens before them move instead.
    std::memmove(out + freed, out, from * sizeof(PackedToken));
    out += freed;
    tokens_ = out;
  } else {
    std::memmove(out + from + lexed.size(), out + to, tail * sizeof(PackedToken));
  }
  uint32_t bias = block_->bias;
  std::vector<uint32_t> none;
  for (size_t i = 0; i < lexed.size(); ++i) {
    new (out + from + i) PackedToken(lexed[i], none);
    out[from + i].start += bias;
  }
  // The tokens after the lexed ones move by `shift`: written into their starts, or, when they
  // outnumber those before them, into the bias, the starts before them moved back.
  size_t before = from + lexed.size();
  bool head_shifted = shift != 0 && tail > before;
  if (shift != 0 && !head_shifted) {
    shift_starts(out + before, out + count, static_cast<uint32_t>(shift));
  } else if (head_shifted) {
    shift_starts(out, out + before, static_cast<uint32_t>(-shift));
    block_->bias = static_cast<uint32_t>(bias - shift);
  }
  if (noted) {
    undo->window_noted_ = true;
    undo->packed_ = out;
    undo->from_ = static_cast<uint32_t>(from);
    undo->lexed_ = static_cast<uint32_t>(lexed.size());
    undo->shift_ = shift;
    undo->head_shifted_ = head_shifted;
  }
  if (recount) {
    marks_ = TokenMarks::of(std::span<const PackedToken>(out, count));
  } else {
    TokenMarks added = TokenMarks::of(lexed);
    marks_.unknown = marks_.unknown || added.unknown;
    marks_.trivia = marks_.trivia || added.trivia;
  }
  token_count_ = static_cast<uint32_t>(count);
}

}  // namespace quarvel
