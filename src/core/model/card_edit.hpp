#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/model/inspect.hpp"
#include "core/model/model.hpp"
#include "syntax/token.hpp"

namespace quarvel {

// A change of one card in place (Model::edit), which the model keeps in step with: it notes the
// card's id (model::index_record), whether it is a READ card and its text mark when it begins.
// When it ends, the index follows a changed id or READ-ness, and a changed data card moves the
// tree's data version (Cst::data_version). Left uncommitted, it first puts back the text that
// `keep_text` saved; one that saved none ends as if committed. Empty when the slot holds no
// card.
//
// The text is saved only where an edit may still refuse after it began changing the card: a
// long card is copied by an edit that asks for it, never by one of a token. Nor is the id read
// by an edit of a card's values: it notes the few bytes the id is read from, and reads the id
// only when they changed.
class CardEdit {
 public:
  // As Model::edit; public so that a result can hold an edit built in place.
  CardEdit(Model& model, uint32_t slot);
  CardEdit(CardEdit&& other) noexcept;
  CardEdit(const CardEdit&) = delete;
  CardEdit& operator=(const CardEdit&) = delete;
  CardEdit& operator=(CardEdit&&) = delete;
  ~CardEdit();

  explicit operator bool() const { return model_ != nullptr; }
  // The card, looked up anew each time: cards placed meanwhile may move it.
  Card& operator*() const { return *card(); }
  Card* operator->() const { return card(); }

  // Saves the card's text as it is now, for an uncommitted edit to put back; a second call
  // keeps the first text.
  void keep_text();
  // The text `keep_text` saved; std::logic_error when none was.
  std::string_view kept() const;
  // Ends the edit with the card as it is.
  void commit();

 private:
  Card* card() const;
  // The index and the data version made to agree with the card as it is. It allocates
  // nothing: the model made room for the card's id when the edit began.
  void settle() noexcept;
  // The index made to agree with a card whose head changed, or that had none noted.
  void rekey_if_moved(const Card& card) noexcept;

  // A card's bytes up to the end of the word its id and READ-ness are read from (its first real
  // token, after a leading `*`), where that word starts, and its token's index and kind: an
  // edit that leaves them as they were leaves both. Held in the edit itself: noting them
  // allocates nothing, however long the card.
  static constexpr size_t kHeadBytes = 24;
  struct Head {
    std::array<char, kHeadBytes> bytes;
    uint32_t size;
    uint32_t start;
    size_t token;
    TokenKind kind;
  };
  // Notes the card's head in `head_`; false, noting none, when its bytes do not fit in place.
  bool note_head(const Card& card);
  // Whether the card still starts with the head noted when the edit began.
  bool keeps_head(const Card& card) const;
  // The id the index holds for the card, found from the number that ends the word of its head.
  std::optional<model::IdRecord> held() const;

  // Null for an empty edit, or one that has ended.
  Model* model_ = nullptr;
  uint32_t slot_ = 0;
  TextMark mark_;
  // The head as it was; without one, the card's id and READ-ness as they were.
  std::optional<Head> head_;
  std::optional<model::IdRecord> id_;
  bool read_ = false;
  std::optional<std::string> kept_;
};

// Inline: a field edit reaches its card a dozen times.
inline Card* CardEdit::card() const {
  if (!model_) throw std::logic_error("a card edit used once it ended");
  return model_->cst_.get_mut(slot_);
}

}  // namespace quarvel
