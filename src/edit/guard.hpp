#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <boost/container/small_vector.hpp>

#include "core/model/model.hpp"

namespace quarvel::edit {

// A change of whole cards that holds only once committed. Each step is recorded with what
// undoes it, and a guard left uncommitted (a refusal, or an exception on the way) undoes them,
// the last first. The slots of cards it placed go back to the arena: no handle has seen them.
// The undo takes no room in the indices that a step did not make ready before it ran.
class Guard {
 public:
  explicit Guard(Model& model) : model_(model) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard();

  Model& model() const { return model_; }

  // Places `card` at `position` as Model::insert does.
  uint32_t insert(size_t position, Card card);
  // Puts `card` in place of the card in `slot`, which must hold one; the id that card held
  // passes on (Model::pass_on) when the guard commits.
  void replace(uint32_t slot, Card card);
  // Ends the card in `slot` with the deck's line break when it has none (see
  // `end_with_break`).
  void end_with_break(uint32_t slot);

  void commit();

 private:
  // A card placed at `position`, or the card `old` that one in `slot` replaced.
  struct Step {
    uint32_t slot = 0;
    size_t position = 0;
    std::optional<Card> old;
  };

  Model& model_;
  // An edit takes a few steps: recording them allocates nothing.
  boost::container::small_vector<Step, 4> steps_;
  bool committed_ = false;
};

}  // namespace quarvel::edit
