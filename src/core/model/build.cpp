// The parse's check of every card and fill of the four id indices.
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>

#include <oneapi/tbb/parallel_pipeline.h>

#include "core/model/model.hpp"
#include "core/readers/data.hpp"
#include "core/readers/tokens.hpp"
#include "syntax/pool.hpp"

namespace quarvel {

namespace {

// Decks below this many cards are checked on the calling thread, as one chunk.
constexpr size_t kParallelCards = 100000;

constexpr IdKind kKinds[] = {IdKind::Cell, IdKind::Surface, IdKind::Material, IdKind::Transform};

// An id and the card defining it; each card defines at most one.
struct Entry {
  int64_t id;
  uint32_t slot;
  IdKind kind;
};

// Room for the ids of one chunk, at most one per card, for each chunk in flight. A chunk done
// with its ids hands its room on to a later chunk, so that the pages of the lists are touched
// once, not once per chunk. The rooms are made on the calling thread: freed in a worker's heap,
// their pages could stay resident for as long as the model lives.
class Rooms {
 public:
  Rooms(size_t count, size_t bytes) {
    for (size_t i = 0; i < count; ++i)
      free_.push_back(std::make_unique<Buffer>(bytes));
  }

  std::unique_ptr<Buffer> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) throw std::logic_error("more chunks in flight than rooms for their ids");
    std::unique_ptr<Buffer> room = std::move(free_.back());
    free_.pop_back();
    return room;
  }

  void give(std::unique_ptr<Buffer> room) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(room));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Buffer>> free_;
};

// Whether the data cards read so far leave a vertical-format table open, which the cards after
// its `#` card and a row that starts with a number keep open. A chunk after the first starts
// without knowing.
enum class Table : uint8_t { Unknown, Closed, Open };

// A data card that starts with a number where its chunk does not know yet whether a table is
// open: a row when one is, else a card without a name. Its diagnostic would stand at `at` in
// its chunk's list, `bytes` into the chunk.
struct Undecided {
  uint32_t slot;
  size_t at;
  size_t bytes;
  size_t size;
};

// What one chunk of cards gives; chunks are checked apart and merged in document order.
struct alignas(64) Scan final : model::Emitter {
  std::unique_ptr<Buffer> room;  // the chunk's ids, in the order of its cards
  uint32_t id_count = 0;
  // Where the ids of each indexed kind lie among the chunk's, first to last: the blocks of a
  // deck keep them apart, so that each index reads little more than its own.
  std::array<std::pair<uint32_t, uint32_t>, std::size(kKinds)> spans{};
  Diagnostics found;  // spans in bytes of the chunk's cards
  size_t bytes = 0;   // of the chunk's cards checked so far
  // The slots of the chunk's READ cards of the cell block, and of the surface block.
  std::array<std::vector<uint32_t>, 2> reads;
  Table table = Table::Unknown;  // after the chunk's cards checked so far
  std::vector<Undecided> undecided;

  std::span<Entry> ids() const { return {reinterpret_cast<Entry*>(room->data()), id_count}; }
  void emit(uint32_t slot, size_t start, size_t end, ErrorCode code, std::string message,
            Severity severity) override {
    found.add(code, message, slot, bytes + start, bytes + end, severity);
  }

  // A data card has a name, or opens a vertical-format table (`#`), or is a row of an open one
  // (it starts with a number). Any other card, such as a material's line indented by fewer than
  // five blanks, starts a card MCNP cannot read.
  void name_check(const Card& card, uint32_t slot) {
    size_t first = tokens::next_real(card, 0);
    TokenKind kind = first < card.tokens().size() ? card.tokens()[first].kind : TokenKind::Other;
    if (kind == TokenKind::Word || (kind != TokenKind::Hash && data::head(card))) {
      table = Table::Closed;
    } else if (kind == TokenKind::Hash) {
      table = Table::Open;
    } else if (kind == TokenKind::Number && table == Table::Unknown) {
      undecided.push_back({slot, found.size(), bytes, card.text().size()});
    } else if (kind != TokenKind::Number || table == Table::Closed) {
      emit(slot, 0, card.text().size(), ErrorCode::NoDataName, nameless(), Severity::Error);
      table = Table::Closed;
    }
  }

  // The chunk's undecided cards once the chunks before it are known to leave no table open:
  // each gets its diagnostic, in its place among the chunk's.
  void decide_closed() {
    if (undecided.empty()) return;
    Diagnostics all;
    auto next = undecided.begin();
    for (size_t i = 0; i <= found.size(); ++i) {
      for (; next != undecided.end() && next->at == i; ++next)
        all.add(ErrorCode::NoDataName, nameless(), next->slot, next->bytes,
                next->bytes + next->size, Severity::Error);
      if (i < found.size()) all.push_back(found[i]);
    }
    found = std::move(all);
  }

  static std::string nameless() { return error_text(ErrorCode::NoDataName); }
};

// A repeated id, with its place among all the ids of the deck: its chunk, then its place there.
struct Duplicate {
  size_t chunk;
  uint32_t seq;
  IdKind kind;
  int64_t id;
  uint32_t slot;
};

// The deck cut into chunks of cards, each checked apart and its ids filled into the indices in
// document order.
struct Chunks {
  const Cst& cst;
  size_t size;  // cards a chunk
  std::vector<Scan> scans;
  Rooms rooms;
  // The repetitions each index met.
  std::array<std::vector<Duplicate>, std::size(kKinds)> repeats;

  Chunks(const Cst& tree, size_t chunk, size_t in_flight)
      : cst(tree),
        size(chunk),
        scans((tree.size() + chunk - 1) / chunk),
        rooms(in_flight, chunk * sizeof(Entry)) {}

  // Checks the cards of chunk c and notes the ids they define.
  void check(size_t c) {
    Scan& scan = scans[c];
    scan.room = rooms.take();
    if (c == 0) scan.table = Table::Closed;
    Entry* ids = reinterpret_cast<Entry*>(scan.room->data());
    for (Order::Entry e : cst.entries(c * size, (c + 1) * size)) {
      const Card* card = cst.get(e.slot);
      if (!card) continue;
      if (auto rec = model::inspect(*card, e.slot, scan)) {
        auto& [first, end] = scan.spans.at(static_cast<size_t>(rec->kind));
        if (first == end) first = scan.id_count;
        end = scan.id_count + 1;
        ids[scan.id_count++] = {rec->id, e.slot, rec->kind};
      } else if ((e.kind == CardKind::Cell || e.kind == CardKind::Surface) &&
                 model::is_read_card(*card)) {
        // A card with an id is no READ card: only those without one are asked.
        scan.reads[e.kind == CardKind::Cell ? 0 : 1].push_back(e.slot);
      }
      if (e.kind == CardKind::Data) scan.name_check(*card, e.slot);
      scan.bytes += card->text().size();
    }
  }

  // The ids of chunk c go into index k after those of every earlier chunk: the later card with
  // an id wins, and every repetition is noted with its place among all the ids. The last index
  // to take a chunk's ids hands its room on.
  void fill(IdMap& map, size_t k, size_t c) {
    std::span<const Entry> ids = scans[c].ids();
    auto [first, end] = scans[c].spans[static_cast<size_t>(kKinds[k])];
    for (uint32_t seq = first; seq < end; ++seq) {
      const Entry& e = ids[seq];
      if (e.kind != kKinds[k]) continue;
      auto [it, fresh] = map.try_emplace(e.id, e.slot);
      if (!fresh) {
        it->second = e.slot;
        repeats[k].push_back({c, seq, kKinds[k], e.id, e.slot});
      }
    }
    if (k + 1 == std::size(kKinds)) rooms.give(std::move(scans[c].room));
  }

  // One chunk on the calling thread, each index sized for the ids it takes.
  void run_serial(std::span<IdMap, std::size(kKinds)> indices) {
    if (scans.empty()) return;
    check(0);
    std::span<const Entry> ids = scans[0].ids();
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      indices[k].reserve(static_cast<size_t>(std::count_if(
          ids.begin(), ids.end(), [&](const Entry& e) { return e.kind == kKinds[k]; })));
      fill(indices[k], k, 0);
    }
  }

  // Chunks are checked in parallel and each index takes a chunk's ids as soon as the chunks
  // before it are in, so filling the indices overlaps checking instead of following it. The
  // ids are not counted yet: the two large indices are sized for the cards of their kind.
  void run_pipeline(std::span<IdMap, std::size(kKinds)> indices, size_t in_flight) {
    indices[0].reserve(cst.count(CardKind::Cell));
    indices[1].reserve(cst.count(CardKind::Surface));
    size_t next = 0;
    auto chunks = tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                                 [&](tbb::flow_control& flow) {
                                                   if (next == scans.size()) flow.stop();
                                                   return next++;
                                                 });
    auto checked = tbb::make_filter<size_t, size_t>(tbb::filter_mode::parallel, [&](size_t c) {
      check(c);
      return c;
    });
    auto index = [&](size_t k) {
      return tbb::make_filter<size_t, size_t>(tbb::filter_mode::serial_in_order, [&, k](size_t c) {
        fill(indices[k], k, c);
        return c;
      });
    };
    auto end = tbb::make_filter<size_t, void>(tbb::filter_mode::parallel, [](size_t) {});
    pool::arena().execute([&] {
      tbb::parallel_pipeline(in_flight,
                             chunks & checked & index(0) & index(1) & index(2) & index(3) & end);
    });
  }

  // Every repetition, in the order the ids stand in the deck.
  std::vector<Duplicate> duplicates() const {
    std::vector<Duplicate> out;
    for (const auto& r : repeats)
      out.insert(out.end(), r.begin(), r.end());
    std::sort(out.begin(), out.end(), [](const Duplicate& a, const Duplicate& b) {
      return std::tie(a.chunk, a.seq) < std::tie(b.chunk, b.seq);
    });
    return out;
  }

  // Each chunk's undecided cards, by whether the chunks before it leave a table open.
  void decide_tables() {
    Table open = Table::Closed;
    for (Scan& s : scans) {
      if (open == Table::Closed) s.decide_closed();
      if (s.table != Table::Unknown) open = s.table;
    }
  }

  // The duplicate ids first, then each chunk's problems with their spans made document-wide.
  Diagnostics diagnostics(std::span<const Duplicate> duplicates) {
    Diagnostics out;
    for (const Duplicate& d : duplicates)
      out.add(ErrorCode::DuplicateId,
              error_text(ErrorCode::DuplicateId, {id_kind_word(d.kind), std::to_string(d.id)}),
              d.slot, 0, 0, Severity::Error);
    size_t chunk_start = 0;
    for (Scan& s : scans) {
      out.append(std::move(s.found), chunk_start);
      chunk_start += s.bytes;
    }
    return out;
  }
};

}  // namespace

void Model::build_indices() {
  size_t n = cst_.size();
  bool parallel = n >= kParallelCards && pool::running();
  size_t chunk = std::max<size_t>(parallel ? n / pool::pieces(n) : n, 1);
  // Two chunks a worker in flight keep the workers busy, and few rooms alive.
  size_t in_flight = std::min((n + chunk - 1) / chunk, 2 * pool::workers());
  Chunks chunks(cst_, chunk, in_flight);
  for (size_t k = 0; k < kIndexed; ++k) {
    indices_[k].clear();
    repeated_[k].clear();
  }
  if (parallel)
    chunks.run_pipeline(indices_, in_flight);
  else
    chunks.run_serial(indices_);
  chunks.decide_tables();
  std::vector<Duplicate> duplicates = chunks.duplicates();
  for (const Duplicate& d : duplicates)
    repeated_of(d.kind).insert(d.id);
  for (SlotSet& reads : reads_)
    reads.clear();
  for (const Scan& scan : chunks.scans)
    for (size_t b = 0; b < reads_.size(); ++b)
      reads_[b].insert(scan.reads[b].begin(), scan.reads[b].end());
  diagnostics_ = chunks.diagnostics(duplicates);
}

}  // namespace quarvel
