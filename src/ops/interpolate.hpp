#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ops/remap.hpp"
#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel::ops {

// The count of an interpolation word (`3I`, `007i`); none for anything else or a count
// beyond the i64 range.
std::optional<int64_t> interp_count(std::string_view text);

// The edit of the interpolation word `word` of count `n` at `token` between the ids `a` and
// `b` (values before the mapping, each moved with its sign kept): none while the word still
// describes the mapped run; otherwise the word split around the ids that leave its line, so
// that the text grows with those and not with the count. A word that is no run of whole ids
// (`1 2I 5`), or whose values are too many to read, is left as written.
std::optional<TokenEdit> interpolate(size_t token, std::string_view word, int64_t n, int64_t a,
                                     int64_t b, CardMapping& mapping);

// What a walk over the ids of a token range meets, in order.
class IdWalk {
 public:
  // `a nI b`: the interpolation word at `token`, of count `n`, between the ids a and b.
  virtual void interpolation(size_t token, int64_t n, int64_t a, int64_t b) = 0;
  // In a FILL value, `xM` at `token`: the id before it, `last`, times `factor` is `product`.
  virtual void multiplied(size_t token, int64_t last, int64_t factor, int64_t product) = 0;

 protected:
  ~IdWalk() = default;
};

// Walks the ids among the tokens [start, end) as renumbering and validation read them: the
// numbers outside lattice indices and ranges, with `skip_parens` none inside parentheses, an
// `nR` repeating the id before it. With `fill` (a cell's FILL value) an `nM` word multiplies the
// universe before it.
void walk_ids(const Card& card, size_t start, size_t end, bool skip_parens, bool fill,
              IdWalk& walk);

// Appends the edits of the interpolation words among ids in the token range [start, end);
// with `skip_parens`, numbers inside parentheses are no ids. With `fill` (a cell's FILL
// value) an `nM` word multiplies the universe before it and is written out as the new
// product where the mapping does not carry it along.
void interpolation_edits(const Card& card, size_t start, size_t end, bool skip_parens, bool fill,
                         CardMapping& mapping, std::vector<TokenEdit>& edits);

}  // namespace quarvel::ops
