// Cost of the checks that a parse runs on every surface and data card, in cards per second.
// Each batch mixes the common shapes with shortcut words, whose values are counted and never
// expanded by a check.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/readers/data.hpp"
#include "core/readers/surface.hpp"

namespace {

using quarvel::Card;
using quarvel::CardKind;

// Each text is repeated 1000 times in the order given, so the six surfaces make a batch of 6000
// cards. The cards are built here, outside the timed loop, so building them is not charged to the
// checks.
std::vector<Card> batch(std::span<const std::string_view> texts, CardKind kind) {
  std::vector<Card> out;
  for (int copy = 0; copy < 1000; ++copy)
    for (std::string_view t : texts)
      out.emplace_back(t, kind);
  return out;
}

constexpr std::array<std::string_view, 6> kSurfaces = {
    "1 px 5\n",
    "10 2 rpp -1 1 -2 2 -3 3 $ box\n",
    "*20 c/z 1.5-3 2 0.5\n",
    "30 gq 1 2r 0 0 0 0 1 2 3\n",
    "40 so 1 2\n",
    "50 s 0 0 0 67108000r\n",
};

constexpr std::array<std::string_view, 4> kData = {
    "m1 1001.80c 2 8016.80c 1\n",
    "m2 1001.80c 2 8016.80c 1 6000.80c 3 nlib=80c plib=12p\n",
    "*tr3 1 2 3 30 60 90 120 30 90 90 90 0\n",
    "f4:n 1 2 3\n",
};

void surface_checks(benchmark::State& state) {
  std::vector<Card> cards = batch(kSurfaces, CardKind::Surface);
  // Each card's layout is worked out and then passed to coeff_problem, so both steps fall inside
  // the timed loop.
  for (auto _ : state)
    for (const Card& card : cards)
      benchmark::DoNotOptimize(
          quarvel::surface::coeff_problem(card, quarvel::surface::layout(card)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cards.size()));
}

void data_checks(benchmark::State& state) {
  std::vector<Card> cards = batch(kData, CardKind::Data);
  for (auto _ : state)
    for (const Card& card : cards) {
      std::optional<quarvel::DataHead> head = quarvel::data::head(card);
      // Only material and transform heads lead to a further check. The tally card matches neither
      // branch, so it costs only its head parse.
      if (head->name == "m")
        benchmark::DoNotOptimize(quarvel::data::material_reads(card, *head));
      else if (head->name == "tr")
        benchmark::DoNotOptimize(quarvel::data::transform_affine(card, *head));
    }
  // Items are cards, so the rate reads in cards per second; each iteration adds the batch's 4000
  // cards.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cards.size()));
}

// Each benchmark keeps running for at least 2 s of measured time.
BENCHMARK(surface_checks)->MinTime(2.0);
BENCHMARK(data_checks)->MinTime(2.0);

}  // namespace
