#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/card.hpp"
#include "syntax/order.hpp"
#include "syntax/rewrites.hpp"
#include "syntax/segment.hpp"
#include "syntax/storage.hpp"

namespace quarvel {

// The lossless store of a deck: every card in a slot that never moves, the document order of
// the slots, their kinds in that order, and whether the deck's lines end in CR LF.
class Cst {
 public:
  Cst() = default;
  Cst(const Cst& other);
  Cst(Cst&&) noexcept = default;
  Cst& operator=(const Cst& other);
  Cst& operator=(Cst&&) noexcept = default;

  // Splits a whole deck text into cards; never fails. The cards borrow a copy of the text,
  // or the text itself when `keeper` is given: it must keep the text alive and unchanged.
  static Cst parse(std::string_view text, std::shared_ptr<const void> keeper = nullptr);
  // Card i gets slot i, in document order.
  static Cst from_cards(std::vector<Card> cards, bool crlf);

  // The card in `slot`, or null for a removed card or a slot beyond the arena.
  const Card* get(uint32_t slot) const {
    return slot < slots_.size() && slots_[slot].slot() == slot ? &slots_[slot] : nullptr;
  }
  // The same card to change in place; whoever changes a data card so calls `data_changed`.
  Card* get_mut(uint32_t slot) {
    return slot < slots_.size() && slots_[slot].slot() == slot ? &slots_[slot] : nullptr;
  }
  size_t slot_count() const { return slots_.size(); }
  // The document order, each slot with its card's kind: positions [from, to), and all of it.
  // An edit of one card reads it through the members below, which cost about the same on any
  // deck.
  auto entries(size_t from, size_t to) const { return order_.entries(from, to); }
  auto entries() const { return order_.entries(); }
  size_t size() const { return order_.size(); }
  uint32_t slot_at(size_t position) const { return order_.slot_at(position); }
  CardKind kind_at(size_t position) const { return order_.kind_at(position); }
  std::optional<size_t> position_of(uint32_t slot) const { return order_.position_of(slot); }
  size_t count_before(CardKind kind, size_t position) const {
    return order_.count_before(kind, position);
  }
  size_t count(CardKind kind) const { return order_.count(kind); }
  std::optional<size_t> last_of(CardKind kind) const { return order_.last_of(kind); }
  bool crlf() const { return crlf_; }
  // A number taken anew from a count of the process whenever a data card is added, removed or
  // changed, or many cards change at once: what is read from the data cards alone holds while
  // it stays the same. A copy of the tree starts with its original's, as it has the same cards;
  // from then on each takes numbers that neither has had.
  uint64_t data_version() const { return data_version_; }
  // A data card was changed in place.
  void data_changed() { data_version_ = fresh_version(); }
  // Calls `take` (slot, card) for each live data card from document position `from` on, until
  // it returns true. The kinds in document order tell the data cards apart without reading the
  // others.
  template <class Take>
  void each_data_card(size_t from, Take&& take) const {
    order_.each(from, [&](uint32_t slot, CardKind kind) {
      if (kind != CardKind::Data) return false;
      const Card* card = get(slot);
      return card && take(slot, *card);
    });
  }

  // Places `card` at `position` of the document order (clamped to its end) in a new slot.
  uint32_t insert_at(size_t position, Card card);
  // Takes the card at `position` out of the document and empties its slot for good.
  std::optional<uint32_t> remove_at(size_t position);
  // Takes the card at `position` out of the document; its slot, when it is the arena's last,
  // leaves the arena, to be given to the next card placed.
  void take_back(size_t position);
  // Puts `card` in the place of the card of its kind in `slot` and gives that card.
  Card swap(uint32_t slot, Card card);

  // Takes the cards at `positions` (ascending) out of the document in one pass over the order
  // and gives their slots. The cards stay in them, for `restore`, until `empty`.
  std::vector<uint32_t> take_out_many(std::span<const size_t> positions);
  // Empties `slots` for good.
  void empty(std::span<const uint32_t> slots) noexcept;

  // The tree as it was before a change of many cards that may fail midway, for `restore`: its
  // order, the size of its arena, its data version, what keeps borrowed bytes alive, and its
  // last card, the one card that may lack a line break, which the change may add.
  class Kept {
   private:
    friend class Cst;
    Order order_;
    size_t slots_ = 0;
    uint64_t data_version_ = 0;
    Storage storage_;
    std::optional<Card> last_;
  };
  Kept keep() const;
  // Puts the tree back as `keep` found it: the cards placed since leave the arena and those
  // taken out (but not emptied) since are in the order again. Allocates nothing.
  void restore(Kept& kept) noexcept;

  // Room for `more` cards beyond those in the arena, so that adding them moves no card.
  void reserve(size_t more);
  // Cards to copy in: those of `cards` (outside this tree, such as the slots of another) at
  // `picks`, in that order.
  struct Picked {
    std::span<const Card> cards;
    std::span<const uint32_t> picks;
  };
  // Copies the picked cards of `parts` (each keeps reading what the card it was copied from
  // reads: see Card::share), one part after the other, to `position` of the document order (clamped
  // to its end) in consecutive new slots, with one splice of the order and one of the kinds; gives
  // the first new slot. A pick beyond its cards throws std::logic_error before any card is placed.
  // Cards that borrow bytes need `keep_alive` of their storage first.
  uint32_t insert_many(size_t position, std::span<const Picked> parts);
  // Keeps alive the bytes and tokens that cards copied here from another tree borrow; each
  // owner is kept once, however often it comes.
  void keep_alive(Storage storage);
  // The slots, each card at its slot (a slot is empty where its card's `slot()` differs), and
  // what keeps their borrowed bytes alive: what another tree copies cards from.
  std::span<const Card> slots() const { return slots_; }
  const Storage& storage() const { return storage_; }

  // The present cards in document order.
  auto cards() const {
    return entries() | std::views::transform([this](Order::Entry e) { return get(e.slot); }) |
           std::views::filter([](const Card* c) { return c != nullptr; }) |
           std::views::transform([](const Card* c) -> const Card& { return *c; });
  }

  // What a rewrite of many cards replaced, to undo it.
  class Rewritten {
   public:
    // How many lists of rewrites it holds.
    size_t lists() const { return lists_.size(); }
    // Calls `take` (slot) for each card that list `i` rewrote.
    template <class Take>
    void each_slot(size_t i, Take&& take) const {
      for (const Rewrites::Entry& e : lists_[i].rewrites->cards_)
        take(e.slot);
      for (const Rewrites::Text& t : lists_[i].rewrites->texts_)
        take(t.slot);
    }

   private:
    friend class Cst;
    // What one list's rewrites replaced: whole cards, and the bytes of edits written where
    // their tokens stand, which the list's edit texts hold in exchange for the new ones.
    struct List {
      Rewrites* rewrites = nullptr;
      // How many of the list's cards with edits were rewritten: those written in place are
      // the ones `replaced` has no card for.
      size_t done = 0;
      // The cards that new ones replaced, in the list's order. A first rewrite of a parsed
      // deck replaces every card it writes; in huge pages, which the kernel clears 2 MiB at a
      // time, their room took that rewrite half as long again.
      std::vector<Card> replaced;
    };
    std::vector<List> lists_;
  };
  // Applies the lists of token rewrites in parallel, each list on one worker, into blocks of
  // its own; all or nothing: should any fail, every card is as it was. The cards must be as
  // they were when their edits were added. A slot beyond the arena or empty, or named twice,
  // throws std::logic_error before any card changes. Edits written where their tokens stand
  // leave the bytes they replace in the list in place of their texts: the lists must live,
  // unchanged, as long as the rewrite may be undone, and are spent after. Gives what `undo`
  // needs.
  Rewritten rewrite_many(std::span<Rewrites> lists);
  // Puts back every card that `rewrite_many` gave `rewritten` for, as it was. Never fails, so
  // that a change of many cards can be undone after anything that follows it fails.
  void undo(Rewritten& rewritten) noexcept;
  // Frees, on the pool, the cards `rewritten` replaced and its lists, spent, once the rewrite
  // is there to stay.
  void release(Rewritten& rewritten) noexcept;

  // The deck text: the card texts in document order.
  std::string to_source() const;

 private:
  // Sizes the slots (empty or holding `n` cards), with room for an eighth more, and the order
  // for `n` cards.
  void size_for(size_t n);
  // Gives the cards in slots [from, to) their slots, their places in the order and their kinds;
  // the order counts the kinds once every card has its own.
  void number(size_t from, size_t to);
  // Makes the cards of one array the slots, in order.
  void place(segment::Cards& cards);
  // Splits the pieces in parallel, each piece's cards written straight into their slots.
  void place_counted(std::string_view text, std::span<const segment::Segment> pieces);
  // The rewrites of one list, each card made anew or written in place, and what they replace
  // kept in `out`.
  void rewrite(Rewritten::List& out);
  // Puts `made` in the slot of the card it was made from, keeping that card in `out`, which
  // has room for it.
  void replace(Card&& made, Rewritten::List& out) noexcept;
  // Exchanges the bytes of the card's tokens with the edits' texts, which keep their lengths.
  static void exchange_bytes(Card& card, std::span<const TokenText> edits) noexcept;

  PageVector<Card> slots_;
  Order order_;
  bool crlf_ = false;
  static uint64_t fresh_version();
  uint64_t data_version_ = fresh_version();
  // Keeps alive the bytes and tokens that parsed cards borrow; never written after the parse.
  Storage storage_;
};

}  // namespace quarvel
