#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/model/idkind.hpp"
#include "syntax/card.hpp"

// The checks of one card at parse time, and the id it defines.
namespace quarvel::model {

// Where the per-card check hands each problem; spans are card-relative.
class Emitter {
 public:
  virtual void emit(uint32_t slot, size_t start, size_t end, ErrorCode code, std::string message,
                    Severity severity) = 0;

 protected:
  ~Emitter() = default;
};

// An id a card defines.
struct IdRecord {
  IdKind kind;
  int64_t id;
  friend bool operator==(const IdRecord&, const IdRecord&) = default;
};

// The problems of one card, and the id it defines when it defines one.
std::optional<IdRecord> inspect(const Card& card, uint32_t slot, Emitter& emit);

// The problems of one card alone, spans relative to its text; no duplicate ids.
std::vector<Diagnostic> card_diagnostics(const Card& card, uint32_t slot);

// A card whose first real token is the word `read`.
bool is_read_card(const Card& card);

// The index entry a card makes: a cell's or a surface's id, the number of an M or a TR card;
// none for any other card or one whose id does not read.
std::optional<IdRecord> index_record(const Card& card);

}  // namespace quarvel::model
