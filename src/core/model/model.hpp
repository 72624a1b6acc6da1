#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/diagnostic.hpp"
#include "core/model/idkind.hpp"
#include "core/model/idmap.hpp"
#include "core/model/inspect.hpp"
#include "core/readers/data.hpp"
#include "syntax/cst.hpp"

namespace quarvel {

namespace view {
struct Material;
struct Transform;
struct DataCard;
}  // namespace view

// One `READ` card: the raw text after `FILE=` up to white space (empty when there is none).
struct ReadFile {
  std::string path;
  uint32_t slot = 0;
  friend bool operator==(const ReadFile&, const ReadFile&) = default;
};

// A parsed deck: its cards, the problems found while parsing (spans in document bytes) and the
// four id indices. Parsing never fails; copies are deep and independent. Edits change its cards
// through a Change (core/model/change.hpp); whole-deck operations through the members below,
// which refuse (std::logic_error) while a change is open.
//
// Every index entry names a live card of its kind with that id. The members that change the
// cards keep it so; when several cards have one id, the index holds
// - after a parse: the last of them;
// - after a re-key of a whole kind (`reindex`): the first in document order;
// - after an insert, a put or a re-key of one card: the one entered first;
// - after a removal, or a card left the id: the remaining card a parse would take, the last in
//   document order.
class Model {
 public:
  Model() = default;
  // Checks every card and fills the diagnostics and the indices by the parse's rule.
  explicit Model(Cst cst);
  // Never fails. With a `keeper`, the cards borrow `text` itself (see Cst::parse).
  static Model parse(std::string_view text, std::shared_ptr<const void> keeper = nullptr);
  // The given text as the data block of a deck with an empty cell and surface block.
  static Model from_data_cards(std::string_view text);

  const Cst& cst() const { return cst_; }
  // The index of a cell, surface, material or transform id; std::logic_error for any other kind.
  const IdMap& index(IdKind kind) const;
  // How many cards of the cell block, or of the surface block, are READ cards; none for any
  // other kind. The members that change cards keep it, so it costs the same on any deck.
  size_t read_cards(CardKind kind) const;
  const Diagnostics& diagnostics() const { return diagnostics_; }

  class Change;

  // Places `card` at `position` of the document order (clamped to its end) in a new slot.
  uint32_t insert(size_t position, Card card);
  // Takes the card at `position` out of the document and empties its slot for good.
  std::optional<uint32_t> remove(size_t position);
  // The same for the cards at `positions` (ascending), in one pass over the order. `then` runs
  // once they are out, and may add cards without ids and end the last card with a line break,
  // nothing else. All or nothing: should anything fail, the model is as it was.
  void remove_many(std::span<const size_t> positions, const std::function<void()>& then = {});
  // Applies token rewrites that change ids of `kind` (and references to them), then re-keys
  // that kind's index from the cards, when it has one. The lists are spent, emptied once the
  // rewrites are in; a call that fails leaves them as they were.
  void rewrite_many(std::span<Rewrites> lists, IdKind kind);
  // The index of `kind` built again from the cards; std::logic_error for a kind without one.
  void reindex(IdKind kind);

  // The ids (model::index_record) of the cards of one put, part after part.
  using PutIds = std::span<const std::span<const std::optional<model::IdRecord>>>;
  class Entering;
  // The cards of one put: its parts (cards picked from other trees), one after the other, and
  // the comment lines that go in front of each part's first card (empty for none).
  struct Put {
    std::span<const Cst::Picked> parts;
    std::span<const std::string> leading;
  };

  // Copies cards in from other models: each put in turn, its parts in consecutive new slots at
  // the position `place(put)` gives, the indices that put feeds taken over from `entering`.
  // Each id is entered as an insert does, in put and part order. `entering` must be built
  // from the ids of `puts` on this model, unchanged since (std::logic_error otherwise: a model
  // assigned to since is another).
  // `place` may add cards without ids (a title, up to two blank lines) and end cards with a line
  // break, nothing else; a put without cards is passed over. `placed` runs once every put is in,
  // with the slot of each put's first card (kNoSlot for a put without cards), and may end the
  // placed cards with a line break. Cards that borrow bytes are kept alive by `storages`. All or
  // nothing: should anything fail, the model is as it was. Gives the slot of each put's first
  // card.
  std::vector<uint32_t> put_all(Entering entering, std::vector<Storage> storages,
                                std::span<const Put> puts,
                                const std::function<size_t(size_t)>& place,
                                const std::function<void(std::span<const uint32_t>)>& placed = {});

  // Lookups in document order; none of them changes the model, and a slot that is out of
  // range, removed or of another kind gives none. The views are in core/model/view.hpp.

  // The files the `READ` cards of the cell, surface and data blocks name.
  std::vector<ReadFile> read_files() const;
  // An `Mn` card, or a `TRn` / `*TRn` card.
  std::optional<view::Material> material_at(uint32_t slot) const;
  std::optional<view::Transform> transform_at(uint32_t slot) const;
  // The 1-based line of the card's first real token (its leading comment lines skipped).
  std::optional<size_t> line_of(uint32_t slot) const;
  // The first data card after the cell and surface blocks named `name` (`f4`, `*F4:N`): stars
  // dropped, the particles compared only when given.
  std::optional<view::DataCard> data_card(std::string_view name) const;
  std::vector<view::DataCard> data_cards() const;
  // The data cards that give a cell parameter for every cell: U, FILL, TRCL, IMP, LAT and
  // READ without a number, and vertical-format tables naming one of them.
  std::vector<view::DataCard> cell_parameter_cards() const;
  // The name (as the card writes it, with its particles) of the data card after the cell and
  // surface blocks that gives the cell parameter `key` for every cell; "#" for a
  // vertical-format table.
  std::optional<std::string> data_card_giving(std::string_view key) const;

 private:
  static constexpr size_t kIndexed = 4;

  // The open change of the model, if any. It stays with its model: a copy or a moved-to model
  // has none, and assigning to a model while a change of it is open is a std::logic_error.
  class Open {
   public:
    Open() = default;
    Open(const Open&) noexcept {}
    Open& operator=(const Open&);
    Change* change = nullptr;
  };
  // std::logic_error while a change is open: the change alone may change the model then.
  void unchanging() const;
  // `insert` and `remove`, for a change as for the members. These, `rekey` and `pass_on` take
  // no new generation: the member or the commit that calls them takes one for all.
  uint32_t place(size_t position, Card card);
  // Takes out the card in `slot`, at `position`: the caller has found both.
  void take_out(size_t position, uint32_t slot);
  // Takes out the card at `position` that `place` put there with the id `id`, and gives its
  // slot back to the arena when it is the last. Allocates nothing.
  void take_back(size_t position, std::optional<model::IdRecord> id) noexcept;
  // Puts `card` in place of the card in `slot`, the index and the READ cards following from
  // `left` (the id of the card there) to `id` (that of `card`); gives the card it replaced. With
  // the room `make_room` made for the two, it allocates nothing.
  Card swap(uint32_t slot, Card card, std::optional<model::IdRecord> left,
            std::optional<model::IdRecord> id, bool read);
  // Room for `more` ids, and as many repeated ids, in each index that `card` could give an id
  // to, and for as many READ cards of its block: entering that much then allocates nothing, as
  // an undo needs. Inline: it seldom finds a table full.
  void make_room(const Card& card, size_t more) {
    bool full = false;
    each_room(card.kind(), more,
              [&](const auto& set, size_t n) { full |= set.size() + n > set.max_load(); });
    if (full) [[unlikely]]
      grow_room(card.kind(), more);
  }
  // What a commit enters once nothing may fail any more: per indexed kind, the ids it enters
  // (in the index, or among the repeated ids when a card holds the id already) and those it
  // passes on anew; per block (cells, surfaces), the READ cards it notes. Erases take no room.
  struct Entries {
    std::array<size_t, kIndexed> ids{};
    std::array<size_t, 2> reads{};
  };
  // Room for all of `entries` at once: entering them then allocates nothing.
  void make_room(const Entries& entries);
  // Hands an id no card holds any more to the card a parse would take, if there is one.
  void pass_on(model::IdRecord left);
  // The card in `slot` leaves the id `left`: when it held it, the entry passes in place to the
  // card a parse would take, or goes when there is none. Allocates nothing.
  void hand_on(model::IdRecord left, uint32_t slot);
  // The last card in document order that holds `id`, searched over the whole deck.
  std::optional<uint32_t> last_holder(model::IdRecord id) const;
  // An id whose card leaves the model, and the card it passes to (kNoSlot for none).
  struct Handed {
    model::IdRecord id;
    uint32_t slot;
  };
  // The ids that the cards in `gone`, out of the order but not yet emptied, leave, each with
  // the remaining card a parse would take, found in one pass over the deck.
  std::vector<Handed> handed_on(std::span<const uint32_t> gone) const;
  // Runs `f`, which may change the cards, the order and the READ cards but not the indices;
  // should it fail, puts them back as they were (Cst::Kept) and throws on.
  template <class F>
  void all_or_nothing(F&& f);

  // Checks every card and fills the diagnostics and the four indices from scratch.
  void build_indices();
  IdMap& index_of(IdKind kind);
  IdSet& repeated_of(IdKind kind);
  // Enters the card in `slot` as the one of `id` unless another card holds the id, which is
  // then noted as repeated.
  void enter(model::IdRecord id, uint32_t slot);
  // Takes `id` out of its index when the card in `slot` holds it; answers whether it did.
  bool leave(model::IdRecord id, uint32_t slot);
  // The READ cards of `kind`'s block; null for a kind other than cell and surface.
  SlotSet* reads_of(CardKind kind);
  // The READ cards of `card`'s block, with room for one more slot, when `card` is a READ card
  // of the cell or surface block; else null. Called before a card is placed, so that noting it
  // once placed cannot fail.
  SlotSet* read_room(const Card& card);
  // The slot no longer noted as a READ card's.
  void forget_read(uint32_t slot);
  // Calls `f` (table, count) with each table a card of `kind` could enter ids or READ cards
  // in, and `more`.
  template <class F>
  void each_room(CardKind kind, size_t more, F&& f) {
    auto ids = [&](IdKind id) {
      f(indices_[static_cast<size_t>(id)], more);
      f(repeated_[static_cast<size_t>(id)], more);
    };
    switch (kind) {
      case CardKind::Cell:
        ids(IdKind::Cell);
        f(reads_[0], more);
        break;
      case CardKind::Surface:
        ids(IdKind::Surface);
        f(reads_[1], more);
        break;
      case CardKind::Data:
        ids(IdKind::Material);
        ids(IdKind::Transform);
        break;
      default:
        break;
    }
  }
  // The room `make_room` found missing.
  void grow_room(CardKind kind, size_t more);
  // The card in `slot` was changed in place and may have a new id or first word; `left` is the
  // id it had.
  // `id` and `read` are what it reads now. With the room `make_room` made for what it enters, it
  // allocates nothing.
  void rekey(uint32_t slot, std::optional<model::IdRecord> left, std::optional<model::IdRecord> id,
             bool read);
  // The cards among the rewritten cells and surfaces that became READ cards (true) or stopped
  // being one (false), with room made for the new ones in the sets.
  std::vector<std::pair<uint32_t, bool>> read_changes(const Cst::Rewritten& rewritten);
  // Fills the index of `kind` again as the cards give it, the first card in document order
  // holding an id that several have. `alongside` runs on the pool while the cards are read, and
  // must not change the model. Should anything fail, the index and its repeated ids are as they
  // were: the filling itself cannot.
  void key_all(IdKind kind, const std::function<void()>& alongside = {});
  // Notes the READ cards among the cells and surfaces at positions [from, to).
  void note_reads(size_t from, size_t to);

  // First: an assignment refused for an open change changes nothing.
  Open open_;
  Cst cst_;
  Diagnostics diagnostics_;
  std::array<IdMap, kIndexed> indices_;
  // Per index, the ids that more than one card had when the index met them twice: only these
  // can pass to another card when their card leaves them. Ids that no card repeats any more
  // may stay.
  std::array<IdSet, kIndexed> repeated_;
  // The slots of the READ cards of the cell block, and of the surface block: there are few, and
  // the cards that are not READ cards are counted from the document order's counts of kinds.
  std::array<SlotSet, 2> reads_;
  // A number no other model state of the process has had, taken anew whenever the cards or
  // the indices change (the member that changes them calls `changed`, or the commit of a
  // change once for all it did); a copy starts with its original's. Models are used from any
  // thread: the count is the process's.
  static uint64_t next_generation();
  uint64_t generation_ = next_generation();
  void changed() { generation_ = next_generation(); }
};

// The indices a model will have once cards of other models are put in: built from their ids
// alone, one kind on each task of the pool, so that a caller can tell from the sizes whether
// an id would be held twice before any card moves. Building it changes nothing; the ids of
// one kind must come with one put (std::logic_error otherwise).
class Model::Entering {
 public:
  Entering() = default;
  Entering(const Model& model, std::span<const PutIds> puts);
  // How many ids the index of `kind` will hold.
  size_t size(IdKind kind) const;

 private:
  friend class Model;
  struct Kind {
    // Present entries, then entered ids, each with the slot its card is expected at.
    IdMap index;
    IdSet repeated;
    // What the model's index held, and the put that feeds this kind, if any.
    size_t before = 0;
    std::optional<size_t> put;
  };
  std::array<Kind, kIndexed> kinds_;
  // The number of cards of each part of each put, and the slot of each put's first card as
  // expected when the ids entered.
  std::vector<std::vector<size_t>> parts_;
  std::vector<uint32_t> bases_;
  // How many cell ids, and surface ids, each put brings.
  std::vector<std::array<size_t, 2>> block_ids_;
  // The model the ids entered, and its generation then: a copy of it, or the model after a
  // change, is another.
  const Model* model_ = nullptr;
  uint64_t generation_ = 0;
};

}  // namespace quarvel
