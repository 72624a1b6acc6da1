#include "edit/guard.hpp"

#include <stdexcept>
#include <utility>

#include "edit/line_end.hpp"

namespace quarvel::edit {

Guard::~Guard() {
  if (committed_) return;
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step)
    if (step->old)
      model_.replace(step->slot, *std::move(step->old));
    else
      model_.take_back(step->position);
}

uint32_t Guard::insert(size_t position, Card card) {
  // Room for the step first: once the card is in, recording it must not fail.
  steps_.reserve(steps_.size() + 1);
  position = std::min(position, model_.cst().size());
  uint32_t slot = model_.insert(position, std::move(card));
  steps_.push_back({slot, position, std::nullopt});
  return slot;
}

void Guard::replace(uint32_t slot, Card card) {
  const Card* present = model_.cst().get(slot);
  if (!present) throw std::logic_error("a card replaced in an empty slot");
  steps_.reserve(steps_.size() + 1);
  // The undo enters the replaced card's id while the new card's is still held: room for both,
  // so that the undo allocates nothing.
  model_.make_room(*present, 2);
  std::optional<Card> old = model_.replace(slot, std::move(card));
  steps_.push_back({slot, 0, std::move(old)});
}

void Guard::end_with_break(uint32_t slot) {
  const Card* card = model_.cst().get(slot);
  std::string_view end = card ? missing_break(model_.cst(), *card) : std::string_view();
  if (end.empty()) return;
  Card broken = *card;
  broken.splice(broken.text().size(), broken.text().size(), end);
  replace(slot, std::move(broken));
}

void Guard::commit() {
  committed_ = true;
  for (const Step& step : steps_)
    if (step.old)
      if (std::optional<model::IdRecord> left = model::index_record(*step.old))
        model_.pass_on(*left);
}

}  // namespace quarvel::edit
