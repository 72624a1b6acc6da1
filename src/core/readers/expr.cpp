/*
 * Writes surface references and geometry trees back as text, gives Not its deep copies, and reads
 * a cell's geometry tokens into an Expr by recursive descent. The Builder keeps the indices of the
 * non-trivia tokens and one cursor, pos_, which union_, inter and group all advance. union_ calls
 * inter for each `:`-separated operand. inter gathers juxtaposed operands and enters group at `(`,
 * which calls union_ again with its depth bounded.
 */
#include "core/readers/expr.hpp"

#include <charconv>

#include "core/text/ascii.hpp"

namespace quarvel {

namespace {

// One optional `+` or `-`, then decimal digits, within a signed 64-bit integer.
std::optional<int64_t> read_signed(std::string_view text) {
  // The digits are checked first, so from_chars sees only an optional `-` and digits.
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || !ascii::all_digits(digits)) return std::nullopt;
  // from_chars does not take a leading `+`, so it is dropped. A value beyond int64 fails in
  // from_chars and gives none.
  if (text[0] == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string SurfaceRef::text() const {
  // The facet is written as one character; parse keeps it to 1 through 9. For example, id 12,
  // facet 3, negative gives `-12.3`.
  std::string out = negative ? "-" : "";
  out += std::to_string(id);
  if (facet) {
    out += '.';
    out += static_cast<char>('0' + *facet);
  }
  return out;
}

// The operand sits behind a unique_ptr because Expr cannot hold itself directly; the copy
// constructor and copy assignment clone it.
Expr::Not::Not(Expr operand) : operand_(std::make_unique<Expr>(std::move(operand))) {
}
Expr::Not::Not(const Not& other) : operand_(std::make_unique<Expr>(*other.operand_)) {
}
Expr::Not& Expr::Not::operator=(const Not& other) {
  if (this != &other) operand_ = std::make_unique<Expr>(*other.operand_);
  return *this;
}
Expr::Not::~Not() = default;

bool operator==(const Expr::Not& a, const Expr::Not& b) {
  // The operands are compared, not the pointers.
  return *a.operand_ == *b.operand_;
}

std::string_view Expr::kind_word() const {
  // The order must match the alternatives of `node`.
  static constexpr std::string_view kWords[] = {"surface", "complement", "and", "or", "not"};
  return kWords[node.index()];
}

std::string Expr::text() const {
  std::string out;
  write(out);
  return out;
}

void Expr::write(std::string& out) const {
  if (const Surface* s = std::get_if<Surface>(&node)) {
    out += s->ref.text();
  } else if (const Complement* c = std::get_if<Complement>(&node)) {
    out += '#';
    out += std::to_string(c->cell);
  } else if (const Not* n = std::get_if<Not>(&node)) {
    out += "#(";
    n->operand().write(out);
    out += ')';
  } else if (const And* a = std::get_if<And>(&node)) {
    for (size_t i = 0; i < a->operands.size(); ++i) {
      if (i) out += ' ';
      // Only an Or is wrapped, because `:` binds looser than juxtaposition; a Not writes its own
      // parentheses. For example, And{1, Or{2, 3}} gives `1 (2:3)`.
      bool wrap = std::holds_alternative<Or>(a->operands[i].node);
      if (wrap) out += '(';
      a->operands[i].write(out);
      if (wrap) out += ')';
    }
  } else {
    const Or& o = std::get<Or>(node);
    for (size_t i = 0; i < o.operands.size(); ++i) {
      if (i) out += ':';
      o.operands[i].write(out);
    }
  }
}

namespace expr {

Builder::Builder(const Card& card, TokenRange range) : card_(&card) {
  for (size_t i : RealTokens(card, range))
    tokens_.push_back(static_cast<uint32_t>(i));
}

TokenKind Builder::kind() const {
  // Requires the cursor to be before the end.
  return card_->tokens()[tokens_[pos_]].kind;
}

std::optional<Expr> Builder::union_() {
  std::optional<Expr> first = inter();
  if (!first) return std::nullopt;
  // A lone operand is returned as is, so no Or of one operand is built.
  if (at_end() || kind() != TokenKind::Colon) return first;
  Expr::Or out;
  out.operands.push_back(std::move(*first));
  while (!at_end() && kind() == TokenKind::Colon) {
    ++pos_;
    std::optional<Expr> next = inter();
    // A `:` with nothing readable after it, as in `1:`, fails the whole union.
    if (!next) return std::nullopt;
    out.operands.push_back(std::move(*next));
  }
  return Expr(std::move(out));
}

// `( union )` from just after the `(`; the nesting is bounded so that recursion is.
std::optional<Expr> Builder::group() {
  // At depth 256 the group fails instead of recursing further.
  if (depth_ == kMaxNesting) return std::nullopt;
  ++depth_;
  std::optional<Expr> inner = union_();
  --depth_;
  if (!inner || at_end() || kind() != TokenKind::RParen) return std::nullopt;
  ++pos_;
  return inner;
}

std::optional<Expr> Builder::inter() {
  std::vector<Expr> operands;
  while (!at_end()) {
    TokenKind k = kind();
    if (k == TokenKind::LParen) {
      ++pos_;
      std::optional<Expr> inner = group();
      if (!inner) return std::nullopt;
      operands.push_back(std::move(*inner));
    } else if (k == TokenKind::Number) {
      std::optional<SurfaceRef> ref = SurfaceRef::parse(card_->token_text(tokens_[pos_++]));
      if (!ref) return std::nullopt;
      operands.emplace_back(Expr::Surface{*ref});
    } else if (k == TokenKind::Hash) {
      // A `#` with no token after it fails.
      if (++pos_ == tokens_.size()) return std::nullopt;
      if (kind() == TokenKind::LParen) {
        ++pos_;
        std::optional<Expr> inner = group();
        if (!inner) return std::nullopt;
        operands.emplace_back(Expr::Not(std::move(*inner)));
      } else if (kind() == TokenKind::Number) {
        std::optional<int64_t> cell = read_signed(card_->token_text(tokens_[pos_++]));
        if (!cell) return std::nullopt;
        operands.emplace_back(Expr::Complement{*cell});
      } else {
        return std::nullopt;
      }
    } else {
      // Any other token ends the intersection unconsumed; the caller decides what it means.
      break;
    }
  }
  // For example, `()` or a leading `:` leaves no operand and fails.
  if (operands.empty()) return std::nullopt;
  if (operands.size() == 1) return std::move(operands[0]);
  return Expr(Expr::And{std::move(operands)});
}

}  // namespace expr

}  // namespace quarvel
