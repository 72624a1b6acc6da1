#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/error_code.hpp"
#include "core/model/idkind.hpp"
#include "ops/mapping.hpp"
#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel::ops {

// Why renumbering or offsetting refused to change anything: the first new id, in document
// order, that the deck could not hold.
struct Refusal : Fault {
  // id + delta leaves the signed 64-bit range (IdsOverflow): "cell ids offset by 1 leave the
  // 64-bit range at 9223372036854775807".
  static Refusal overflow(IdKind kind, int64_t id, int64_t delta);
  // The new id is zero or below (IdNotPositive): "cell 5 would become -1; ids must be
  // positive".
  static Refusal not_positive(IdKind kind, int64_t id, int64_t new_id);
  // The new number of a tally-defining card would give the tally another type (TallyType: "tally
  // 4 would become 9: …"), or an FMESH tally a number that does not end in 4 (MeshTallyNumber).
  static Refusal tally_type(bool mesh, int64_t id, int64_t new_id);
};

// The mapping as the rules of one card apply it to ids of one kind. A 0 is never an id and
// never moves, whatever the mapping says of it: no universe, a void material or geometry, the
// defaults of `M0` and of the tally modifiers numbered 0 (`E0`). Every id that is written goes
// through `write`, which keeps the first new id that would be refused; ids that keep their value
// are never refused.
class CardMapping {
 public:
  CardMapping(const IdMapping& mapping, IdKind kind) : mapping_(&mapping), kind_(kind) {}
  // It keeps a pointer to the mapping.
  CardMapping(IdMapping&&, IdKind) = delete;

  int64_t operator()(int64_t id) const { return id == 0 ? 0 : (*mapping_)(id); }
  int64_t write(int64_t id);
  // Keeps `refusal` unless an earlier one is kept.
  void refuse(Refusal refusal);
  const std::optional<Refusal>& refusal() const { return refusal_; }
  const IdMapping& mapping() const { return *mapping_; }

 private:
  const IdMapping* mapping_;
  IdKind kind_;
  std::optional<Refusal> refusal_;
};

// The new text of a number token, its own sign kept in front of the new id: with 5 -> 12,
// `-5` gives `-12` and `005` gives `12`; none for a text that is not an integer, and for a 0,
// which stays as written (`00` too).
std::optional<std::string> remap_token(std::string_view text, CardMapping& mapping);

// A surface reference, sign, facet and a final point kept: `-3.2` with 3 -> 30 gives `-30.2`,
// `3.` gives `30.`.
std::optional<std::string> remap_surface_ref(std::string_view text, CardMapping& mapping);

// Appends (token, text) when there is a text and it differs from the token's own.
void push_if_changed(std::vector<TokenEdit>& edits, const Card& card, size_t token,
                     const std::optional<std::string>& text);

}  // namespace quarvel::ops
