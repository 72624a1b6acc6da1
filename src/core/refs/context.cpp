#include "core/refs/context.hpp"

#include <utility>

#include "core/readers/data.hpp"
#include "core/readers/range.hpp"
#include "core/readers/tokens.hpp"
#include "core/readers/values.hpp"
#include "core/text/ascii.hpp"
#include "core/text/scan.hpp"

namespace quarvel {

namespace {

using SubDistributions = boost::unordered_flat_map<int64_t, std::vector<int64_t>, FxHash>;
using Seed = std::pair<int64_t, IdKind>;

// The distributions that a SDEF or SSR keyword names (`CEL=D1`), with the keyword's kind.
void source_seeds(const Card& card, const DataHead& head, std::vector<Seed>& seeds) {
  const Rule* r = refs::rule(head.name);
  const auto* source = r ? std::get_if<BodyRule::SourceKeywords>(&r->body.form) : nullptr;
  if (!source) return;
  auto entries = values::keyword_entries(card, head.body_start, source->rule.keywords);
  if (!entries) return;
  for (const KeywordEntry& entry : *entries)
    for (const IdKeyword& id : source->rule.ids) {
      if (!ascii::iequals(entry.name, id.keyword)) continue;
      for (size_t t : RealTokens(card, {entry.values.start, entry.values.end}))
        if (std::optional<int64_t> n = refs::distribution_word(card.token_text(t)))
          seeds.push_back({*n, id.kind});
      break;
    }
}

bool holds_icd(const Card& card, const DataHead& head) {
  for (size_t i : RealTokens(card, {head.body_start, card.tokens().size()}))
    if (ascii::iequals(card.token_text(i), "icd")) return true;
  return false;
}

// The distributions an SI or DS card hands its values on to: every value after option S, the
// second, fourth, ... after option Q of a DS card.
void sub_distributions(const Card& card, const DataHead& head, SubDistributions& subs) {
  std::optional<refs::Option> opt = refs::option(card, head.body_start);
  if (!opt) return;
  bool s = opt->letter == 's', q = opt->letter == 'q' && head.name == "ds";
  if (!s && !q) return;
  std::vector<int64_t>& list = subs[*head.number];
  size_t position = 0;
  for (size_t i : RealTokens(card, {opt->next, card.tokens().size()})) {
    bool first_of_pair = position++ % 2 == 0;
    if (q && first_of_pair) continue;
    std::string_view text = card.token_text(i);
    std::optional<int64_t> n = refs::distribution_word(text);
    if (!n) n = scan::parse_int(text);
    if (n) list.push_back(*n);
  }
}

}  // namespace

Context Context::build(const Cst& cst) {
  Context out;
  std::vector<Seed> seeds;
  SubDistributions subs;
  bool in_table = false;
  cst.each_data_card(0, [&](uint32_t slot, const Card& card) {
    std::optional<DataHead> head = data::head(card);
    if (!head) {
      size_t first = tokens::next_real(card, 0);
      TokenKind kind = first < card.tokens().size() ? card.tokens()[first].kind : TokenKind::Other;
      if (kind == TokenKind::Hash) {
        out.headers.push_back(refs::vertical_header(card));
        out.vertical.emplace(slot, InTable{out.headers.size() - 1, true});
        in_table = true;
      } else if (kind == TokenKind::Number && in_table) {
        out.vertical.emplace(slot, InTable{out.headers.size() - 1, false});
      } else {
        in_table = false;
      }
      return false;
    }
    in_table = false;
    if (head->name == "sdef" || head->name == "ssr") {
      source_seeds(card, *head, seeds);
    } else if (!head->number) {
      return false;
    } else if (head->name == "ft") {
      if (holds_icd(card, *head)) out.icd_tallies.insert(*head->number);
    } else if (head->name == "si" || head->name == "ds") {
      sub_distributions(card, *head, subs);
    }
    return false;
  });
  // The seeds as a stack: the pair named last is followed first, and a distribution keeps the
  // first kind it is given, so a cycle of S options ends.
  while (!seeds.empty()) {
    auto [n, kind] = seeds.back();
    seeds.pop_back();
    if (!out.distributions.emplace(n, kind).second) continue;
    if (auto it = subs.find(n); it != subs.end())
      for (int64_t s : it->second)
        seeds.push_back({s, kind});
  }
  return out;
}

}  // namespace quarvel
