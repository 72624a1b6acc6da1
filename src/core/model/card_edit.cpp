#include "core/model/card_edit.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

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
  mark_ = card->mark();
  if (note_head(*card)) return;
  id_ = model::index_record(*card);
  read_ = tracks_reads(card->kind()) && model::is_read_card(*card);
}

CardEdit::CardEdit(CardEdit&& other) noexcept
    : model_(std::exchange(other.model_, nullptr)),
      slot_(other.slot_),
      mark_(other.mark_),
      head_(std::move(other.head_)),
      id_(other.id_),
      read_(other.read_),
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

bool CardEdit::note_head(const Card& card) {
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  size_t i = tokens::next_real(card, 0);
  if (i < tokens.size() && tokens[i].kind == TokenKind::Star) i = tokens::next_real(card, i + 1);
  bool word = i < tokens.size();
  size_t end = word ? size_t{tokens[i].end()} : text.size();
  if (end > kHeadBytes) return false;
  Head& head = head_.emplace();
  // Copied whole where the text allows: a copy of a few odd bytes stalls the loads that read
  // them back.
  if (text.size() >= kHeadBytes)
    std::memcpy(head.bytes.data(), text.data(), kHeadBytes);
  else
    std::memcpy(head.bytes.data(), text.data(), text.size());
  head.size = static_cast<uint32_t>(end);
  head.start = word ? tokens[i].start : head.size;
  head.token = i;
  head.kind = word ? tokens[i].kind : TokenKind::Other;
  return true;
}

bool CardEdit::keeps_head(const Card& card) const {
  // The lexer reads left to right: with the same bytes up to the end of the same token, every
  // token up to it is the same. Asking the token by its number spares walking to it again.
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  if (head_->token < tokens.size()) {
    Token word = tokens[head_->token];
    if (word.start != head_->start || word.end() != head_->size || word.kind != head_->kind)
      return false;
  } else if (head_->token != tokens.size() || text.size() != head_->size) {
    return false;
  }
  // Either check above keeps the head's bytes within the text.
  return std::memcmp(text.data(), head_->bytes.data(), head_->size) == 0;
}

std::optional<model::IdRecord> CardEdit::held() const {
  std::string_view word(head_->bytes.data() + head_->start, head_->size - head_->start);
  size_t digits = word.size();
  while (digits > 0 && ascii::is_digit(word[digits - 1]))
    --digits;
  std::optional<int64_t> id = scan::parse_int(word.substr(digits));
  if (!id) return std::nullopt;
  // An entry that names this card is its id: a card has one.
  for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform}) {
    const IdMap& index = model_->index(kind);
    if (auto at = index.find(*id); at != index.end() && at->second == slot_)
      return model::IdRecord{kind, *id};
  }
  return std::nullopt;
}

void CardEdit::settle() noexcept {
  const Card& card = *model_->cst_.get(slot_);
  if (card.mark() == mark_) return;
  model_->changed();
  if (card.kind() == CardKind::Data) model_->cst_.data_changed();
  if (!head_ || !keeps_head(card)) rekey_if_moved(card);
}

void CardEdit::rekey_if_moved(const Card& card) noexcept {
  std::optional<model::IdRecord> left = id_;
  bool read = read_;
  if (head_) {
    // The bytes the id is read from changed: the id is the one the index holds, if any, and
    // the READ-ness the one the model noted.
    left = held();
    const SlotSet* reads = model_->reads_of(card.kind());
    read = reads && reads->contains(slot_);
  }
  bool now = tracks_reads(card.kind()) && model::is_read_card(card);
  if (model::index_record(card) != left || now != read) model_->rekey(slot_, left);
}

}  // namespace quarvel
