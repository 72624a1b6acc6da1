#include "edit/cards.hpp"

#include <algorithm>
#include <utility>

#include "core/model/change.hpp"
#include "core/model/view.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/surface.hpp"
#include "core/text/ascii.hpp"
#include "edit/join.hpp"
#include "edit/line_end.hpp"
#include "edit/text.hpp"
#include "edit/title.hpp"
#include "edit/vectors.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

// How many blank separators stand before the block of a kind.
size_t separators_before(CardKind kind) {
  return kind == CardKind::Cell ? 0 : kind == CardKind::Data ? 2 : 1;
}

// Whether a card of `kind` placed at `position` would read back as a card of that kind:
// the cell, surface and data blocks are told apart by the blank lines before them.
bool in_block_of(const Cst& cst, size_t position, CardKind kind) {
  if (kind != CardKind::Cell && kind != CardKind::Surface && kind != CardKind::Data) return true;
  size_t start = body_start(cst);
  // Past a message block with no title after it, the next line is the title.
  if (position < start || (start > 0 && cst.kind_at(start - 1) != CardKind::Title)) return false;
  size_t blanks =
      cst.count_before(CardKind::Blank, position) - cst.count_before(CardKind::Blank, start);
  return blanks == separators_before(kind);
}

// What a data card must be to stay, beyond reading: a card whose head is `mnemonic` with a
// number, else the text is refused as not being `what`.
struct Headed {
  std::string_view mnemonic;
  std::string_view what;
};

std::optional<EditError> head_problem(const Card& card, std::string_view text, const Headed& must) {
  std::optional<DataHead> head = data::head(card);
  if (head && head->number && head->name == must.mnemonic) return std::nullopt;
  return EditError(ErrorCode::NotHeaded, {std::string(ascii::trim(text)), std::string(must.what)});
}

// A refusal of a written card for a reason of code `cause`, told by `reason`:
// "{reason}: `{text}`".
EditError refusal(ErrorCode cause, std::string reason, std::string_view text) {
  EditError out(ErrorCode::Refused, {std::move(reason), std::string(ascii::trim(text))});
  out.cause = cause;
  return out;
}

// The same for a reason whose text takes no words.
EditError refusal(ErrorCode cause, std::string_view text) {
  return refusal(cause, error_text(cause), text);
}

// Why a written card would not read back as one card: a blank line in it would end its block,
// and a line that starts within the first five columns, not after a `&`, would start a card.
std::optional<EditError> split_problem(std::string_view text) {
  if (holds_blank_line(text)) return refusal(ErrorCode::BlankLine, text);
  if (std::optional<size_t> comments = trailing_comments(text); comments && *comments > 0)
    return refusal(ErrorCode::EndsWithComment, text);
  if (holds_second_card(text)) return refusal(ErrorCode::SecondCard, text);
  return std::nullopt;
}

// The written text of a new or replaced card: `text` ended with the deck's line break. A text
// that would not read back as one card is refused before anything changes.
std::expected<std::string, EditError> written_text(const Cst& cst, std::string_view text) {
  std::string written = terminate(cst.crlf(), text);
  if (std::optional<EditError> problem = split_problem(written))
    return std::unexpected(*std::move(problem));
  return written;
}

// Places a new card at `position` through `change` and checks it; a card that holds a blank
// line, does not read, would read back joined to a card next to it (or is not what `must` asks
// for) is refused, and the change, left uncommitted, takes it out again, down to a line break
// given to the card before it.
std::expected<uint32_t, EditError> insert_checked(Model::Change& change, size_t position,
                                                  CardKind kind, const std::string& text,
                                                  std::optional<Headed> must = std::nullopt) {
  const Model& model = change.model();
  std::expected<std::string, EditError> written = written_text(model.cst(), text);
  if (!written) return std::unexpected(written.error());
  Card card(*written, kind);
  if (position > 0) end_with_break(change, model.cst().slot_at(position - 1));
  uint32_t slot = change.insert(position, std::move(card));
  const Card& placed = *model.cst().get(slot);
  std::optional<EditError> problem = written_card_problem(model, slot);
  if (!problem)
    if (std::optional<ErrorCode> joined = join_problem(model.cst(), position))
      problem = refusal(*joined, placed.text());
  if (!problem && must) problem = head_problem(placed, text, *must);
  if (problem) return std::unexpected(*std::move(problem));
  change.commit();
  return slot;
}

// The refusal of a card that does not read, by the diagnostic that tells best why: the first
// that names a problem, not only that the card is not well formed, nor a word past the columns
// MCNP reads, which the card reads with.
EditError unread_refusal(const Card& card, uint32_t slot) {
  std::vector<Diagnostic> found = model::card_diagnostics(card, slot);
  auto telling = std::find_if(found.begin(), found.end(), [](const Diagnostic& d) {
    return d.code != ErrorCode::NotWellFormed && d.code != ErrorCode::PastColumn;
  });
  if (telling == found.end()) telling = found.begin();
  if (telling == found.end()) return refusal(ErrorCode::CardUnread, card.text());
  return refusal(telling->code, std::move(telling->message), card.text());
}

bool reads(const Model& model, const Card& card, uint32_t slot) {
  switch (card.kind()) {
    case CardKind::Cell:
      return model::is_read_card(card) || view::Cell{&model, slot}.well_formed();
    case CardKind::Surface: {
      if (model::is_read_card(card)) return true;
      SurfaceLayout layout = surface::layout(card);
      return layout.well_formed && !surface::coeff_problem(card, layout);
    }
    case CardKind::Data: {
      std::optional<DataHead> head = data::head(card);
      if (!head || !head->number) return true;
      if (head->name == "m") return view::Material{&model, slot}.well_formed();
      if (head->name == "tr") return view::Transform{&model, slot}.well_formed();
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

size_t body_start(const Cst& cst) {
  size_t p = message_end(cst), n = cst.size();
  if (p > 0 && p < n && cst.kind_at(p) == CardKind::Blank) ++p;
  if (p < n && cst.kind_at(p) == CardKind::Title) ++p;
  return p;
}

std::expected<size_t, EditError> placement(const Cst& cst, CardKind kind) {
  if (std::optional<size_t> last = cst.last_of(kind)) return *last + 1;
  size_t p = body_start(cst);
  if (kind == CardKind::Cell) return p;
  size_t need = separators_before(kind), blanks = 0;
  for (; p < cst.size(); ++p)
    if (cst.kind_at(p) == CardKind::Blank && ++blanks == need) return p + 1;
  return std::unexpected(EditError::no_block());
}

namespace {

// The title, a blank line and the message block tell the blocks apart: without one of them the
// cards after it would read back in another block, or as the title.
bool shapes_the_deck(CardKind kind) {
  return kind == CardKind::Title || kind == CardKind::Blank || kind == CardKind::Message;
}

// An empty deck, or one that is only a message block: the first card added would read back as
// the title.
bool untitled(const Cst& cst) {
  return cst.size() == 0 || (cst.kind_at(0) == CardKind::Message && !has_title(cst));
}

}  // namespace

std::expected<uint32_t, EditError> add_card(Model& model, CardKind kind, std::string_view text) {
  // The text may be a view into a card that the edit changes.
  std::string owned(text);
  Model::Change change(model);
  // Without a title, the new card would read back as the title or as part of the message.
  if (untitled(model.cst())) add_title(change, line_end(model.cst()));
  std::expected<size_t, EditError> position = placement(model.cst(), kind);
  if (!position) return std::unexpected(position.error());
  return insert_checked(change, *position, kind, owned);
}

namespace {

// Right after the card in slot `after`, when a card of `kind` belongs there. Not after a comment
// line of its own: a parse would read it as the new card's first line.
std::expected<size_t, EditError> position_after(const Cst& cst, uint32_t after, CardKind kind) {
  std::optional<size_t> at = cst.position_of(after);
  if (!at || cst.kind_at(*at) == CardKind::Comment || !in_block_of(cst, *at + 1, kind))
    return std::unexpected(EditError::not_found());
  return *at + 1;
}

}  // namespace

std::expected<uint32_t, EditError> add_headed_card(Model& model, std::string_view text,
                                                   std::string_view mnemonic, std::string_view what,
                                                   std::optional<uint32_t> after) {
  std::string owned(text);
  std::expected<size_t, EditError> position =
      after ? position_after(model.cst(), *after, CardKind::Data)
            : placement(model.cst(), CardKind::Data);
  if (!position) return std::unexpected(position.error());
  Model::Change change(model);
  return insert_checked(change, *position, CardKind::Data, owned, Headed{mnemonic, what});
}

std::expected<uint32_t, EditError> insert_card_after(Model& model, uint32_t after, CardKind kind,
                                                     std::string_view text) {
  std::string owned(text);
  std::expected<size_t, EditError> position = position_after(model.cst(), after, kind);
  if (!position) return std::unexpected(position.error());
  Model::Change change(model);
  return insert_checked(change, *position, kind, owned);
}

std::expected<void, EditError> replace_card_text(Model& model, uint32_t slot,
                                                 std::string_view text) {
  const Card* card = model.cst().get(slot);
  if (!card || (card->kind() != CardKind::Cell && card->kind() != CardKind::Surface &&
                card->kind() != CardKind::Data))
    return std::unexpected(EditError::not_found());
  std::expected<std::string, EditError> written = written_text(model.cst(), text);
  if (!written) return std::unexpected(written.error());
  Model::Change change(model);
  change.replace(slot, Card(*written, card->kind()));
  const Card& placed = *model.cst().get(slot);
  std::optional<EditError> problem = written_card_problem(model, slot);
  if (!problem && may_join(placed.text()))
    if (std::optional<size_t> at = model.cst().position_of(slot))
      if (std::optional<ErrorCode> joined = join_problem(model.cst(), *at))
        problem = refusal(*joined, placed.text());
  if (problem) return std::unexpected(*std::move(problem));
  change.commit();
  return {};
}

std::expected<bool, EditError> remove_card(Model& model, uint32_t slot, EditCache* cache) {
  const Card* card = model.cst().get(slot);
  if (!card || shapes_the_deck(card->kind())) return false;
  std::optional<size_t> at = model.cst().position_of(slot);
  if (!at) return false;
  std::optional<EditCache> scratch;
  EditCache& kept = cache_or(cache, scratch);
  // What the cache noted of the vector cards holds once the change commits: a change undone
  // may leave it noting rows that are back, and it is dropped.
  struct Forget {
    EditCache& cache;
    bool keep = false;
    ~Forget() {
      if (!keep) cache = EditCache();
    }
  } forget{kept};
  Model::Change change(model);
  std::optional<VectorsKept> vectors;
  if (card->kind() == CardKind::Cell || card->kind() == CardKind::Surface) {
    auto dropped = drop_vector_entries(change, kept, slot, *at);
    // A refusal comes before anything changed.
    forget.keep = !dropped;
    if (!dropped) return std::unexpected(dropped.error());
    vectors = *dropped;
  }
  change.remove(slot, *at);
  change.commit();
  forget.keep = true;
  if (vectors) vectors_kept(model, kept, *vectors);
  return true;
}

void hand_on_trailing_comments(Model::Change& change, uint32_t slot) {
  // Read first: most cards hand on nothing, and need no edit.
  const Cst& cst = change.cst();
  const Card* card = cst.get(slot);
  std::optional<size_t> from =
      card && has_line_marks(*card) ? trailing_comments(card->text()) : std::nullopt;
  std::optional<size_t> at = from && *from > 0 ? cst.position_of(slot) : std::nullopt;
  if (!at) return;
  std::string moved(card->text().substr(*from));
  change.splice(slot, *from, card->text().size(), {});
  size_t next = *at + 1;
  CardKind after = next < cst.size() ? cst.kind_at(next) : CardKind::Blank;
  if (after == CardKind::Cell || after == CardKind::Surface || after == CardKind::Data) {
    change.splice(cst.slot_at(next), 0, 0, moved);
    return;
  }
  for (size_t pos = 0; pos < moved.size(); ++next) {
    size_t end = lines::line_end(moved, pos);
    change.insert(next, Card(moved.substr(pos, end - pos), CardKind::Comment));
    pos = end;
  }
}

std::optional<EditError> written_card_problem(const Model& model, uint32_t slot) {
  const Card* card = model.cst().get(slot);
  if (!card) return std::nullopt;
  if (!reads(model, *card, slot)) return unread_refusal(*card, slot);
  if (trailing_comments(card->text()) == 0) return refusal(ErrorCode::OnlyComments, card->text());
  return std::nullopt;
}

}  // namespace quarvel::edit
