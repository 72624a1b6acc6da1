#include "syntax/lex.hpp"

namespace quarvel::lex {

namespace detail {

namespace {

// Collects the tokens of a MODE or SI card, a designator word in place of the tokens it covers,
// among the values of a MODE card and, once its option is L, of an SI card; never inside
// parentheses.
class DesignatorList {
 public:
  explicit DesignatorList(std::string_view text) : text_(text) {}

  std::vector<Token> tokens;

  void operator()(size_t start, size_t len, TokenKind kind) {
    if (start < skip_) return;
    if (kind == TokenKind::Comment || kind == TokenKind::Ampersand) {
      emit(start, len, kind);
      return;
    }
    if (list_) {
      if (kind == TokenKind::LParen) ++depth_;
      if (kind == TokenKind::RParen && depth_ > 0) --depth_;
      if (depth_ == 0 && designator(start)) return;
    }
    emit(start, len, kind);
    if (head_ != Head::Read) read_head(text_.substr(start, len), kind);
  }

 private:
  enum class Head : uint8_t { Name, Option, Read };

  bool designator(size_t pos) {
    if (pos < no_run_before_) return false;
    DesignatorRun run = designator_run(text_, pos);
    // Every token up to the byte that spoils a run is in that run too: none is looked at again,
    // so a long run of tokens costs one pass.
    if (!run.ok) no_run_before_ = run.end + 1;
    if (!run.ok || run.end == pos) return false;
    emit(pos, run.end - pos, TokenKind::Word);
    skip_ = run.end;
    return true;
  }

  void read_head(std::string_view word, TokenKind kind) {
    if (head_ == Head::Name) {
      if (kind == TokenKind::Star) return;
      ListHead list = kind == TokenKind::Word ? list_head(word) : ListHead::None;
      list_ = list == ListHead::Mode;
      head_ = list == ListHead::Source ? Head::Option : Head::Read;
      return;
    }
    list_ = kind == TokenKind::Word && word.size() == 1 && (word[0] | 0x20) == 'l';
    head_ = Head::Read;
  }

  void emit(size_t start, size_t len, TokenKind kind) {
    tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(len), kind});
  }

  std::string_view text_;
  Head head_ = Head::Name;
  bool list_ = false;
  size_t depth_ = 0;
  size_t skip_ = 0;  // the end of the last designator word: the lexer's tokens inside it go
  size_t no_run_before_ = 0;
};

}  // namespace

std::vector<Token> designator_list(std::string_view text, size_t readable) {
  DesignatorList list(text);
  // As a cell card: no label line, and a designator after a keyword's `:`.
  lex_card(text, readable, CardKind::Cell, list);
  return std::move(list.tokens);
}

}  // namespace detail

std::vector<Token> lex(std::string_view text, CardKind kind) {
  std::vector<Token> tokens;
  lex_each(text, kind, [&](size_t start, size_t len, TokenKind k) {
    tokens.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(len), k});
  });
  return tokens;
}

}  // namespace quarvel::lex
