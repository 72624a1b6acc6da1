#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/readers/range.hpp"
#include "core/text/scan.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// A signed surface number in a geometry, with the macrobody facet after a `.`.
struct SurfaceRef {
  int64_t id = 0;  // always above 0
  std::optional<uint8_t> facet;
  bool negative = false;

  // `-12.3`, `+5`, `7`, `5.`; none for anything else (`5.0`, `5.10`, `0`, `--5`, `1e5`). Inline:
  // every geometry reads one per surface it names.
  static std::optional<SurfaceRef> parse(std::string_view text);
  // `-12.3`, `7`.
  std::string text() const;
  friend bool operator==(const SurfaceRef&, const SurfaceRef&) = default;
};

inline std::optional<SurfaceRef> SurfaceRef::parse(std::string_view text) {
  SurfaceRef ref;
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
  } else if (!text.empty() && text[0] == '-') {
    ref.negative = true;
    text.remove_prefix(1);
  }
  // A facet is one digit after a point at the very end; a point with nothing after it is no
  // facet (`5.` is surface 5); any other point fails the digits.
  if (text.size() >= 2 && text.back() == '.') {
    text.remove_suffix(1);
  } else if (text.size() >= 2 && text[text.size() - 2] == '.') {
    char facet = text.back();
    if (facet < '1' || facet > '9') return std::nullopt;
    ref.facet = static_cast<uint8_t>(facet - '0');
    text.remove_suffix(2);
  }
  std::optional<uint64_t> id = scan::parse_count(text);
  if (!id || *id == 0 || *id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  ref.id = static_cast<int64_t>(*id);
  return ref;
}

// A cell's geometry as a tree: intersection binds tighter than union, `#` takes one cell
// number or one parenthesised group. Copies are deep.
struct Expr {
  struct Surface {
    SurfaceRef ref;
    friend bool operator==(const Surface&, const Surface&) = default;
  };
  struct Complement {  // `#n`
    int64_t cell = 0;
    friend bool operator==(const Complement&, const Complement&) = default;
  };
  struct And {
    std::vector<Expr> operands;
    friend bool operator==(const And&, const And&) = default;
  };
  struct Or {
    std::vector<Expr> operands;
    friend bool operator==(const Or&, const Or&) = default;
  };
  struct Not {  // `#( ... )`
    explicit Not(Expr operand);
    Not(const Not& other);
    Not(Not&&) noexcept = default;
    Not& operator=(const Not& other);
    Not& operator=(Not&&) noexcept = default;
    ~Not();

    const Expr& operand() const { return *operand_; }
    friend bool operator==(const Not& a, const Not& b);

   private:
    std::unique_ptr<Expr> operand_;
  };

  std::variant<Surface, Complement, And, Or, Not> node;

  // A tree of one node: Expr(Expr::Surface{ref}).
  template <class Node>
    requires(!std::same_as<std::remove_cvref_t<Node>, Expr>)
  Expr(Node n) : node(std::move(n)) {}

  // "surface", "complement", "and", "or", "not".
  std::string_view kind_word() const;
  // `1 -2:3`, `(1:2) 3`, `#5`, `#(1 2)`: a union is parenthesised only inside an
  // intersection.
  std::string text() const;
  friend bool operator==(const Expr&, const Expr&) = default;

 private:
  void write(std::string& out) const;
};

namespace expr {

// Groups nested deeper than this are not read.
inline constexpr size_t kMaxNesting = 256;

// Reads a geometry into an Expr by recursive descent over its non-trivia tokens.
class Builder {
 public:
  // Over the non-trivia tokens of `range`, from the first.
  Builder(const Card& card, TokenRange range);

  // Operands joined by `:`. Absent when an operand is missing or unreadable.
  std::optional<Expr> union_();
  // Juxtaposed operands; stops quietly at `:`, `)` or any other token.
  std::optional<Expr> inter();

  bool at_end() const { return pos_ == tokens_.size(); }
  // Whether the range holds any non-trivia token.
  bool empty() const { return tokens_.empty(); }

 private:
  TokenKind kind() const;
  std::optional<Expr> group();

  const Card* card_;
  std::vector<uint32_t> tokens_;
  size_t pos_ = 0;
  size_t depth_ = 0;
};

}  // namespace expr

}  // namespace quarvel
