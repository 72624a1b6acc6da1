#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <boost/container/small_vector.hpp>

#include "core/model/inspect.hpp"
#include "core/model/model.hpp"
#include "core/text/line_limit.hpp"
#include "syntax/card.hpp"
#include "syntax/token.hpp"

namespace quarvel {

// The one way to change a model's cards from outside the model: each step of an edit goes
// through the open change, which saves what undoes the step before the step changes anything.
//
// - A change left uncommitted (a refusal, an exception on the way) undoes every step, the last
//   first, other cards' steps and placed cards included; the undo neither allocates nor
//   throws, so a failure anywhere leaves the model as it was.
// - A model has one open change at most: a second is a std::logic_error, and so is any other
//   change of the model while one is open. A helper that edits takes the open change.
// - The indices follow at commit: each card changed in place is re-keyed once, by what it
//   reads then; a card taken out goes then too.
// - A step names its card by slot; an empty slot (a removed card) is a std::logic_error.
// - Each line a step lengthens is kept within the columns MCNP reads at commit (line_limit),
//   whatever wrote it; only text the caller gave whole (`AsGiven`) stays as it is.
class Model::Change {
 public:
  // While one lives, the steps write text the caller gave whole: its lines stay as given.
  class AsGiven {
   public:
    explicit AsGiven(Change& change) : change_(change), was_(change.as_given_) {
      change.as_given_ = true;
    }
    AsGiven(const AsGiven&) = delete;
    AsGiven& operator=(const AsGiven&) = delete;
    ~AsGiven() { change_.as_given_ = was_; }

   private:
    Change& change_;
    bool was_;
  };

  explicit Change(Model& model);
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  ~Change();

  const Model& model() const { return *model_; }
  const Cst& cst() const { return model_->cst_; }
  // The live card in `slot`. Inline: an edit reads its card anew after each step.
  const Card& card(uint32_t slot) const {
    const Card* card = model_->cst_.get(slot);
    if (!card) [[unlikely]]
      empty_slot();
    return *card;
  }

  // Changes of the card in `slot` in place, as the Card members of those names make them.
  void set_token_text(uint32_t slot, size_t i, std::string_view text);
  void rewrite_tokens(uint32_t slot, std::span<const TokenEdit> edits);
  void splice(uint32_t slot, size_t start, size_t end, std::string_view text);

  // Places `card` at `position` of the document order (clamped to its end) in a new slot. An
  // undo gives the slot back to the arena: no one outside the change has seen it.
  uint32_t insert(size_t position, Card card);
  // Puts `card` in place of the card in `slot`; the id that card held passes on at commit.
  void replace(uint32_t slot, Card card);
  // Takes the card in `slot`, which the caller found at `position` of the document order, out
  // when the change commits; until then it stands where it stood.
  void remove(uint32_t slot, size_t position);

  void commit();

 private:
  // A card changed in place: what it was when the change first touched it, to re-key it by.
  struct Touched {
    // Only what the first step notes is written: the rest waits for the commit.
    Touched(uint32_t slot, TextMark mark) : slot(slot), mark(mark) {}
    uint32_t slot = 0;
    TextMark mark;
    // Its bytes up to the end of the word its id and READ-ness are read from (its first real
    // token, after a leading `*`), where that word starts, and that token's index and kind: a
    // change that leaves them leaves both. Held in place: noting them allocates nothing,
    // however long the card.
    static constexpr size_t kHeadBytes = 24;
    struct Head {
      std::array<char, kHeadBytes> bytes;
      uint32_t size;
      uint32_t start;
      size_t token;
      TokenKind kind;
    };
    // The head as it was; without one, the card's id and READ-ness as they were.
    std::optional<Head> head;
    // The bytes and tokens that no step changed, at least those before these counts: a head
    // within both is known kept without comparing it.
    struct Kept {
      size_t bytes = 0;
      size_t tokens = 0;
      bool holds(const Head& head) const { return head.size <= bytes && head.token < tokens; }
    };
    Kept kept{SIZE_MAX, SIZE_MAX};
    std::optional<model::IdRecord> id;
    bool read = false;
    // Found at commit (`settle`): whether it is a data card that changed, and whether it is to
    // be re-keyed from the id `id` to `now`, READ card or not as `read` then says.
    bool data = false;
    bool rekey = false;
    std::optional<model::IdRecord> now;
    // The lines the change lengthened, by where they start in the text now, each with the
    // columns it took before the change, in order; `within`: each is known to keep within its
    // limit, so the commit need not measure it again.
    boost::container::small_vector<line_limit::Lengthened, 1> lines;
    bool within = false;
  };
  // The card `old` that another replaced, the id of each (`id` the replaced card's, `now` its
  // replacement's), and whether `old` was a READ card.
  struct Replaced {
    Card old;
    std::optional<model::IdRecord> id, now;
    bool read = false;
  };
  // One step, and what undoes it: a card changed in place (`undo`), one placed at `at` with the
  // id `id`, or one replaced (replaced_[at]). Built in place and small: most steps change a
  // card in place.
  struct Step {
    enum class Kind : uint8_t { InPlace, Inserted, Replaced };
    Step(Kind kind, uint32_t slot, uint32_t at = 0) : kind(kind), slot(slot), at(at) {}
    Kind kind;
    uint32_t slot;
    uint32_t at;
    std::optional<model::IdRecord> id;
    CardUndo undo;
  };
  // Most changes touch a card or two in a step or two: these stay in the change itself.
  static constexpr size_t kInline = 2;

  [[noreturn]] static void empty_slot();
  // Makes a step of the card in `slot` in place: `make` changes the card, noting in the undo
  // given what undoes it, once the card is noted as touched; `note` is given its Touched and
  // the card first, to note the lines the step lengthens.
  template <class Note, class Make>
  void step_in_place(uint32_t slot, Note note, Make make);
  // What one step knows of a long line that takes a column a byte, kept from step to step
  // (line_limit::FlatLine): a run of edits on one long line reads it once.
  struct Followed;
  // Notes in `touched` the lines that writing `written` over the bytes [start, end) of `card`'s
  // text before the step lengthens, and moves the lines noted before with it; `followed` is
  // the step's, over all its edits. `whole`: that is all the step writes, so that the lines it
  // leaves are known from it alone.
  void note_lines(Touched& touched, const Card& card, size_t start, size_t end,
                  std::string_view written, Followed& followed, bool whole = true) const;
  // Keeps what `followed` knows for the next step, once the step wrote `card`.
  static void keep_followed(const Card& card, const Followed& followed);
  // Breaks each line noted in touched_[k] that passes its limit: the first part of the commit,
  // which may fail.
  void keep_lines_within(size_t k);
  [[noreturn]] static void used_committed();
  // Room for one more step that must not fail once what it undoes is done.
  void room_for_step();
  void note_head(Touched& touched, const Card& card) const;
  bool keeps_head(const Touched& touched, const Card& card) const;
  std::optional<model::IdRecord> held(const Touched& touched) const;
  // Notes in `touched` what the indices, the READ cards and the data version need to agree
  // with the card as it is now. Inline in the commit: it leaves most cards at its first checks.
  [[gnu::always_inline]] inline void settle(Touched& touched) const;
  // What the commit enters once settled, for the room it makes before it may no longer fail;
  // none when it enters nothing.
  std::optional<Entries> entries() const;
  void undo(Step& step) noexcept;

  Model* model_;
  // A change takes a few steps: recording them allocates nothing.
  boost::container::small_vector<Step, kInline> steps_;
  boost::container::small_vector<Touched, kInline> touched_;
  boost::container::small_vector<Replaced, 1> replaced_;
  // A card to take out, at `position` while `inserted` cards had been placed.
  struct Removed {
    uint32_t slot;
    size_t position;
    size_t inserted;
  };
  boost::container::small_vector<Removed, 1> removed_;
  size_t inserted_ = 0;
  bool committed_ = false;
  bool as_given_ = false;
};

}  // namespace quarvel
