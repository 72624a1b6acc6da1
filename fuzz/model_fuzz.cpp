// Any text parses into a model whose diagnostics lie inside the document, agree with the
// per-card check, and come out the same when the blocks are split into cards in pieces.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/model/error_code.hpp"
#include "core/model/model.hpp"
#include "core/readers/data.hpp"
#include "core/readers/tokens.hpp"
#include "syntax/segment.hpp"
#include "utf8.hpp"

namespace quarvel::fuzz {
namespace {

// The cards of the parallel split: each block cut at its split points into `pieces`
// windows, each window split on its own; blank and title lines are cards of their own.
std::vector<segment::Cards> split_in_pieces(std::string_view text, size_t pieces) {
  std::vector<segment::Cards> out(1);
  for (const segment::Segment& s : segment::segments(text)) {
    if (s.tag != segment::Segment::Block) {
      CardKind kind = s.tag == segment::Segment::Title ? CardKind::Title : CardKind::Blank;
      out.back().add(text, s.start, s.end, kind);
      continue;
    }
    std::vector<size_t> points = segment::split_points(text, s.start, s.end, pieces);
    check(points.front() == s.start && points.back() == s.end, "split points span the block");
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      check(points[i] < points[i + 1], "split points ascend");
      segment::segment_run(text, points[i], points[i + 1], s.kind, out.emplace_back());
    }
    out.emplace_back();
  }
  return out;
}

bool same_indices(const Model& a, const Model& b) {
  return a.index(IdKind::Cell) == b.index(IdKind::Cell) &&
         a.index(IdKind::Surface) == b.index(IdKind::Surface) &&
         a.index(IdKind::Material) == b.index(IdKind::Material) &&
         a.index(IdKind::Transform) == b.index(IdKind::Transform);
}

bool same_card(const Card& p, const Card& q) {
  return p.kind() == q.kind() && p.text() == q.text() &&
         std::equal(p.tokens().begin(), p.tokens().end(), q.tokens().begin(), q.tokens().end());
}

// The split in pieces gives the cards of the serial split; a model built on them gives the
// same diagnostics and indices.
void check_split(const Model& m, std::string_view text, size_t pieces, bool build) {
  // The cards borrow their tokens from the windows, which outlive them.
  std::vector<segment::Cards> windows = split_in_pieces(text, pieces);
  std::vector<Card> cards;
  for (segment::Cards& window : windows)
    for (Card& card : window.cards)
      cards.push_back(std::move(card));
  auto parsed = m.cst().cards();
  check(std::equal(parsed.begin(), parsed.end(), cards.begin(), cards.end(), same_card),
        "the split in pieces gives the same cards");
  if (!build) return;
  Model split(Cst::from_cards(std::move(cards), segment::first_line_crlf(text)));
  check(split.diagnostics() == m.diagnostics(), "the same diagnostics from a split in pieces");
  check(same_indices(m, split), "the same indices from a split in pieces");
}

// What a serial walk over the cards gives: each id's last card in its index, and for each id
// defined again a duplicate diagnostic naming the later card.
struct Serial {
  std::array<IdMap, 4> indices;
  std::vector<Diagnostic> duplicates;
};

Serial serial_indices(const Model& m) {
  struct : model::Emitter {
    void emit(uint32_t, size_t, size_t, ErrorCode, std::string, Severity) override {}
  } quiet;
  Serial out;
  for (const Card& card : m.cst().cards()) {
    std::optional<model::IdRecord> rec = model::inspect(card, card.slot(), quiet);
    if (!rec) continue;
    IdMap& index = out.indices[static_cast<size_t>(rec->kind)];
    if (index.insert_or_assign(rec->id, card.slot()).second) continue;
    out.duplicates.push_back(
        {ErrorCode::DuplicateId,
         "duplicate " + std::string(id_kind_word(rec->kind)) + " id " + std::to_string(rec->id),
         card.slot(), 0, 0, Severity::Error});
  }
  return out;
}

// Whether a data card has a name, opens a vertical-format table or is a row of the open one,
// walked card after card here against the parse's chunks, which learn it from each other.
bool named_or_row(const Card& card, bool& table_open) {
  size_t first = tokens::next_real(card, 0);
  TokenKind kind = first < card.tokens().size() ? card.tokens()[first].kind : TokenKind::Other;
  if (kind == TokenKind::Word || (kind != TokenKind::Hash && data::head(card))) {
    table_open = false;
    return true;
  }
  if (kind == TokenKind::Hash) {
    table_open = true;
    return true;
  }
  if (kind == TokenKind::Number && table_open) return true;
  table_open = false;
  return false;
}

// Spans inside the document and inside their card; the duplicate ids and indices of a serial
// walk, then exactly what the per-card check says of each card, in document order. Well-formed
// UTF-8 in gives well-formed messages and spans on character boundaries.
void check_diagnostics(const Model& m, std::string_view text) {
  bool well_formed = utf8::valid(text);
  std::vector<Diagnostic> expected;
  size_t offset = 0;
  bool table_open = false;
  for (const Card& card : m.cst().cards()) {
    for (Diagnostic d : model::card_diagnostics(card, card.slot())) {
      check(d.start <= d.end && d.end <= card.text().size(), "card span inside the card");
      d.start += offset;
      d.end += offset;
      expected.push_back(std::move(d));
    }
    if (card.kind() == CardKind::Data && !named_or_row(card, table_open))
      expected.push_back({ErrorCode::NoDataName, error_text(ErrorCode::NoDataName), card.slot(),
                          offset, offset + card.text().size(), Severity::Error});
    offset += card.text().size();
  }
  Serial serial = serial_indices(m);
  for (size_t k = 0; k < serial.indices.size(); ++k)
    check(m.index(static_cast<IdKind>(k)) == serial.indices[k], "the indices of a serial walk");
  const Diagnostics& all = m.diagnostics();
  size_t dups = serial.duplicates.size();
  check(all.size() == dups + expected.size(), "every problem reported once");
  for (size_t i = 0; i < all.size(); ++i) {
    Diagnostic d = all[i];
    check(d.start <= d.end && d.end <= text.size(), "diagnostic span inside the document");
    check(d.card && m.cst().get(*d.card) != nullptr, "diagnostic names a live card");
    check(!well_formed || (utf8::valid(d.message) && char_boundary(text, d.start) &&
                           char_boundary(text, d.end)),
          "well-formed messages and spans");
    if (i < dups)
      check(d == serial.duplicates[i], "duplicate ids first, in document order");
    else
      check(d == expected[i - dups], "parse reports what the per-card check reports");
  }
}

void check_model(std::string_view text) {
  Model m = Model::parse(text);
  check(m.cst().to_source() == text, "the model gives the input back");
  check_diagnostics(m, text);
  for (size_t pieces : {2, 3, 8})
    check_split(m, text, pieces, false);
  check_split(m, text, 4 + text.size() % 29, true);
}

// From 100,000 cards on the cards are checked in chunks on the pool; the outcome must be
// that of the serial walk. The input is repeated to make that many cards, when that takes no
// more than a few MiB and a few hundred thousand diagnostics.
void check_chunked(std::string_view piece) {
  constexpr size_t kCards = 100000, kMaxBytes = size_t{2} << 20, kMaxDiagnostics = 200000;
  Model one = Model::parse(piece);
  size_t cards = one.cst().size();
  // Twice the copies the card count asks for: blocks merge where copies meet.
  size_t copies = cards == 0 ? 0 : 2 * kCards / cards + 1;
  if (copies == 0 || piece.size() * copies > kMaxBytes ||
      one.diagnostics().size() * copies > kMaxDiagnostics)
    return;
  std::string text;
  for (size_t i = 0; i < copies; ++i)
    text += piece;
  Model m = Model::parse(text);
  if (m.cst().size() >= kCards) check_diagnostics(m, text);
}

}  // namespace
}  // namespace quarvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quarvel::fuzz::check_model(text);
  // One input in 1024, repeated up to 100,000 cards, takes the chunked check (a second or so).
  if (std::hash<std::string_view>()(text) % 1024 == 7) quarvel::fuzz::check_chunked(text);
  return 0;
}
