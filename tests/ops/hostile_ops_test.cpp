// The whole-model operations given inputs built to hurt them: a huge mapping, an interpolation
// of nearly 2^63 values, a thousand merged models, a LIKE chain 100,000 cells deep, a universe
// that fills itself, the largest lattice fills the limits allow (read, validated and extracted),
// and the removal of every cell of a 100,000-cell deck with per-cell data cards.
// Each runs in a child process of its own; the peak memory is that of the operation alone, the
// deck and its model being built before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child.hpp"
#include "core/model/model.hpp"
#include "core/model/view.hpp"
#include "core/readers/fill.hpp"
#include "edit/cards.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/renumber.hpp"
#include "ops/validate.hpp"

namespace quarvel {
namespace {

constexpr size_t kMiB = 1 << 20;

// A sanitizer pads every allocation, keeps freed blocks in a quarantine of 256 MiB and hands
// little back to the system: an operation that frees as it goes (each removal rewrites a card)
// shows several hundred MiB more.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSlack = 4;
constexpr size_t kQuarantineMiB = 1024;
#else
constexpr size_t kSlack = 1;
constexpr size_t kQuarantineMiB = 0;
#endif

// Where the measured part of a row starts.
class Meter {
 public:
  bool start() {
    if (!test::reset_peak()) return false;
    before_ = test::peak_kib();
    return true;
  }
  size_t growth_kib() const { return test::peak_growth_kib(before_); }

 private:
  size_t before_ = 0;
};

// A deck of `n` cells `i 0 -1` on one sphere, each line made by `cell`, then `data`.
std::string deck_of_cells(size_t n, const std::function<std::string(size_t)>& cell,
                          const std::string& data = "") {
  std::string out = "t\n";
  for (size_t i = 1; i <= n; ++i)
    out += cell(i);
  out += "\n1 so 1\n\n";
  out += data;
  return out;
}

std::string plain_cell(size_t i) {
  return std::to_string(i) + " 0 -1\n";
}

// The text of the first data card whose text starts with `start`.
std::string card_text(const Model& m, std::string_view start) {
  for (const Card& c : m.cst().cards())
    if (c.kind() == CardKind::Data && c.text().starts_with(start)) return std::string(c.text());
  return "none";
}

std::string counts(const Model& m) {
  return std::to_string(m.index(IdKind::Cell).size()) + " cells, " +
         std::to_string(m.index(IdKind::Surface).size()) + " surfaces, " +
         std::to_string(m.index(IdKind::Material).size()) + " materials";
}

constexpr size_t kCells = 100000;

// A sanitizer checks every token an edit moves and keeps every card text and token list that
// an edit frees a while, in blocks of each size: the removal of every cell runs on fewer
// cells there.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kRemoved = 5000;
const std::string kRemovedName = "5,000";
#else
constexpr size_t kRemoved = kCells;
const std::string kRemovedName = "100,000";
#endif

// The fill of cell 1 of a one-cell lattice deck whose FILL value is `value`, read through the
// native view after the meter starts: its entry count and last universe, or its error.
std::optional<std::string> read_fill(Meter& meter, const std::string& value) {
  Model m = Model::parse("t\n1 0 -1 lat=1 u=1 fill=" + value + "\n\n1 so 1\n\n");
  if (!meter.start()) return std::nullopt;
  std::expected<std::optional<Fill>, ReadError> fill =
      view::Cell{&m, m.index(IdKind::Cell).at(1)}.fill();
  if (!fill) return fill.error().text();
  const auto* array = *fill ? std::get_if<Fill::Array>(&(*fill)->form) : nullptr;
  if (!array || array->entries.empty()) return "no array";
  return std::to_string(array->entries.size()) + " entries, the last of universe " +
         std::to_string(array->entries.back().universe);
}

// A 76-byte deck whose lattice cell 10 holds the most elements the limits allow, every one of
// universe 1, which cell 3 defines, or nothing when `defined` is false.
Model lattice_of_one_universe(bool defined) {
  return Model::parse(std::string("t\n10 0 -1 lat=1 u=2 fill=0:67108863 0:0 0:0 1 67108863r\n") +
                      (defined ? "3 0 -1 u=1\n" : "") + "\n1 so 1\n\n");
}

std::string problems(const Model& m) {
  std::string out;
  for (const Problem& p : ops::validate(m))
    out += p.text() + ";";
  return out;
}

// What a row's operation gives; the measured part runs between meter.start() and the return.
using Run = std::function<std::optional<std::string>(Meter&)>;

// `question` asked of the lattice deck once the meter starts.
Run on_lattice(bool defined, std::string (*question)(const Model&)) {
  return [=](Meter& meter) -> std::optional<std::string> {
    Model m = lattice_of_one_universe(defined);
    if (!meter.start()) return std::nullopt;
    return question(m);
  };
}

std::string extract_lattice(const Model& m) {
  int64_t lattice = 10;
  return counts(ops::extract_cells(m, {&lattice, 1}));
}

struct Row {
  std::string name;
  Run run;
  std::string expected;
  size_t max_mib;
};

Row rows[] = {
    {"a renumber mapping with a million entries",
     [](Meter& meter) -> std::optional<std::string> {
       Model m = Model::parse(deck_of_cells(1000, plain_cell));
       ops::RenumberMap map;
       for (int64_t id = 1; id <= 1000000; ++id)
         map.emplace(id, id + 1000000);
       ops::IdMapping mapping = ops::renumber_mapping(std::move(map));
       if (!meter.start()) return std::nullopt;
       if (!ops::renumber_cells(m, mapping)) return "refused";
       return std::string(m.cst().get(m.index(IdKind::Cell).at(1000001))->text()) + counts(m);
     },
     "1000001 0 -1\n1000 cells, 1 surfaces, 0 materials", 16},
    {"an interpolation of nearly 2^63 values between two mapped ids",
     [](Meter& meter) -> std::optional<std::string> {
       Model m = Model::parse(
           "t\n1 0 -1\n9223372036854775807 0 -1\n\n1 so 1\n\n"
           "f4:n 1 9223372036854775805i 9223372036854775807\n");
       ops::IdMapping mapping =
           ops::renumber_mapping(ops::RenumberMap{{1, 2}, {9223372036854775807, 3}});
       if (!meter.start()) return std::nullopt;
       if (!ops::renumber_cells(m, mapping)) return "refused";
       return card_text(m, "f4");
     },
     "f4:n 2 9223372036854775805i 3\n", 4},
    {"a thousand tiny models merged",
     [](Meter& meter) -> std::optional<std::string> {
       auto tiny = [](int k) {
         std::string n = std::to_string(k);
         return Model::parse("t\n" + n + " " + n + " -1 -" + n + "\n\n" + n + " so 1\n\nm" + n +
                             " 1001 1\n");
       };
       Model m = tiny(1);
       std::vector<Model> others;
       for (int k = 2; k <= 1001; ++k)
         others.push_back(tiny(k));
       if (!meter.start()) return std::nullopt;
       std::expected<void, MergeError> merged = ops::merge(m, std::move(others));
       if (!merged) return merged.error().text();
       Model again = Model::parse(m.cst().to_source());
       return counts(m) + "; read back: " + counts(again);
     },
     "1001 cells, 1001 surfaces, 1001 materials; read back: 1001 cells, 1001 surfaces, 1001 "
     "materials",
     16},
    {"extract_cells of a LIKE chain 100,000 cells deep",
     [](Meter& meter) -> std::optional<std::string> {
       Model m = Model::parse(deck_of_cells(kCells, [](size_t i) {
         return i == 1 ? plain_cell(i)
                       : std::to_string(i) + " like " + std::to_string(i - 1) + " but imp:n=1\n";
       }));
       int64_t last = kCells;
       if (!meter.start()) return std::nullopt;
       return counts(ops::extract_cells(m, {&last, 1}));
     },
     "100000 cells, 1 surfaces, 0 materials", 64},
    // The entries of the kept cells are picked out: none past them is written out, nor those
    // of the cards' shortcuts past the last cell.
    {"extract_cells of one cell of a 100,000-cell deck whose per-cell cards repeat 2^26 times",
     [](Meter& meter) -> std::optional<std::string> {
       Model m = Model::parse(
           deck_of_cells(kCells, plain_cell, "imp:n 1 67108863r\nvol 1 67108862i 67108864\n"));
       int64_t first = 1;
       if (!meter.start()) return std::nullopt;
       Model part = ops::extract_cells(m, {&first, 1});
       return counts(part) + "; " + card_text(part, "imp") + card_text(part, "vol");
     },
     "1 cells, 1 surfaces, 0 materials; imp:n 1\nvol 1\n", 64},
    {"extract_cells of a universe that fills itself",
     [](Meter& meter) -> std::optional<std::string> {
       Model m = Model::parse("t\n1 0 -1 u=1 fill=1\n2 0 -1 fill=1\n3 0 -1\n\n1 so 1\n\n");
       int64_t outer = 2;
       if (!meter.start()) return std::nullopt;
       return counts(ops::extract_cells(m, {&outer, 1}));
     },
     "2 cells, 1 surfaces, 0 materials", 4},
    // The most elements the limits allow: every one is stored, 56 bytes each.
    {"Cell.fill of a 67,108,864-element array, the most the limits allow",
     [](Meter& meter) { return read_fill(meter, "0:1023 0:1023 0:63 1 67108863r"); },
     "67108864 entries, the last of universe 1", 3600},
    // Ranges as wide as 32-bit bounds go, and a repeat count past any array: each refused
    // before an entry is stored.
    {"Cell.fill of three index ranges as wide as 32 bits allow",
     [](Meter& meter) {
       return read_fill(meter,
                        "-2147483648:2147483647 -2147483648:2147483647 -2147483648:2147483647 1");
     },
     "fill array of 79228162514264337593543950336 elements is too large to read", 4},
    {"Cell.fill of the largest array given 2^64 - 1 repeats",
     [](Meter& meter) { return read_fill(meter, "0:1023 0:1023 0:63 1 18446744073709551615r"); },
     "fill array has 9223372036854775807 entries for 67108864 elements", 4},
    // Questions about universes walk the array's runs: the elements are never written out.
    {"validate of the largest lattice, its universe defined", on_lattice(true, problems), "", 50},
    {"validate of the largest lattice, its universe missing", on_lattice(false, problems),
     "cell 10: fill references undefined universe 1;", 50},
    {"extract_cells of the largest lattice, its universe defined",
     on_lattice(true, extract_lattice), "2 cells, 1 surfaces, 0 materials", 50},
    {"extract_cells of the largest lattice, its universe missing",
     on_lattice(false, extract_lattice), "1 cells, 1 surfaces, 0 materials", 50},
    // Each removal still moves the rest of every per-cell card, its bytes and its tokens, so
    // the time grows with the square of the cells, with a small constant.
    {"removal of every cell of a " + kRemovedName + "-cell deck with per-cell data cards",
     [](Meter& meter) -> std::optional<std::string> {
       std::string imp = "imp:n", vol = "vol";
       for (size_t i = 0; i < kRemoved; ++i) {
         imp += i % 10 == 9 ? "\n      1" : " 1";
         vol += i % 10 == 9 ? "\n      2" : " 2";
       }
       Model m = Model::parse(deck_of_cells(kRemoved, plain_cell, imp + "\n" + vol + "\n"));
       std::vector<uint32_t> slots;
       for (const Card& c : m.cst().cards())
         if (c.kind() == CardKind::Cell) slots.push_back(c.slot());
       if (!meter.start()) return std::nullopt;
       for (uint32_t slot : slots)
         if (edit::remove_card(m, slot) != true) return "refused";
       return counts(m) + "; " + card_text(m, "imp") + card_text(m, "vol");
     },
     "0 cells, 1 surfaces, 0 materials; imp:n\nvol\n", 64},
};

TEST(HostileOps, OperationsRunInBoundedMemory) {
  std::string table = "\n| operation | peak growth |\n|---|---|\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<std::string> got = test::in_child([&]() -> std::optional<std::string> {
      Meter meter;
      std::optional<std::string> out = row.run(meter);
      if (!out) return std::nullopt;
      return std::to_string(meter.growth_kib()) + "\n" + *out;
    });
    ASSERT_TRUE(got) << "the child crashed, or could not reset its peak memory";
    size_t cut = got->find('\n');
    size_t growth_kib = std::stoul(got->substr(0, cut));
    EXPECT_EQ(got->substr(cut + 1), row.expected);
    EXPECT_LE(growth_kib, (row.max_mib * kSlack + kQuarantineMiB) * 1024);
    table += "| " + row.name + " | " + std::to_string(growth_kib) + " KiB |\n";
    RecordProperty(row.name, std::to_string(growth_kib) + " KiB");
  }
  std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace quarvel
