#include "core/model/card_edit.hpp"

#include <stdexcept>
#include <utility>

namespace quarvel {

namespace {

// Whether the model notes which cards of the kind are READ cards.
bool tracks_reads(CardKind kind) {
  return kind == CardKind::Cell || kind == CardKind::Surface;
}

}  // namespace

CardEdit Model::edit(uint32_t slot) {
  return CardEdit(*this, slot);
}

CardEdit::CardEdit(Model& model, uint32_t slot) : slot_(slot) {
  const Card* card = model.cst_.get(slot);
  if (!card) return;
  // Whatever id the edit leaves, entering it must not fail once the card changed.
  model.make_room(*card, 1);
  model_ = &model;
  id_ = model::index_record(*card);
  read_ = tracks_reads(card->kind()) && model::is_read_card(*card);
  mark_ = card->mark();
}

CardEdit::CardEdit(CardEdit&& other) noexcept
    : model_(std::exchange(other.model_, nullptr)),
      slot_(other.slot_),
      id_(other.id_),
      read_(other.read_),
      mark_(other.mark_),
      kept_(std::move(other.kept_)) {
}

CardEdit::~CardEdit() {
  if (!model_) return;
  // Putting the text back is the one step that may allocate: an edit that saved a text
  // allocated as much to save it.
  Card& card = *model_->cst_.get_mut(slot_);
  if (kept_ && card.mark() != mark_) card.splice(0, card.text().size(), *kept_);
  settle();
}

Card* CardEdit::card() const {
  if (!model_) throw std::logic_error("a card edit used once it ended");
  return model_->cst_.get_mut(slot_);
}

void CardEdit::keep_text() {
  if (!kept_) kept_.emplace(card()->text());
}

std::string_view CardEdit::kept() const {
  if (!kept_) throw std::logic_error("a card edit that saved no text");
  return *kept_;
}

void CardEdit::commit() {
  if (!model_) throw std::logic_error("a card edit committed once it ended");
  settle();
  model_ = nullptr;
}

void CardEdit::settle() noexcept {
  const Card& card = *model_->cst_.get(slot_);
  if (card.mark() == mark_) return;
  model_->changed();
  if (card.kind() == CardKind::Data) model_->cst_.data_changed();
  bool read = tracks_reads(card.kind()) && model::is_read_card(card);
  if (model::index_record(card) != id_ || read != read_) model_->rekey(slot_, id_);
}

}  // namespace quarvel
