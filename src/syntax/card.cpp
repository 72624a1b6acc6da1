#include "syntax/card.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "syntax/lex.hpp"
#include "syntax/lines.hpp"

namespace quarvel {

namespace {

// How many of `tokens` start before offset `at`.
size_t tokens_before(Tokens tokens, size_t at) {
  return static_cast<size_t>(std::partition_point(tokens.begin(), tokens.end(),
                                                  [&](const Token& k) { return k.start < at; }) -
                             tokens.begin());
}

void check_length(size_t len) {
  if (!fits_card(len)) throw std::length_error("card text of 4 GiB or more");
}

using buffer::kHeader;

uint64_t header(const void* p, size_t field) {
  return buffer::field(p, static_cast<buffer::Field>(field));
}

void set_header(void* p, size_t field, uint64_t n) {
  std::memcpy(static_cast<char*>(p) - kHeader + field * sizeof n, &n, sizeof n);
}

uint32_t front(const void* p) {
  return static_cast<uint32_t>(header(p, buffer::kFrontAndBias));
}

void set_front_and_bias(void* p, uint32_t front, uint32_t bias) {
  set_header(p, buffer::kFrontAndBias, front | uint64_t{bias} << 32);
}

void set_bias(PackedToken* p, uint32_t bias) {
  set_front_and_bias(p, front(p), bias);
}

// Every write of a card's own bytes takes a version no text of the process has had.
void new_version(char* text) {
  static std::atomic<uint64_t> last{0};
  set_header(text, buffer::kVersionOrLongs, ++last);
}

template <class T>
T* allocate(size_t n) {
  uint64_t room = std::max<size_t>(n, 1);
  char* p = static_cast<char*>(::operator new(kHeader + room * sizeof(T))) + kHeader;
  set_header(p, buffer::kRoom, room);
  set_front_and_bias(p, 0, 0);
  return reinterpret_cast<T*>(p);
}

template <class T>
size_t room(const T* p) {
  return header(p, buffer::kRoom);
}

template <class T>
void deallocate(const T* p) {
  ::operator delete(const_cast<char*>(reinterpret_cast<const char*>(p)) - kHeader -
                    size_t{front(p)} * sizeof(T));
}

// Whether `k` more items can be given up at the start of the buffer at `p`.
template <class T>
bool can_give_up(const T* p, size_t k) {
  return k <= UINT32_MAX - front(p);
}

// The buffer at `p` without its first `k` items, which the caller has moved on: its header
// moves with it.
template <class T>
T* give_up(T* p, size_t k) {
  uint64_t fields[3];
  std::memcpy(fields, reinterpret_cast<char*>(p) - kHeader, kHeader);
  fields[buffer::kRoom] -= k;
  fields[buffer::kFrontAndBias] += k;
  T* q = p + k;
  std::memcpy(reinterpret_cast<char*>(q) - kHeader, fields, kHeader);
  return q;
}

// The room for `n` items in a new buffer that replaces one of `used` items and `old` room (none
// when the old one is borrowed): a buffer that grows gets half as much room again, so that
// appending costs what the appended items cost; a first copy is exact.
size_t room_for(size_t n, size_t used, std::optional<size_t> old) {
  return old && n > used ? std::max(n, *old + *old / 2) : n;
}

char* copy_bytes(std::string_view text) {
  char* p = allocate<char>(text.size());
  std::memcpy(p, text.data(), text.size());
  return p;
}

PackedToken* allocate_tokens(size_t n) {
  PackedToken* p = allocate<PackedToken>(n);
  set_header(p, buffer::kVersionOrLongs, 0);
  return p;
}

const uint32_t* longs_of(const PackedToken* tokens) {
  return reinterpret_cast<const uint32_t*>(header(tokens, buffer::kVersionOrLongs));
}

void set_longs(PackedToken* tokens, const uint32_t* longs) {
  set_header(tokens, buffer::kVersionOrLongs, reinterpret_cast<uint64_t>(longs));
}

// A copy of `longs` that knows its size; none for no lengths.
const uint32_t* copy_longs(std::span<const uint32_t> longs) {
  if (longs.empty()) return nullptr;
  uint32_t* p = allocate<uint32_t>(longs.size());
  std::copy(longs.begin(), longs.end(), p);
  return p;
}

void free_tokens(const PackedToken* tokens) {
  if (const uint32_t* longs = longs_of(tokens)) deallocate(longs);
  deallocate(tokens);
}

// A token buffer freed unless handed on: its long lengths are allocated after it, and that may
// fail.
struct TokensGuard {
  PackedToken* p;
  explicit TokensGuard(PackedToken* p) : p(p) {}
  TokensGuard(const TokensGuard&) = delete;
  TokensGuard& operator=(const TokensGuard&) = delete;
  ~TokensGuard() {
    if (p) free_tokens(p);
  }
  PackedToken* release() { return std::exchange(p, nullptr); }
};

PackedToken* copy_tokens(const PackedToken* tokens, size_t n, const uint32_t* longs,
                         uint32_t bias) {
  TokensGuard p{allocate_tokens(n)};
  std::copy(tokens, tokens + n, p.p);
  if (longs) set_longs(p.p, copy_longs({longs, room(longs)}));
  set_bias(p.p, bias);
  return p.release();
}

}  // namespace

// Delegating: once the text is the card's own, a failure to lex it frees it with the card.
Card::Card(std::string_view text, CardKind kind) : Card() {
  kind_ = kind;
  check_length(text.size());
  adopt(copy_bytes(text), text.size());
  relex();
}

Card Card::borrowing(std::string_view text, std::span<const PackedToken> tokens,
                     std::span<const uint32_t> longs, CardKind kind, TokenMarks marks) {
  Card c;
  c.text_ = text.data();
  c.text_len_ = static_cast<uint32_t>(text.size());
  c.tokens_ = const_cast<PackedToken*>(tokens.data());
  c.token_count_ = static_cast<uint32_t>(tokens.size());
  if (!longs.empty()) {
    c.tokens_ = copy_tokens(tokens.data(), tokens.size(), nullptr, 0);
    c.owns_tokens_ = true;
    set_longs(c.tokens_, copy_longs(longs));
  }
  c.kind_ = kind;
  c.marks_ = marks;
  return c;
}

// Delegating: each buffer is the card's once made, so a failure to make the second frees the
// first with the card. The copied bytes take a version of their own.
Card::Card(const Card& other) : Card() {
  slot_ = other.slot_;
  kind_ = other.kind_;
  marks_ = other.marks_;
  adopt(copy_bytes(other.text()), other.text_len_);
  tokens_ = copy_tokens(other.tokens_, other.token_count_, other.longs(), other.bias());
  token_count_ = other.token_count_;
  owns_tokens_ = true;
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
  c.marks_ = marks_;
  return c;
}

uint64_t Card::version() const {
  return owns_text_ ? header(text_, buffer::kVersionOrLongs) : 0;
}

void Card::adopt(char* text, size_t len) {
  new_version(text);
  if (owns_text_) deallocate(text_);
  text_ = text;
  text_len_ = static_cast<uint32_t>(len);
  owns_text_ = true;
}

void Card::adopt_tokens(PackedToken* tokens, size_t count) {
  if (owns_tokens_) free_tokens(tokens_);
  tokens_ = tokens;
  token_count_ = static_cast<uint32_t>(count);
  owns_tokens_ = true;
}

void Card::free_owned() {
  if (owns_text_) deallocate(text_);
  if (owns_tokens_) free_tokens(tokens_);
}

void Card::own_tokens() {
  if (owns_tokens_) return;
  tokens_ = copy_tokens(tokens_, token_count_, nullptr, 0);
  owns_tokens_ = true;
}

void Card::store(std::span<const Token> tokens) {
  TokensGuard p{allocate_tokens(tokens.size())};
  std::vector<uint32_t> longs;
  for (size_t i = 0; i < tokens.size(); ++i)
    new (p.p + i) PackedToken(tokens[i], longs);
  set_longs(p.p, copy_longs(longs));
  adopt_tokens(p.release(), tokens.size());
}

void Card::relex() {
  std::vector<Token> fresh = lex::lex(text(), kind_);
  store(fresh);
  marks_ = TokenMarks::of(fresh);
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
    len = len - tokens()[i].len() + edits[k].text.size();
  }
  check_length(len);
}

void Card::rewrite_tokens(std::span<const TokenEdit> edits) {
  check_edits(edits);
  write_tokens(edits);
}

void Card::write_tokens(std::span<const TokenEdit> edits) {
  if (edits.empty()) return;
  // Edits that keep every token's length are written where the tokens stand, in bytes the
  // card owns (copied once from borrowed ones), and the tokens stay as they are, borrowed or
  // not: an offset keeps most ids' digit counts.
  Tokens now = tokens();
  auto same_length = [&](const TokenEdit& e) { return e.text.size() == now[e.token].len(); };
  if (std::all_of(edits.begin(), edits.end(), same_length)) {
    if (owns_text_)
      new_version(const_cast<char*>(text_));
    else
      adopt(copy_bytes(text()), text_len_);
    char* p = const_cast<char*>(text_);
    for (const TokenEdit& e : edits)
      std::memcpy(p + now[e.token].start, e.text.data(), e.text.size());
    return;
  }
  size_t len = text_len_;
  for (const TokenEdit& e : edits)
    len = len - tokens()[e.token].len() + e.text.size();
  own_tokens();
  char* out = allocate<char>(len);
  const char* old = text_;
  size_t copied = 0, written = 0;
  int64_t shift = 0;
  auto edit = edits.begin();
  // The long lengths are listed again in token order as the tokens are rewritten, and every
  // start is kept as its offset.
  const uint32_t* old_longs = longs();
  uint32_t bias = this->bias();
  set_bias(tokens_, 0);
  std::vector<uint32_t> longs;
  for (uint32_t i = 0; i < token_count_; ++i) {
    PackedToken& p = tokens_[i];
    Token t = p.unpack(old_longs, bias);
    p.start = static_cast<uint32_t>(t.start + shift);
    if (edit != edits.end() && edit->token == i) {
      std::memcpy(out + written, old + copied, t.start - copied);
      written += t.start - copied;
      std::memcpy(out + written, edit->text.data(), edit->text.size());
      written += edit->text.size();
      copied = t.end();
      shift += static_cast<int64_t>(edit->text.size()) - t.len();
      p.set_len(static_cast<uint32_t>(edit->text.size()), longs);
      ++edit;
    } else if (p.is_long()) {
      p.set_len(t.len(), longs);
    }
  }
  std::memcpy(out + written, old + copied, text_len_ - copied);
  if (old_longs || !longs.empty()) {
    if (old_longs) deallocate(old_longs);
    set_longs(tokens_, copy_longs(longs));
  }
  adopt(out, len);
}

void Card::splice(size_t start, size_t end, std::string_view text) {
  if (start > end || end > text_len_) throw std::out_of_range("splice range outside the card");
  size_t len = text_len_ - (end - start) + text.size();
  check_length(len);
  // A change that neither makes nor takes a line break or a `$`, in a line that lexes word by
  // word before and after it, touches only the words around it.
  constexpr std::string_view kLineMarks = "\n$";
  bool marks_free =
      this->text().substr(start, end - start).find_first_of(kLineMarks) == std::string_view::npos &&
      text.find_first_of(kLineMarks) == std::string_view::npos;
  bool head_kept = marks_free && words_before(start);
  bool in_line = head_kept || (marks_free && words_only(start));
  int64_t shift = static_cast<int64_t>(len) - static_cast<int64_t>(text_len_);
  put_bytes(start, end, text);
  if (in_line && (head_kept || words_only(start)))
    relex_words(start, start + text.size(), shift);
  else
    relex_lines(start, start + text.size(), shift);
}

void Card::put_bytes(size_t start, size_t end, std::string_view text) {
  size_t len = text_len_ - (end - start) + text.size();
  const char* from = text.data();
  // Text that lies in the card's own buffer would be overwritten while it is copied.
  bool aliases = owns_text_ && !text.empty() && from >= text_ && from < text_ + room(text_);
  if (owns_text_ && !aliases && len <= room(text_)) {
    char* p = const_cast<char*>(text_);
    size_t freed = text_len_ - len;
    // Bytes taken out nearer the start than the end: the bytes before them move instead.
    if (len <= text_len_ && start < text_len_ - end && can_give_up(p, freed)) {
      std::memmove(p + freed, p, start);
      p = give_up(p, freed);
      text_ = p;
    } else {
      std::memmove(p + start + text.size(), p + end, text_len_ - end);
    }
    if (!text.empty()) std::memcpy(p + start, from, text.size());
    text_len_ = static_cast<uint32_t>(len);
    new_version(p);
    return;
  }
  std::optional<size_t> old;
  if (owns_text_) old = room(text_);
  char* out = allocate<char>(room_for(len, text_len_, old));
  std::memcpy(out, text_, start);
  // An empty view may carry no pointer at all, which memcpy must not be given.
  if (!text.empty()) std::memcpy(out + start, from, text.size());
  std::memcpy(out + start + text.size(), text_ + end, text_len_ - end);
  adopt(out, len);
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

bool Card::words_before(size_t at) const {
  size_t k = tokens_before(tokens(), at);
  if (k == 0) return false;
  Token last = tokens()[k - 1];
  if (last.kind == TokenKind::Comment || last.end() > at ||
      std::memchr(text_ + last.end(), '\n', at - last.end()))
    return false;
  // A one-byte first word with the change right after it may become a comment line's `c`.
  if (last.len() == 1 && last.end() == at) return false;
  if (kind_ != CardKind::Data || last.kind != TokenKind::Word) return true;
  // A data card's first word may name a label line.
  for (size_t i = 0; i + 1 < k; ++i)
    if (tokens_[i].kind != TokenKind::Comment) return true;
  return false;
}

// The new bytes [start, end) lie inside one line that lexes word by word up to them: the words
// they touch, from the delimiter before them to the one after them, are lexed again and later
// tokens move by `shift`, so that an entry taken out of a long line costs what the entry costs.
void Card::relex_words(size_t start, size_t end, int64_t shift) {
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
    relex_lines(start, end, shift);
    return;
  }
  std::vector<Token> lexed;
  auto emit = [&](size_t at, size_t len, TokenKind kind) {
    lexed.emplace_back(static_cast<uint32_t>(from + at), static_cast<uint32_t>(len), kind);
  };
  lex::detail::lex_line(t.substr(from, to - from), to - from, 0, designators, emit);
  size_t old_to = static_cast<size_t>(static_cast<int64_t>(to) - shift);
  replace_tokens(tokens_before(tokens(), from), tokens_before(tokens(), old_to), lexed, shift);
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
  // Past the label line a data card's lines lex as any other card's.
  CardKind as = kind_ == CardKind::Data ? CardKind::Cell : kind_;
  std::vector<Token> lexed = lex::lex(t.substr(first, last - first), as);
  for (Token& k : lexed)
    k.start = static_cast<uint32_t>(k.start + first);
  replace_tokens(tokens_before(tokens(), first), tokens_before(tokens(), old_last), lexed, shift);
}

void Card::replace_tokens(size_t from, size_t to, std::span<const Token> lexed, int64_t shift) {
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
    store(all);
    return;
  }
  // A mark the tokens taken out did not hold is still held by another token; only one they
  // held is looked for again.
  TokenMarks removed = TokenMarks::of(std::span<const PackedToken>(tokens_ + from, to - from));
  bool recount = (marks_.unknown && removed.unknown) || (marks_.trivia && removed.trivia);
  bool in_place = owns_tokens_ && count <= room(tokens_);
  uint32_t bias = this->bias();
  PackedToken* out = tokens_;
  size_t freed = token_count_ - count;
  if (in_place && count <= token_count_ && from < tail && can_give_up(tokens_, freed)) {
    // Tokens taken out nearer the start than the end: the tokens before them move instead.
    std::memmove(tokens_ + freed, tokens_, from * sizeof(PackedToken));
    out = tokens_ = give_up(tokens_, freed);
  } else {
    if (!in_place) {
      std::optional<size_t> old;
      if (owns_tokens_) old = room(tokens_);
      out = allocate_tokens(room_for(count, token_count_, old));
      std::copy(tokens_, tokens_ + from, out);
      set_bias(out, bias);
      // The long lengths of the tokens kept go with them.
      if (owns_tokens_) {
        set_longs(out, longs_of(tokens_));
        set_longs(tokens_, nullptr);
      }
    }
    std::memmove(out + from + lexed.size(), tokens_ + to, tail * sizeof(PackedToken));
  }
  std::vector<uint32_t> none;
  for (size_t i = 0; i < lexed.size(); ++i) {
    new (out + from + i) PackedToken(lexed[i], none);
    out[from + i].start += bias;
  }
  // The tokens after the lexed ones move by `shift`: written into their starts, or, when they
  // outnumber those before them, into the bias, the starts before them moved back.
  size_t before = from + lexed.size();
  if (shift != 0 && tail <= before) {
    for (PackedToken* at = out + before; at != out + count; ++at)
      at->start = static_cast<uint32_t>(at->start + shift);
  } else if (shift != 0) {
    for (PackedToken* at = out; at != out + before; ++at)
      at->start = static_cast<uint32_t>(at->start - shift);
    set_bias(out, static_cast<uint32_t>(bias - shift));
  }
  if (recount) {
    marks_ = TokenMarks::of(std::span<const PackedToken>(out, count));
  } else {
    TokenMarks added = TokenMarks::of(lexed);
    marks_.unknown = marks_.unknown || added.unknown;
    marks_.trivia = marks_.trivia || added.trivia;
  }
  if (in_place)
    token_count_ = static_cast<uint32_t>(count);
  else
    adopt_tokens(out, count);
}

}  // namespace quarvel
