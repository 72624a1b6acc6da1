// Throughput on generated decks (bench/gen_deck.py), in bytes of deck text per second:
// Cst::parse of a whole deck, Cst::to_source of a parsed one, Model::parse, a model's copy
// (parsed, and with its ids offset), the Context that every whole-deck operation builds first, and
// validation. The pool size is fixed per process by RAYON_NUM_THREADS, so every name carries the
// worker count and `make bench` runs this program once with one worker and once with all of them.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/model/model.hpp"
#include "core/refs/context.hpp"
#include "decks.hpp"
#include "ops/renumber.hpp"
#include "ops/validate.hpp"
#include "syntax/cst.hpp"

namespace {

using quarvel::CardKind;
using quarvel::Cst;
using quarvel::Model;
using quarvel::bench::deck;
using quarvel::bench::deck_for;
using quarvel::bench::peak_resident_bytes;
using quarvel::bench::reset_peak;

const Cst& cst_of(const Cst& cst) {
  return cst;
}
const Cst& cst_of(const Model& model) {
  return model.cst();
}

// Resident bytes of the process once freed heap pages are handed back to the kernel, so
// that the figure counts what live objects hold and not what the allocator keeps cached.
size_t resident_bytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

constexpr std::array<std::pair<CardKind, const char*>, 8> kKindNames{{
    {CardKind::Title, "title"},
    {CardKind::Cell, "cell"},
    {CardKind::Surface, "surface"},
    {CardKind::Data, "data"},
    {CardKind::Comment, "comment"},
    {CardKind::Blank, "blank"},
    {CardKind::Message, "message"},
    {CardKind::Trailing, "trailing"},
}};

// What one parse of a deck gives: its card counts, whether the cards give the deck back, and
// the memory the result holds, as the growth of the resident set while it is alive (its own copy
// of the text included), and the peak of that growth during the parse.
struct Shape {
  bool round_trips = false;
  double cards = 0;
  std::array<double, kKindNames.size()> kinds{};
  double held = 0;
  double peak = 0;
};

template <class Parsed>
Shape shape_of(const std::string& text) {
  Shape shape;
  double before = static_cast<double>(resident_bytes());
  reset_peak();
  Parsed parsed = Parsed::parse(text);
  double after = static_cast<double>(resident_bytes());
  shape.held = after - before;
  shape.peak = static_cast<double>(peak_resident_bytes()) - before;
  const Cst& cst = cst_of(parsed);
  shape.round_trips = cst.to_source() == text;
  shape.cards = static_cast<double>(cst.size());
  for (size_t i = 0; i < kKindNames.size(); ++i)
    shape.kinds[i] = static_cast<double>(cst.count(kKindNames[i].first));
  return shape;
}

// The shape of each parse of each deck, measured in a child forked before this process parses
// anything: in a process that has parsed before, a parse reuses heap pages that are free but
// still resident, and the growth of the resident set understates what it holds.
std::map<std::string, Shape> shapes;

template <class Parsed>
void measure_shape(const std::string& name) {
  const std::string* text = deck(name);
  int fds[2];
  if (!text || pipe(fds) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    Shape shape = shape_of<Parsed>(*text);
    ssize_t sent = write(fds[1], &shape, sizeof shape);
    _exit(sent == sizeof shape ? 0 : 1);
  }
  close(fds[1]);
  Shape shape;
  if (child > 0 && read(fds[0], &shape, sizeof shape) == sizeof shape)
    shapes[name + typeid(Parsed).name()] = shape;
  if (child > 0) waitpid(child, nullptr, 0);
  close(fds[0]);
}

// Times `make` alone: its result is freed with the clock stopped, so giving back its pages is
// not charged to the call that built it.
template <class Make>
void time_calls(benchmark::State& state, size_t bytes, Make make) {
  for (auto _ : state) {
    std::optional result(make());
    benchmark::DoNotOptimize(*result);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

template <class Parsed>
void parse(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  auto found = shapes.find(name + typeid(Parsed).name());
  if (found == shapes.end()) {
    state.SkipWithError("the child process measuring the parse failed");
    return;
  }
  const Shape& shape = found->second;
  if (!shape.round_trips) {
    state.SkipWithError("the cards do not give the deck back");
    return;
  }
  state.counters["cards"] = shape.cards;
  for (size_t i = 0; i < kKindNames.size(); ++i)
    state.counters[kKindNames[i].second] = shape.kinds[i];
  state.counters["held/deck"] = shape.held / static_cast<double>(text->size());
  state.counters["peak/deck"] = shape.peak / static_cast<double>(text->size());
  time_calls(state, text->size(), [&] { return Parsed::parse(*text); });
}

void to_source(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  Cst cst = Cst::parse(*text);
  time_calls(state, text->size(), [&] { return cst.to_source(); });
}

void model_copy(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  Model model = Model::parse(*text);
  time_calls(state, text->size(), [&] { return Model(model); });
}

// The same of a model whose cell, surface, material and transform ids were offset: its
// rewritten cards read their texts from the rewrite's blocks, which a copy shares.
void model_copy_offset(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  Model model = Model::parse(*text);
  quarvel::ops::IdMapping mapping = quarvel::ops::offset_mapping(1'000'000'000);
  for (auto pass : {&quarvel::ops::renumber_cells, &quarvel::ops::renumber_surfaces,
                    &quarvel::ops::renumber_materials, &quarvel::ops::renumber_transforms})
    if (!pass(model, mapping)) state.SkipWithError("refused");
  time_calls(state, text->size(), [&] { return Model(model); });
}

void context_build(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  Model model = Model::parse(*text);
  time_calls(state, text->size(), [&] { return quarvel::Context::build(model.cst()); });
}

void validate(benchmark::State& state, const std::string& name) {
  const std::string* text = deck_for(state, name);
  if (!text) return;
  Model model = Model::parse(*text);
  time_calls(state, text->size(), [&] { return quarvel::ops::validate(model); });
}

constexpr std::array<quarvel::bench::NamedRun, 7> kRuns{{
    {"parse/", parse<Cst>},
    {"to_source/", to_source},
    {"model_parse/", parse<Model>},
    {"model_copy/", model_copy},
    {"model_copy_offset/", model_copy_offset},
    {"context_build/", context_build},
    {"validate/", validate},
}};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // A deck above the copy and scan thresholds, one whose cell block is just above the parallel
  // split, the usual deck, the large one, and one of short cards.
  for (std::string size : {"1.5MB", "2.4MB", "10MB", "100MB", "short-10MB"}) {
    std::string file = (size.starts_with("short") ? "" : "deck-") + size + ".i";
    measure_shape<Cst>(file);
    measure_shape<Model>(file);
    quarvel::bench::register_runs(kRuns, size, file);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
