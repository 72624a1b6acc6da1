// The scalar readers on any token text: numbers, value lists with shortcuts, fills, TRCL
// transforms and affine maps, and the cell card readers built on them. Lists and fills are built
// only where their counting form proves them small, so the run itself stays within a bounded
// allocation; the counting form must then agree with the built one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/readers/affine.hpp"
#include "core/readers/cell.hpp"
#include "core/readers/data.hpp"
#include "core/readers/fill.hpp"
#include "core/readers/param.hpp"
#include "core/readers/values.hpp"
#include "core/text/numtext.hpp"
#include "core/text/scan.hpp"
#include "edit/fmt_num.hpp"

namespace quarvel::fuzz {
namespace {

// What the fuzzer lets a reader build: far below the readers' own limits.
constexpr uint64_t kBuildCap = uint64_t{1} << 16;

// A reader's error spans bytes inside its card's text.
template <class T>
void check_span(const Card& card, const std::expected<T, ReadError>& r) {
  if (!r)
    check(r.error().start <= r.error().end && r.error().end <= card.text().size(),
          "error span inside the card's text");
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every token through the number and name scanners; a finite value written back reads back.
void check_numbers(const Card& card) {
  for (size_t i = 0; i < card.tokens().size(); ++i) {
    std::string_view text = card.token_text(i);
    scan::parse_int(text);
    scan::parse_count(text);
    scan::split_name(text);
    Shortcut::parse(text);
    std::optional<double> v = scan::parse_float(text);
    if (!v || !std::isfinite(*v)) continue;
    check(same_bits(*scan::parse_float(edit::fmt_num(*v)), *v), "fmt_num reads back");
    check(same_bits(*scan::parse_float(numtext::plain(*v)), *v), "plain reads back");
  }
}

// An upper bound on the entries an expansion of `v` makes: a shortcut adds its count, any
// other word one entry.
uint64_t expansion_bound(const Values& v) {
  uint64_t total = 0;
  for (uint32_t t : v.word_tokens()) {
    std::optional<Shortcut> s = Shortcut::parse(v.card->token_text(t));
    uint64_t add = s && s->kind != Shortcut::Kind::Multiply ? s->count : 1;
    total = add > kBuildCap - std::min(total, kBuildCap) ? kBuildCap + 1 : total + add;
  }
  return total;
}

void check_affine(const Expanded& values) {
  for (bool degrees : {false, true}) {
    std::expected<Affine, ReadError> map = Affine::from_values(values, degrees);
    if (!map) continue;
    for (double r : map->rotation)
      check(std::isfinite(r) && std::fabs(r) <= 1 + 1e-9, "rotation entries are cosines");
    for (double t : map->translation)
      check(std::isfinite(t), "finite translation");
  }
}

void check_values(const Card& card) {
  Values v{&card, 0, card.tokens().size()};
  std::expected<ValueCount, ReadError> count = v.count();
  check_span(card, count);
  if (count) check(count->trimmed <= count->size, "trimmed within the size");
  if (expansion_bound(v) > kBuildCap) return;
  std::expected<Expanded, ReadError> expanded = v.expand();
  check(expanded.has_value() == count.has_value(), "count and expand agree on failing");
  if (!expanded) {
    check(expanded.error() == count.error(), "count and expand fail alike");
    return;
  }
  check(expanded->size() == count->size, "count gives the expanded size");
  size_t trimmed = expanded->size();
  while (trimmed > 0 && !(*expanded)[trimmed - 1])
    --trimmed;
  check(trimmed == count->trimmed, "count gives the trimmed size");
  check_affine(*expanded);
}

// The element count of a fill array that check_fill accepted (its first nine real tokens are
// the three ranges); 0 for a single universe.
uint64_t fill_elements(const Card& card) {
  std::optional<int64_t> bound[6];
  size_t seen = 0;
  for (size_t i = 0; i < card.tokens().size() && seen < 9; ++i) {
    if (card.tokens()[i].is_trivia()) continue;
    if (seen % 3 == 1 && card.tokens()[i].kind != TokenKind::Colon) return 0;
    if (seen % 3 != 1) bound[seen / 3 * 2 + seen % 3 / 2] = scan::int_at(card, i);
    ++seen;
  }
  uint64_t product = 1;
  for (size_t r = 0; r < 3; ++r) {
    if (seen < 9 || !bound[2 * r] || !bound[2 * r + 1]) return 0;
    product *= static_cast<uint64_t>(*bound[2 * r + 1] - *bound[2 * r] + 1);
  }
  return product;
}

bool finite_inline(const std::optional<TransformSpec>& t) {
  const auto* in = t ? std::get_if<TransformSpec::Inline>(&t->form) : nullptr;
  return !in || std::all_of(in->values.begin(), in->values.end(),
                            [](double x) { return std::isfinite(x); });
}

// A fill written back reads back the same (finite inline transforms only: infinities are
// written as words).
void check_fill_text(const Fill& fill) {
  if (const auto* s = std::get_if<Fill::Single>(&fill.form)) {
    if (!finite_inline(s->transform)) return;
  } else {
    for (const FillEntry& e : std::get<Fill::Array>(fill.form).entries)
      if (!finite_inline(e.transform)) return;
  }
  std::optional<std::string> text = fill.to_param();
  if (!text) return;
  bool degrees = text->starts_with('*');
  Card again(text->substr(text->find('=') + 1), CardKind::Cell);
  std::expected<Fill, ReadError> back = param::read_fill(again, 0, again.tokens().size(), degrees);
  check(back && *back == fill, "a written fill reads back");
}

void check_fill(const Card& card) {
  size_t n = card.tokens().size();
  for (bool degrees : {false, true}) {
    std::expected<void, ReadError> checked = param::check_fill(card, 0, n, degrees);
    if (checked && fill_elements(card) > kBuildCap) continue;
    std::expected<Fill, ReadError> fill = param::read_fill(card, 0, n, degrees);
    check(fill.has_value() == checked.has_value(), "check_fill and read_fill agree on failing");
    if (!fill) {
      check(fill.error() == checked.error(), "check_fill and read_fill fail alike");
      check_span(card, fill);
      continue;
    }
    if (const auto* a = std::get_if<Fill::Array>(&fill->form))
      check(a->entries.size() == fill_elements(card), "one entry per element");
    check_fill_text(*fill);
  }
}

void check_trcl(const Card& card) {
  for (bool degrees : {false, true}) {
    std::expected<TransformSpec, ReadError> spec =
        param::read_trcl(card, 0, card.tokens().size(), degrees);
    check_span(card, spec);
    if (!spec || !finite_inline(*spec)) continue;
    Card again(spec->text(), CardKind::Cell);
    std::expected<TransformSpec, ReadError> back =
        param::read_trcl(again, 0, again.tokens().size(), degrees);
    check(back && *back == *spec, "a written TRCL reads back");
  }
  check_span(card, param::read_float(card, "x", 0, card.tokens().size()));
  check_span(card, param::read_int(card, "x", 0, card.tokens().size()));
}

// The geometry tree of a cell card, when it reads, written back reads back to the same text;
// the parameters and the ids inside them read.
void check_cell(const Card& card) {
  CellLayout layout = cell::layout(card);
  cell::walk_geometry(card, layout.geometry);
  expr::Builder builder(card, layout.geometry);
  if (std::optional<Expr> tree = builder.union_(); tree && builder.at_end()) {
    std::string text = tree->text();
    Card again("1 0 " + text, CardKind::Cell);
    expr::Builder reread(again, cell::layout(again).geometry);
    std::optional<Expr> back = reread.union_();
    check(back && reread.at_end() && back->text() == text, "a written geometry reads back");
  }
  for (const CellParam& p : cell::params(card, layout.params))
    cell::param_refs(card, p);
}

// The same text as a data card: its head, material entries and TR values.
void check_data(std::string_view text) {
  Card card(text, CardKind::Data);
  std::optional<DataHead> head = data::head(card);
  if (!head) return;
  check(data::material_reads(card, *head) == data::material_entries(card, head->body_start).ok,
        "material_reads agrees with material_entries");
  check_span(card, data::transform_affine(card, *head));
  check_span(card, values::keyword_entries(card, head->body_start, data::MATERIAL_KEYWORDS));
}

}  // namespace
}  // namespace quarvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarvel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Card card(text, CardKind::Cell);
  fuzz::check_numbers(card);
  fuzz::check_values(card);
  fuzz::check_fill(card);
  fuzz::check_trcl(card);
  fuzz::check_cell(card);
  fuzz::check_data(text);
  return 0;
}
