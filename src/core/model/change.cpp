#include "core/model/change.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/readers/cell.hpp"
#include "core/readers/range.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"
#include "syntax/lines.hpp"

namespace quarvel {

namespace {

// Whether the model notes which cards of the kind are READ cards.
bool tracks_reads(CardKind kind) {
  return kind == CardKind::Cell || kind == CardKind::Surface;
}

bool is_read(const Card& card) {
  return tracks_reads(card.kind()) && model::is_read_card(card);
}

// The flat long line the last step on this thread measured or followed, by the mark its card's
// text had after that step. A mark names the bytes: a block written in place takes a fresh
// version. A card that still reads its tree's storage (version 0) is never kept: that storage
// goes with its tree, and its addresses come back. Per thread, as models move between threads.
struct Seen {
  TextMark mark;
  line_limit::FlatLine line;
};
thread_local Seen seen;

// A shorter line is read again sooner than followed.
constexpr size_t kFollowedBytes = 4096;

// Whether a step that writes `written` over the bytes [start, end) of `card` leaves nothing to
// note on a card with no line noted: it widens no line (line_limit::widens) and joins none, so
// it lengthens none, and no long line is followed on the card from the step before.
// Most steps of a removal take a value out so: asked inline, before the step's frame is set up.
[[gnu::always_inline]] inline bool notes_nothing(const Card& card, size_t start, size_t end,
                                                 std::string_view written) {
  std::string_view text = card.text();
  if (line_limit::widens({text.data() + start, end - start}, written)) return false;
  // The bytes taken out are mostly a value or two: read inline, as a call costs more than they
  // do.
  if (end - start > 32) {
    if (std::memchr(text.data() + start, '\n', end - start)) return false;
  } else {
    for (size_t i = start; i < end; ++i)
      if (text[i] == '\n') return false;
  }
  return text.size() < kFollowedBytes || seen.mark.version == 0 || !(seen.mark == card.mark());
}

}  // namespace

struct Model::Change::Followed {
  bool begun = false;
  // The line in the card's text before the step, and as the step's edits so far leave it.
  std::optional<line_limit::FlatLine> before, line;
};

// Inline: most steps follow no line.
[[gnu::always_inline]] inline void Model::Change::keep_followed(const Card& card,
                                                                const Followed& followed) {
  if (!followed.line) return;
  TextMark mark = card.mark();
  if (mark.version != 0) seen = {mark, *followed.line};
}

Model::Change::Change(Model& model) : model_(&model) {
  if (model.open_.change) throw std::logic_error("a change opened while another is open");
  model.open_.change = this;
}

Model::Change::~Change() {
  if (!committed_)
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step)
      undo(*step);
  model_->open_.change = nullptr;
}

void Model::Change::empty_slot() {
  throw std::logic_error("a change of an empty slot");
}

void Model::Change::used_committed() {
  throw std::logic_error("a change used once committed");
}

void Model::Change::room_for_step() {
  if (committed_) used_committed();
  steps_.reserve(steps_.size() + 1);
}

template <class Note, class Make>
void Model::Change::step_in_place(uint32_t slot, Note note, Make make) {
  if (committed_) [[unlikely]]
    used_committed();
  Card* present = model_->cst_.get_mut(slot);
  if (!present) [[unlikely]]
    empty_slot();
  // Taken first: a step whose card has not changed yet undoes nothing, so a failure in what
  // follows leaves nothing to mend.
  Step& step = steps_.emplace_back(Step::Kind::InPlace, slot);
  Touched* touched = nullptr;
  for (Touched& t : touched_)
    if (t.slot == slot) {
      touched = &t;
      break;
    }
  if (!touched) {
    touched = &touched_.emplace_back(slot, present->mark());
    note_head(*touched, *present);
    if (!touched->head) {
      touched->id = model::index_record(*present);
      touched->read = is_read(*present);
    }
  }
  note(*touched, std::as_const(*present));
  // Nothing is known kept until the step is made: one that fails midway claims nothing.
  Touched::Kept was = std::exchange(touched->kept, {});
  make(*present, step.undo);
  touched->kept = {std::min<size_t>(was.bytes, step.undo.kept_bytes()),
                   std::min<size_t>(was.tokens, step.undo.kept_tokens())};
}

void Model::Change::set_token_text(uint32_t slot, size_t i, std::string_view text) {
  Followed followed;
  step_in_place(
      slot,
      [&](Touched& touched, const Card& card) {
        Token t = card.tokens()[i];
        if (touched.lines.empty() && notes_nothing(card, t.start, t.end(), text)) return;
        note_lines(touched, card, t.start, t.end(), text, followed);
      },
      [&](Card& card, CardUndo& undo) {
        card.set_token_text(i, text, undo);
        keep_followed(card, followed);
      });
}

void Model::Change::rewrite_tokens(uint32_t slot, std::span<const TokenEdit> edits) {
  Followed followed;
  step_in_place(
      slot,
      [&](Touched& touched, const Card& card) {
        // Last first: the bytes before an edit are then where they were.
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
          Token t = card.tokens()[edit->token];
          note_lines(touched, card, t.start, t.end(), edit->view(), followed, edits.size() == 1);
        }
      },
      [&](Card& card, CardUndo& undo) {
        card.rewrite_tokens(edits, undo);
        keep_followed(card, followed);
      });
}

void Model::Change::splice(uint32_t slot, size_t start, size_t end, std::string_view text) {
  Followed followed;
  step_in_place(
      slot,
      [&](Touched& touched, const Card& card) {
        if (touched.lines.empty() && notes_nothing(card, start, end, text)) return;
        note_lines(touched, card, start, end, text, followed);
      },
      [&](Card& card, CardUndo& undo) {
        card.splice(start, end, text, undo);
        keep_followed(card, followed);
      });
}

uint32_t Model::Change::insert(size_t position, Card card) {
  room_for_step();
  // What the card enters must leave the room the undo of each replacement before needs.
  if (size_t owed = replaced_.size()) model_->make_room(card, 1 + owed);
  position = std::min(position, model_->cst_.size());
  std::optional<model::IdRecord> id = model::index_record(card);
  uint32_t slot = model_->place(position, std::move(card));
  ++inserted_;
  // A position in the order is below the slot count, which a slot holds.
  steps_.emplace_back(Step::Kind::Inserted, slot, static_cast<uint32_t>(position)).id = id;
  return slot;
}

void Model::Change::replace(uint32_t slot, Card card) {
  const Card& present = this->card(slot);
  if (present.kind() != card.kind())
    throw std::logic_error("a card replaced by one of another kind");
  room_for_step();
  replaced_.reserve(replaced_.size() + 1);
  // The undo enters the replaced card's id while the new card's is still held, and so does the
  // undo of each replacement before: room for all of them.
  model_->make_room(present, 2 + replaced_.size());
  std::optional<model::IdRecord> left = model::index_record(present);
  std::optional<model::IdRecord> id = model::index_record(card);
  bool was_read = is_read(present);
  Card old = model_->swap(slot, std::move(card), left, id, is_read(card));
  // Lines noted in the card it replaced are measured again in this one at commit.
  for (Touched& touched : touched_)
    if (touched.slot == slot) {
      touched.within = false;
      touched.kept = {};
    }
  replaced_.push_back({std::move(old), left, id, was_read});
  steps_.emplace_back(Step::Kind::Replaced, slot, static_cast<uint32_t>(replaced_.size() - 1));
}

void Model::Change::remove(uint32_t slot, size_t position) {
  if (committed_) used_committed();
  if (position >= model_->cst_.size()) throw std::logic_error("a removal past the document");
  card(slot);
  auto same = [&](const Removed& r) { return r.slot == slot; };
  if (removed_.empty() || std::none_of(removed_.begin(), removed_.end(), same))
    removed_.push_back({slot, position, inserted_});
}

void Model::Change::commit() {
  if (committed_) throw std::logic_error("a change committed twice");
  // Before anything is final: a break allocates and may fail, and the undo must not.
  for (size_t k = 0; k < touched_.size(); ++k)
    if (!touched_[k].lines.empty() && !touched_[k].within) keep_lines_within(k);
  // Most changes re-key nothing and replace nothing: they enter nothing.
  bool enters = !replaced_.empty();
  for (Touched& touched : touched_) {
    settle(touched);
    enters = enters || touched.rekey;
  }
  if (enters)
    if (std::optional<Entries> entering = entries()) model_->make_room(*entering);
  // From here on nothing fails: the indices have room for what enters them.
  committed_ = true;
  // One new data version tells readers of the data cards that any of them changed.
  bool data = false;
  for (const Touched& touched : touched_) {
    data = data || touched.data;
    if (touched.rekey) model_->rekey(touched.slot, touched.id, touched.now, touched.read);
  }
  if (data) model_->cst_.data_changed();
  for (const Removed& removed : removed_) {
    // Cards placed or taken out since may have moved the card.
    std::optional<size_t> at = removed.position;
    if (removed.inserted != inserted_ || &removed != removed_.data())
      at = model_->cst_.position_of(removed.slot);
    if (at) model_->take_out(*at, removed.slot);
  }
  for (const Replaced& replaced : replaced_)
    if (replaced.id && replaced.id != replaced.now) model_->pass_on(*replaced.id);
  // The blocks and cards the undos hold go with the change: no other change can open before.
  model_->changed();
}

std::optional<Model::Entries> Model::Change::entries() const {
  // Most changes enter nothing: they leave each card's id and READ-ness as they were.
  std::optional<Entries> entries;
  for (const Touched& touched : touched_) {
    if (!touched.rekey) continue;
    Entries& e = entries ? *entries : entries.emplace();
    if (touched.now) ++e.ids[static_cast<size_t>(touched.now->kind)];
    if (touched.read) ++e.reads[model_->cst_.get(touched.slot)->kind() == CardKind::Cell ? 0 : 1];
  }
  // A replaced card's id left the index when it was replaced: handing it on enters it anew.
  for (const Replaced& replaced : replaced_)
    if (replaced.id && replaced.id != replaced.now) {
      Entries& e = entries ? *entries : entries.emplace();
      ++e.ids[static_cast<size_t>(replaced.id->kind)];
    }
  return entries;
}

namespace {

// The columns the line that starts at `at` takes, and whether it takes a column a byte;
// `known`, a flat line of the text, if any.
struct Width {
  size_t columns;
  bool flat;
};
Width width_at(std::string_view text, size_t at, const std::optional<line_limit::FlatLine>& known) {
  if (known && known->start == at)
    return {lines::content(text.substr(at, known->next - at)).size(), true};
  std::string_view line = lines::content(text.substr(at, lines::line_end(text, at) - at));
  bool flat = line_limit::plain(line);
  return {flat ? line.size() : line_limit::advance(0, line), flat};
}

// Cards whose lines hold values: a title, comment or message is text as written.
bool holds_values(CardKind kind) {
  return kind == CardKind::Cell || kind == CardKind::Surface || kind == CardKind::Data;
}

// The bytes of a cell's geometry, where its terms may break without a blank.
Span geometry_of(const Card& card) {
  TokenRange range = cell::layout(card).geometry;
  return token_span(card, range.start, range.end);
}

}  // namespace

void Model::Change::note_lines(Touched& touched, const Card& card, size_t start, size_t end,
                               std::string_view written, Followed& followed, bool whole) const {
  std::string_view text = card.text();
  bool first_step = !followed.begun;
  if (first_step) {
    followed.begun = true;
    if (text.size() >= kFollowedBytes && seen.mark == card.mark() && seen.mark.version != 0)
      followed.before = followed.line = seen.line;
  }
  if (followed.line) followed.line = line_limit::after(*followed.line, start, end, written);
  auto& noted = touched.lines;
  // Most steps write a token that takes no more columns than the one before, on a card with no
  // line noted.
  bool joins = end > start && std::memchr(text.data() + start, '\n', end - start) != nullptr;
  bool grows =
      !as_given_ && (joins || line_limit::widens({text.data() + start, end - start}, written));
  if (noted.empty() && !grows) return;
  const void* ends =
      grows && !written.empty() ? memrchr(written.data(), '\n', written.size()) : nullptr;
  if (noted.empty() && !ends) {
    // The usual growth: one line lengthened, the first noted. A long line followed from the
    // step before is not read again.
    const std::optional<line_limit::FlatLine>& known = followed.before;
    bool followed_here = known && known->start <= start && end <= known->next;
    size_t from = followed_here ? known->start : lines::line_start(text, start);
    size_t next = followed_here ? known->next : lines::line_end(text, from);
    std::string_view line = lines::content(text.substr(from, next - from));
    bool inside = whole && !joins && end <= from + line.size();
    // A line of no more than 80 bytes and no tab takes no more than 80 columns, within any
    // line's limit: nothing to note (a later step that lengthens it notes it then).
    auto no_tab = [](std::string_view s) { return s.find('\t') == std::string_view::npos; };
    if (inside && line.size() - (end - start) + written.size() <= line_limit::kLineColumns &&
        (followed_here || no_tab(line)) && no_tab(written))
      return;
    // Where the line and the bytes written take a column a byte, its columns after the step
    // are known now.
    bool line_flat = followed_here || (inside && line_limit::plain(line));
    bool flat = inside && line_flat && line_limit::plain(written);
    size_t width = line_flat ? line.size() : line_limit::columns(line);
    if (first_step && !followed_here && line_flat && line.size() >= kFollowedBytes) {
      // Measured once: the steps after this one follow it.
      followed.before = line_limit::flat_line(text, from, next);
      followed.line = line_limit::after(*followed.before, start, end, written);
    }
    noted.push_back({from, width});
    touched.within =
        flat && line.size() - (end - start) + written.size() <= line_limit::column_limit(width);
    return;
  }
  // The first lines noted, each measured here: when each takes a column a byte and keeps
  // within its limit after the step, the commit need not measure them again.
  bool within = noted.empty() && grows;
  auto width_of = [&](size_t at) {
    for (const line_limit::Lengthened& line : noted)
      if (line.start == at) return Width{line.width, false};
    return width_at(text, at, followed.before);
  };
  std::optional<line_limit::Lengthened> first, last;
  if (grows) {
    size_t from = lines::line_start(text, start);
    // A line the written text holds whole is the caller's; one it starts or ends keeps to the
    // limit of the line it stands on.
    if (!ends || from < start) {
      Width was = width_of(from);
      first = line_limit::Lengthened{from, was.columns};
      std::string_view head = lines::content(written.substr(0, written.find('\n') + 1));
      within = within && was.flat && line_limit::plain(head) &&
               start - from + head.size() <= line_limit::column_limit(was.columns);
    }
    if (ends) {
      std::string_view rest = lines::content(text.substr(end, lines::line_end(text, end) - end));
      size_t tail = static_cast<size_t>(static_cast<const char*>(ends) - written.data()) + 1;
      if (!rest.empty()) {
        Width was = width_of(lines::line_start(text, end));
        last = line_limit::Lengthened{start + tail, was.columns};
        std::string_view put = written.substr(tail);
        within = within && was.flat && line_limit::plain(put) &&
                 put.size() + rest.size() <= line_limit::column_limit(was.columns);
      }
    }
  }
  noted.reserve(noted.size() + first.has_value() + last.has_value());
  touched.within = within;
  // Lines that started within the bytes written over are gone; those after them move.
  noted.erase(std::remove_if(noted.begin(), noted.end(),
                             [&](const line_limit::Lengthened& line) {
                               return line.start > start && line.start <= end;
                             }),
              noted.end());
  for (line_limit::Lengthened& line : noted)
    if (line.start > end) line.start = line.start + written.size() - (end - start);
  for (const std::optional<line_limit::Lengthened>& line : {first, last}) {
    if (!line) continue;
    auto at = std::lower_bound(
        noted.begin(), noted.end(), line->start,
        [](const line_limit::Lengthened& l, size_t start) { return l.start < start; });
    if (at == noted.end() || at->start != line->start) noted.insert(at, *line);
  }
}

void Model::Change::keep_lines_within(size_t k) {
  uint32_t slot = touched_[k].slot;
  const Card* card = model_->cst_.get(slot);
  if (!card || !holds_values(card->kind())) return;
  std::string_view text = card->text();
  // The line the last step followed is not read again.
  std::optional<line_limit::FlatLine> known;
  if (seen.mark == card->mark() && seen.mark.version != 0) known = seen.line;
  std::vector<line_limit::Cut> cuts =
      line_limit::line_cuts(text, touched_[k].lines,
                            card->kind() == CardKind::Cell ? [&] { return geometry_of(*card); }
                                                           : line_limit::GeometryOf(),
                            known);
  if (cuts.empty()) return;
  std::string laid;
  line_limit::append_cut(laid, text, cuts, model_->cst_.crlf() ? "\r\n" : "\n");
  // The breaks keep the lines within their limits: nothing more to note.
  AsGiven breaks(*this);
  splice(slot, cuts.front().start, cuts.back().end, laid);
}

void Model::Change::undo(Step& step) noexcept {
  switch (step.kind) {
    case Step::Kind::InPlace:
      // A card is taken out only at commit: it is there.
      model_->cst_.get_mut(step.slot)->undo(step.undo);
      break;
    case Step::Kind::Inserted:
      model_->take_back(step.at, step.id);
      break;
    case Step::Kind::Replaced: {
      Replaced& replaced = replaced_[step.at];
      model_->swap(step.slot, std::move(replaced.old), replaced.now, replaced.id, replaced.read);
      break;
    }
  }
  model_->changed();
}

void Model::Change::note_head(Touched& touched, const Card& card) const {
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  size_t n = tokens.size();
  // Each token read once: most cards start with their id. Without a word, the head is the
  // whole text.
  auto word_at = [&](size_t i) {
    return i < n ? tokens[i] : Token(static_cast<uint32_t>(text.size()), 0, TokenKind::Other);
  };
  size_t i = skip_trivia(tokens, 0, n);
  Token word = word_at(i);
  if (i < n && word.kind == TokenKind::Star) {
    i = skip_trivia(tokens, i + 1, n);
    word = word_at(i);
  }
  size_t end = word.end();
  if (end > Touched::kHeadBytes) return;
  Touched::Head& head = touched.head.emplace();
  // Copied whole where the text allows: a copy of a few odd bytes stalls the loads that read
  // them back.
  if (text.size() >= Touched::kHeadBytes)
    std::memcpy(head.bytes.data(), text.data(), Touched::kHeadBytes);
  else
    std::memcpy(head.bytes.data(), text.data(), text.size());
  head.size = static_cast<uint32_t>(end);
  head.start = word.start;
  head.token = i;
  head.kind = word.kind;
}

bool Model::Change::keeps_head(const Touched& touched, const Card& card) const {
  // The lexer reads left to right: with the same bytes up to the end of the same token, every
  // token up to it is the same. Asking the token by its number spares walking to it again.
  const Touched::Head& head = *touched.head;
  Tokens tokens = card.tokens();
  std::string_view text = card.text();
  if (head.token < tokens.size()) {
    Token word = tokens[head.token];
    if (word.start != head.start || word.end() != head.size || word.kind != head.kind) return false;
  } else if (head.token != tokens.size() || text.size() != head.size) {
    return false;
  }
  // Either check above keeps the head's bytes within the text.
  return std::memcmp(text.data(), head.bytes.data(), head.size) == 0;
}

std::optional<model::IdRecord> Model::Change::held(const Touched& touched) const {
  const Touched::Head& head = *touched.head;
  std::string_view word(head.bytes.data() + head.start, head.size - head.start);
  size_t digits = word.size();
  while (digits > 0 && ascii::is_digit(word[digits - 1]))
    --digits;
  std::optional<int64_t> id = scan::parse_int(word.substr(digits));
  if (!id) return std::nullopt;
  // An entry that names this card is its id: a card has one.
  for (IdKind kind : {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform}) {
    const IdMap& index = model_->index(kind);
    if (auto at = index.find(*id); at != index.end() && at->second == touched.slot)
      return model::IdRecord{kind, *id};
  }
  return std::nullopt;
}

void Model::Change::settle(Touched& touched) const {
  const Card* card = model_->cst_.get(touched.slot);
  if (!card || card->mark() == touched.mark) return;
  touched.data = card->kind() == CardKind::Data;
  if (touched.head && (touched.kept.holds(*touched.head) || keeps_head(touched, *card))) return;
  if (touched.head) {
    // The bytes the id is read from changed: the id is the one the index holds, if any, and
    // the READ-ness the one the model noted.
    touched.id = held(touched);
    const SlotSet* reads = model_->reads_of(card->kind());
    touched.read = reads && reads->contains(touched.slot);
  }
  touched.now = model::index_record(*card);
  bool read = is_read(*card);
  touched.rekey = touched.now != touched.id || read != touched.read;
  touched.read = read;
}

}  // namespace quarvel
