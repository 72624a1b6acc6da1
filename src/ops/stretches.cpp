#include "ops/stretches.hpp"

#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace quarvel::ops {

namespace {

using i128 = __int128;

// The ids of one problem as a stretch, and whether an interpolation named them as one.
struct Span {
  Stretch ids;
  bool ranged;
};

Span span_of(int64_t id, const std::optional<Problem::Through>& through) {
  if (!through) return {{id, id, 1}, false};
  return {{id, through->last, through->step}, true};
}

void set_span(int64_t& id, std::optional<Problem::Through>& through, const Span& s) {
  id = s.ids.lo;
  if (s.ranged)
    through = Problem::Through{s.ids.hi, s.ids.step};
  else
    through.reset();
}

// The fields of a problem that may name a stretch: its id and the stretch's far end.
struct Stretchy {
  int64_t* id;
  std::optional<Problem::Through>* through;

  Span span() const { return span_of(*id, *through); }
};

std::optional<Stretchy> stretchy(Problem& p) {
  if (auto* u = std::get_if<Problem::CellUniverse>(&p.form))
    return Stretchy{&u->universe, &u->through};
  if (auto* d = std::get_if<Problem::DataCard>(&p.form)) return Stretchy{&d->id, &d->through};
  return std::nullopt;
}

// Whether two problems name ids of the same card: the same cell, or the same data card and kind.
bool same_owner(const Problem& a, const Problem& b) {
  if (a.form.index() != b.form.index()) return false;
  if (const auto* u = std::get_if<Problem::CellUniverse>(&a.form))
    return u->cell == std::get<Problem::CellUniverse>(b.form).cell;
  const auto& d = std::get<Problem::DataCard>(a.form);
  const auto& e = std::get<Problem::DataCard>(b.form);
  return d.card == e.card && d.kind == e.kind;
}

// Whether `next`, which does not start before `at`, joins it: one of them is a stretch, the
// other a lone id or a stretch of the same step, and `next` starts inside `at` or one step past
// its end, on its steps.
bool joins(const Span& at, const Span& next) {
  if (!at.ranged && !next.ranged) return false;
  if (at.ranged && next.ranged && at.ids.step != next.ids.step) return false;
  int64_t step = at.ranged ? at.ids.step : next.ids.step;
  uint64_t from = static_cast<uint64_t>(next.ids.lo) - static_cast<uint64_t>(at.ids.lo);
  return from % static_cast<uint64_t>(step) == 0 &&
         (at.ids.hi > std::numeric_limits<int64_t>::max() - step ||
          next.ids.lo <= at.ids.hi + step);
}

bool covers(const Span& s, int64_t id) {
  return s.ranged && id >= s.ids.lo && id <= s.ids.hi &&
         (static_cast<uint64_t>(id) - static_cast<uint64_t>(s.ids.lo)) %
                 static_cast<uint64_t>(s.ids.step) ==
             0;
}

// Takes the ids of `next` into those of `at`, which they join.
void join(Problem& at, const Span& next) {
  Stretchy ids = *stretchy(at);
  Span s = ids.span();
  s.ids.hi = std::max(s.ids.hi, next.ids.hi);
  s.ids.step = s.ranged ? s.ids.step : next.ids.step;
  s.ranged = true;
  set_span(*ids.id, *ids.through, s);
}

// A stretch that has grown or come last may now join the problem before it too, which a lone
// id sorted before a stretch from the same id did not.
void settle(std::vector<Problem>& out) {
  while (out.size() >= 2) {
    Problem& before = out[out.size() - 2];
    std::optional<Stretchy> a = stretchy(before), b = stretchy(out.back());
    if (!a || !b || !same_owner(before, out.back())) return;
    Span last = b->span();
    if (!joins(a->span(), last)) return;
    join(before, last);
    out.pop_back();
  }
}

}  // namespace

std::vector<Stretch> magnitudes(int64_t first, int64_t step, uint64_t count) {
  i128 s = step < 0 ? -static_cast<i128>(step) : step;
  i128 last = first + static_cast<i128>(count - 1) * step;
  i128 lo = std::min<i128>(first, last), hi = std::max<i128>(first, last);
  std::vector<Stretch> out;
  // The ids below 0, as magnitudes: from the one nearest 0 to lo's (one past the i64 range is
  // no id that reads).
  if (lo < 0) {
    i128 top = lo + (std::min<i128>(hi, -1) - lo) / s * s;
    i128 far = -lo > std::numeric_limits<int64_t>::max() ? -lo - s : -lo;
    if (-top <= far)
      out.push_back(
          {static_cast<int64_t>(-top), static_cast<int64_t>(far), static_cast<int64_t>(s)});
  }
  if (hi > 0) {
    i128 bottom = lo > 0 ? lo : lo + ((-lo) / s + 1) * s;
    if (bottom <= hi)
      out.push_back(
          {static_cast<int64_t>(bottom), static_cast<int64_t>(hi), static_cast<int64_t>(s)});
  }
  return out;
}

const std::vector<int64_t>& SortedIds::sorted() const {
  std::call_once(once_, [this] {
    ids_ = gather_();
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  });
  return ids_;
}

std::vector<int64_t> ids_of(const IdMap& index) {
  std::vector<int64_t> out;
  out.reserve(index.size());
  for (const auto& [id, slot] : index)
    out.push_back(id);
  return out;
}

void join_stretches(std::vector<Problem>& problems) {
  std::vector<Problem> out;
  out.reserve(problems.size());
  // The stretches with a step above 1 of the current card: a lone id they hold goes.
  std::vector<Span> strided;
  for (Problem& p : problems) {
    std::optional<Stretchy> ids = stretchy(p);
    if (!ids) {
      out.push_back(std::move(p));
      continue;
    }
    Span next = ids->span();
    bool same = !out.empty() && same_owner(out.back(), p);
    if (!same) strided.clear();
    if (same) {
      if (joins(stretchy(out.back())->span(), next)) {
        join(out.back(), next);
        settle(out);
        continue;
      }
      if (!next.ranged && std::any_of(strided.begin(), strided.end(),
                                      [&](const Span& s) { return covers(s, next.ids.lo); }))
        continue;
    }
    if (next.ranged && next.ids.step > 1) strided.push_back(next);
    out.push_back(std::move(p));
    settle(out);
  }
  // A stretch of one id reads as the id.
  for (Problem& p : out)
    if (std::optional<Stretchy> ids = stretchy(p);
        ids && *ids->through && (*ids->through)->last == *ids->id)
      ids->through->reset();
  problems = std::move(out);
}

}  // namespace quarvel::ops
