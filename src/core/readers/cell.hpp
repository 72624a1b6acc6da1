#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/readers/expr.hpp"
#include "core/readers/range.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// The pieces of a cell card `j m d geom params` or `j LIKE n BUT params`, as token indices.
struct CellLayout {
  std::optional<int64_t> id;  // a readable number above 0
  std::optional<int64_t> like;
  std::optional<size_t> like_token;
  std::optional<int64_t> material;
  std::optional<size_t> material_token;
  std::optional<double> density;
  std::optional<size_t> density_token;
  TokenRange geometry;
  TokenRange params;  // ends at the token count
  bool well_formed = false;
};

// Where one `[*]keyword[:particles][=]value` parameter stands.
struct ParamSpan {
  std::optional<size_t> particles;
  size_t name = 0;
  TokenRange value;
  bool starred = false;
  friend bool operator==(const ParamSpan&, const ParamSpan&) = default;
};

// The parameters of a range in file order, and the tokens that belong to none.
struct ParamSpans {
  std::vector<ParamSpan> spans;
  std::vector<size_t> strays;
};

// One parameter as owned text.
struct CellParam {
  std::string name;  // as written, without the `*`
  std::string value;
  std::optional<std::string> particles;
  size_t name_token = 0;
  TokenRange value_range;
  bool starred = false;
  friend bool operator==(const CellParam&, const CellParam&) = default;
};

// The universe and TR numbers inside a FILL or TRCL value, as token indices in order.
struct ParamRefs {
  std::vector<size_t> universes;
  std::vector<size_t> transforms;
  friend bool operator==(const ParamRefs&, const ParamRefs&) = default;
};

enum class TermKind : uint8_t { Surface = 0, Complement = 1, LParen = 2, RParen = 3, Union = 4 };

// "surface", "complement", "lparen", "rparen", "union".
std::string_view term_kind_word(TermKind kind);

// One term of a geometry in file order.
struct GeometryTerm {
  std::optional<int64_t> cell;  // the n of `#n`, when it is a cell number
  std::string text;             // `-12.3`, `#5`, `#`, `(`, `)`, `:`
  std::optional<SurfaceRef> surface;
  size_t token = 0;  // for `#n`, the token of n
  TermKind kind = TermKind::Surface;
  friend bool operator==(const GeometryTerm&, const GeometryTerm&) = default;
};

namespace cell {

CellLayout layout(const Card& card);
// layout(card).params, found without reading the density.
TokenRange param_range(const Card& card);
// The id of layout(card), read from the first token alone.
std::optional<int64_t> id(const Card& card);

// Walks the parameters of a range one at a time, without collecting them.
class ParamWalk {
 public:
  struct Stray {
    size_t token;
  };
  using Item = std::variant<ParamSpan, Stray>;

  ParamWalk(const Card& card, TokenRange range);
  // The next parameter or stray token; none at the end.
  std::optional<Item> next();

 private:
  // The particles and value of the parameter whose keyword `span` names, read into it; the
  // walk goes on after them.
  void read_value(ParamSpan& span);

  Tokens tokens_;
  const Card* card_;
  size_t i_;
  size_t end_;
};

ParamSpans param_spans(const Card& card, TokenRange range);
// The parameter a span covers, its texts copied.
CellParam to_param(const Card& card, const ParamSpan& span);
std::vector<CellParam> params(const Card& card, TokenRange range);
// The card text from token `range.start` to the last token of the range, trimmed.
std::string slice_tokens(const Card& card, TokenRange range);
ParamRefs param_refs(const Card& card, const CellParam& param);
// `ilog` or one of `i`, `j`, `m`, `r`, any case: words that stay inside a fill array.
bool is_array_shortcut(const Card& card, size_t index);

// What is wrong with a parameter range: strays first, then each parameter in file order.
std::vector<ReadError> param_problems(const Card& card, TokenRange range);

// One term of a geometry as the walk meets it, nothing copied: for `#n` the token is n's.
struct TermAt {
  TermKind kind;
  size_t token;
  TokenRange span;  // the tokens the term covers: `#` and n for `#n`
};

// Hands each term of a geometry range to `visit` (TermAt), in file order, without collecting
// them.
template <class Visit>
void visit_geometry(const Card& card, TokenRange range, Visit&& visit) {
  Tokens tokens = card.tokens();
  size_t n = tokens.size();
  size_t resume = 0;  // past the number a `#` took
  for (size_t i : RealTokens(tokens, range)) {
    if (i < resume) continue;
    switch (tokens[i].kind) {
      case TokenKind::Number:
        visit(TermAt{TermKind::Surface, i, {i, i + 1}});
        break;
      case TokenKind::Hash: {
        size_t k = skip_trivia(tokens, i + 1, n);
        if (k < n && tokens[k].kind == TokenKind::Number) {
          visit(TermAt{TermKind::Complement, k, {i, k + 1}});
          resume = k + 1;
        } else {
          visit(TermAt{TermKind::Complement, i, {i, i + 1}});
        }
        break;
      }
      case TokenKind::LParen:
        visit(TermAt{TermKind::LParen, i, {i, i + 1}});
        break;
      case TokenKind::RParen:
        visit(TermAt{TermKind::RParen, i, {i, i + 1}});
        break;
      case TokenKind::Colon:
        visit(TermAt{TermKind::Union, i, {i, i + 1}});
        break;
      default:
        break;
    }
  }
}

// The term at `position` (from 0, in file order) of a geometry range; none past its last.
std::optional<TermAt> geometry_term_at(const Card& card, TokenRange range, size_t position);

// A cell number above 0 written in plain digits.
std::optional<int64_t> complement_cell(std::string_view text);

// The surface a term names: a surface term that reads as one.
inline std::optional<SurfaceRef> term_surface(const Card& card, const TermAt& t) {
  if (t.kind != TermKind::Surface) return std::nullopt;
  return SurfaceRef::parse(card.token_text(t.token));
}

// The cell a term names: a `#n` whose n is a cell number.
inline std::optional<int64_t> term_cell(const Card& card, const TermAt& t) {
  if (t.kind != TermKind::Complement || t.span.end - t.span.start < 2) return std::nullopt;
  return complement_cell(card.token_text(t.token));
}

std::vector<std::pair<GeometryTerm, TokenRange>> walk_geometry_spans(const Card& card,
                                                                     TokenRange range);
std::vector<GeometryTerm> walk_geometry(const Card& card, TokenRange range);
// Whether a geometry is empty: a lone `0` (or `00`), as the pseudo-cells of an unstructured
// mesh are written. It names no surface and has no problem.
bool empty_geometry(const Card& card, TokenRange range);
// What is wrong with a geometry range; the check stops at groups nested too deep.
std::vector<ReadError> geometry_problems(const Card& card, TokenRange range);

}  // namespace cell

}  // namespace quarvel
