/*
 * Implements the view accessors. Each view holds a model pointer and a slot, and every call first
 * fetches the live card through `live`, throwing std::logic_error once the card is removed or the
 * model is null. Cell accessors walk the card's parameters and take the first span that matches;
 * the typed ones share read_param, which turns a missing parameter into an empty optional and
 * passes read errors on. Material, Transform and DataCard accessors read the card's data head
 * first. The free `affine` resolves a transform spec, either inline or by number through the
 * model's transform index.
 */
#include "core/model/view.hpp"

#include <stdexcept>
#include <type_traits>

#include "core/readers/message.hpp"
#include "core/readers/propagate.hpp"
#include "core/readers/surface.hpp"
#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"

namespace quarvel::view {

namespace {

// A null model and an emptied slot end in the same logic_error, never in a null reference.
const Card& live(const Model* model, uint32_t slot) {
  const Card* card = model ? model->cst().get(slot) : nullptr;
  if (!card) throw std::logic_error("view refers to a removed card");
  return *card;
}

// `broken` is the message thrown when the card has no data head; the material and transform views
// use it for cards they expect to have one.
DataHead head_of(const Card& card, const char* broken) {
  std::optional<DataHead> head = data::head(card);
  if (!head) throw std::logic_error(broken);
  return *std::move(head);
}

// The first parameter of the cell for which `match` (span) holds.
template <class Match>
std::optional<ParamSpan> first_span(const Card& card, Match&& match) {
  // Only ParamSpan items are tested, and the first match wins, so a repeated keyword later on the
  // card is never seen.
  for (cell::ParamWalk walk(card, cell::param_range(card));
       std::optional<cell::ParamWalk::Item> item = walk.next();)
    if (const ParamSpan* p = std::get_if<ParamSpan>(&*item); p && match(*p)) return *p;
  return std::nullopt;
}

// The keyword is compared without regard to case, and any particle list is ignored, so `imp:n`
// matches `imp`.
std::optional<ParamSpan> find_span(const Card& card, std::string_view keyword) {
  return first_span(
      card, [&](const ParamSpan& p) { return ascii::iequals(card.token_text(p.name), keyword); });
}

// The parameter `keyword` read by `read` (card, span); no value when the cell has no such
// parameter.
template <class Read>
auto read_param(const Cell& cell, std::string_view keyword, Read read) -> std::expected<
    std::optional<typename std::invoke_result_t<Read, const Card&, const ParamSpan&>::value_type>,
    ReadError> {
  // Three outcomes: no such parameter gives an empty optional and no error, a failed read passes
  // its ReadError on, and a value is wrapped in the optional.
  const Card& card = live(cell.model, cell.slot);
  std::optional<ParamSpan> span = find_span(card, keyword);
  if (!span) return std::nullopt;
  auto value = read(card, *span);
  if (!value) return propagate(value);
  return *std::move(value);
}

// `keyword` or `keyword:particles` as a parameter names itself, compared with `key`.
bool full_name_is(const Card& card, const ParamSpan& p, std::string_view key) {
  std::string_view keyword = card.token_text(p.name);
  // Without particles, `key` must be the bare keyword; a key with particles never matches such a
  // parameter.
  if (!p.particles) return ascii::iequals(key, keyword);
  std::string_view particles = card.token_text(*p.particles);
  // Example: keyword `imp` and particles `n,p` need a key of 3+1+3=7 characters, as in `IMP:N,P`;
  // the particle text is compared as written, so `imp:p,n` does not match.
  return key.size() == keyword.size() + 1 + particles.size() &&
         ascii::iequals(key.substr(0, keyword.size()), keyword) && key[keyword.size()] == ':' &&
         ascii::iequals(key.substr(keyword.size() + 1), particles);
}

// `f` of each surface reference of the geometry, in order.
template <class F>
auto map_surfaces(const Cell& cell, F f) {
  const Card& card = live(cell.model, cell.slot);
  std::vector<std::invoke_result_t<F, const SurfaceRef&>> out;
  // Only geometry terms that name a surface are kept, in the order of the geometry text.
  cell::visit_geometry(card, cell::layout(card).geometry, [&](const cell::TermAt& t) {
    if (std::optional<SurfaceRef> ref = cell::term_surface(card, t)) out.push_back(f(*ref));
  });
  return out;
}

}  // namespace

std::expected<std::optional<double>, ReadError> Cell::importance(std::string_view particle) const {
  const Card& card = live(model, slot);
  // Only an IMP with particles is taken: a bare `imp` names none.
  std::optional<ParamSpan> p = first_span(card, [&](const ParamSpan& p) {
    return p.particles && ascii::iequals(card.token_text(p.name), "imp") &&
           param::names_particle(card.token_text(*p.particles), particle);
  });
  if (!p) return std::nullopt;
  // A negative value is refused only after the read succeeds; zero passes.
  std::expected<double, ReadError> v = param::read_float(card, "IMP", p->value.start, p->value.end);
  if (!v) return propagate(v);
  if (*v < 0)
    return token_error(card, p->value.start, p->value.end, ErrorCode::ImpNegative,
                       {numtext::plain(*v)});
  return *v;
}

std::optional<ParamSpan> Cell::param_span(std::string_view keyword) const {
  return find_span(live(model, slot), keyword);
}

// Unlike param_span, which matches on the keyword alone, the key here must match the keyword and
// its particles together.
std::optional<CellParam> Cell::param(std::string_view key) const {
  const Card& card = live(model, slot);
  std::optional<ParamSpan> p =
      first_span(card, [&](const ParamSpan& p) { return full_name_is(card, p, key); });
  if (!p) return std::nullopt;
  return cell::to_param(card, *p);
}

std::vector<SurfaceRef> Cell::surface_refs() const {
  return map_surfaces(*this, [](const SurfaceRef& r) { return r; });
}

std::vector<int64_t> Cell::surface_ids() const {
  return map_surfaces(*this, [](const SurfaceRef& r) { return r.id; });
}

std::vector<int64_t> Cell::signed_surfaces() const {
  // The sign carries the sense: surface 4 with negative sense gives -4.
  return map_surfaces(*this, [](const SurfaceRef& r) { return r.negative ? -r.id : r.id; });
}

std::vector<int64_t> Cell::cell_refs() const {
  const Card& card = live(model, slot);
  CellLayout layout = cell::layout(card);
  std::vector<int64_t> out;
  cell::visit_geometry(card, layout.geometry, [&](const cell::TermAt& t) {
    if (std::optional<int64_t> c = cell::term_cell(card, t)) out.push_back(*c);
  });
  // The LIKE cell is appended after every geometry reference, so it comes last.
  if (layout.like) out.push_back(*layout.like);
  return out;
}

std::expected<Expr, ReadError> Cell::geometry_expr() const {
  const Card& card = live(model, slot);
  TokenRange geometry = cell::layout(card).geometry;
  // An empty geometry reads as an empty And, an intersection of nothing, rather than as an error.
  if (cell::empty_geometry(card, geometry)) return Expr(Expr::And{});
  std::vector<ReadError> problems = cell::geometry_problems(card, geometry);
  // Only the first of the problems is reported.
  if (!problems.empty()) return std::unexpected(std::move(problems.front()));
  expr::Builder builder(card, geometry);
  if (builder.empty())
    return token_error(card, geometry.start, geometry.end, ErrorCode::NoGeometry);
  std::optional<Expr> tree = builder.union_();
  // A parse that stops before the end of the geometry is refused as a whole rather than giving a
  // partial tree.
  if (!tree || !builder.at_end())
    return token_error(card, geometry.start, geometry.end, ErrorCode::GeometryUnread);
  return *std::move(tree);
}

bool Cell::well_formed() const {
  const Card& card = live(model, slot);
  CellLayout layout = cell::layout(card);
  // Checks the layout, the geometry and the parameters without building the expression that
  // geometry_expr builds.
  return layout.well_formed && cell::geometry_problems(card, layout.geometry).empty() &&
         cell::param_problems(card, layout.params).empty();
}

std::expected<std::optional<double>, ReadError> Cell::density_override() const {
  return read_param(*this, "rho", [](const Card& card, const ParamSpan& p) {
    return param::read_float(card, "RHO", p.value.start, p.value.end);
  });
}

std::expected<std::optional<int64_t>, ReadError> Cell::material_override() const {
  return read_param(*this, "mat",
                    [](const Card& card, const ParamSpan& p) -> std::expected<int64_t, ReadError> {
                      std::expected<int64_t, ReadError> v =
                          param::read_int(card, "MAT", p.value.start, p.value.end);
                      // Only a negative number read without error is refused; zero passes, and a
                      // read error goes through unchanged.
                      if (v && *v < 0)
                        return token_error(card, p.value.start, p.value.end, ErrorCode::MatNegative,
                                           {std::to_string(*v)});
                      return v;
                    });
}

std::expected<std::optional<Fill>, ReadError> Cell::fill() const {
  return read_param(*this, "fill", [](const Card& card, const ParamSpan& p) {
    return param::read_fill(card, p.value.start, p.value.end, p.starred);
  });
}

std::expected<std::optional<FillNames>, ReadError> Cell::fill_names() const {
  return read_param(*this, "fill", [](const Card& card, const ParamSpan& p) {
    return param::read_fill_names(card, p.value.start, p.value.end, p.starred);
  });
}

std::expected<std::optional<TransformSpec>, ReadError> Cell::trcl() const {
  return read_param(*this, "trcl", [](const Card& card, const ParamSpan& p) {
    return param::read_trcl(card, p.value.start, p.value.end, p.starred);
  });
}

std::expected<std::optional<uint8_t>, ReadError> Cell::lattice() const {
  return read_param(*this, "lat",
                    [](const Card& card, const ParamSpan& p) -> std::expected<uint8_t, ReadError> {
                      std::expected<int64_t, ReadError> v =
                          param::read_int(card, "LAT", p.value.start, p.value.end);
                      if (!v) return std::unexpected(std::move(v.error()));
                      // Compared unsigned, so that a negative value is refused like a large one.
                      if (static_cast<uint64_t>(*v) > 2)
                        return token_error(card, p.value.start, p.value.end, ErrorCode::LatRange,
                                           {std::to_string(*v)});
                      return static_cast<uint8_t>(*v);
                    });
}

std::expected<std::optional<int64_t>, ReadError> Cell::universe() const {
  return read_param(*this, "u", [](const Card& card, const ParamSpan& p) {
    return param::read_int(card, "U", p.value.start, p.value.end);
  });
}

std::optional<std::string_view> Surface::mnemonic() const {
  const Card& card = live(model, slot);
  std::optional<size_t> token = surface::layout(card).mnemonic_token;
  // A token index past the card's end is treated as no mnemonic rather than read out of range.
  if (!token || *token >= card.tokens().size()) return std::nullopt;
  return card.token_text(*token);
}

std::optional<int64_t> Material::id() const {
  DataHead head = head_of(live(model, slot), "material card has a head");
  // A head named other than `m`, or one without a number, gives no id.
  return head.name == "m" ? head.number : std::nullopt;
}

std::vector<MaterialEntry> Material::entries() const {
  const Card& card = live(model, slot);
  return data::material_entries(card, head_of(card, "material card has a head").body_start).entries;
}

size_t Material::entry_count() const {
  const Card& card = live(model, slot);
  return data::material_entry_tokens(card, head_of(card, "material card has a head").body_start)
      .size();
}

bool Material::well_formed() const {
  const Card& card = live(model, slot);
  return data::material_reads(card, head_of(card, "material card has a head"));
}

std::optional<size_t> Material::entry_index(std::string_view zaid) const {
  const Card& card = live(model, slot);
  // The zaid is trimmed of surrounding white space before it is looked up.
  return data::entry_index(card, head_of(card, "material card has a head").body_start,
                           ascii::trim(zaid));
}

std::expected<std::vector<KeywordEntry>, ReadError> Material::keywords() const {
  const Card& card = live(model, slot);
  return data::read_material(card, head_of(card, "material card has a head").body_start).keywords;
}

std::optional<int64_t> Transform::id() const {
  DataHead head = head_of(live(model, slot), "transform card has a head");
  // Any head name other than `tr`, or a head without a number, gives no id.
  return head.name == "tr" ? head.number : std::nullopt;
}

std::expected<Affine, ReadError> Transform::affine() const {
  const Card& card = live(model, slot);
  return data::transform_affine(card, head_of(card, "transform card has a head"));
}

bool Transform::well_formed() const {
  // Any error while building the affine map makes the card count as not well formed.
  return affine().has_value();
}

std::optional<std::string_view> DataCard::name() const {
  const Card& card = live(model, slot);
  std::optional<DataHead> head = data::head(card);
  if (!head) return std::nullopt;
  return card.token_text(head->name_token);
}

std::optional<std::string_view> DataCard::particle() const {
  const Card& card = live(model, slot);
  std::optional<DataHead> head = data::head(card);
  if (!head || !head->particles) return std::nullopt;
  return card.token_text(*head->particles);
}

Values DataCard::values() const {
  const Card& card = live(model, slot);
  std::optional<DataHead> head = data::head(card);
  // Without a head, the values start at the card's first real token, so no leading token is
  // skipped as a name.
  size_t start = head ? head->body_start : tokens::next_real(card, 0);
  return {&card, start, card.tokens().size()};
}

std::expected<std::vector<KeywordEntry>, ReadError> DataCard::keyword_entries(
    std::span<const std::string_view> keywords) const {
  Values range = values();
  return values::keyword_entries(*range.card, range.start, keywords);
}

std::expected<Affine, Fault> affine(const TransformSpec& spec, const Model& model) {
  if (const auto* inline_ = std::get_if<TransformSpec::Inline>(&spec.form)) {
    // The inline values are copied into optionals because Affine::from_values takes entries that
    // may be missing.
    std::vector<std::optional<double>> values(inline_->values.begin(), inline_->values.end());
    std::expected<Affine, ReadError> map = Affine::from_values(values, inline_->degrees);
    if (!map) return std::unexpected(Fault(std::move(map.error())));
    return *map;
  }
  // Not inline, so the form must be Number; std::get throws bad_variant_access otherwise.
  int64_t n = std::get<TransformSpec::Number>(spec.form).id;
  // An index entry whose card is gone, or is no longer a TR card, defines nothing.
  auto it = model.index(IdKind::Transform).find(n);
  std::optional<Transform> card;
  if (it != model.index(IdKind::Transform).end()) card = model.transform_at(it->second);
  // A missing index entry and a slot that gives no transform view both yield TransformUndefined,
  // with the id as its argument.
  if (!card) return std::unexpected(Fault{ErrorCode::TransformUndefined, {std::to_string(n)}});
  std::expected<Affine, ReadError> map = card->affine();
  // An error inside the card is wrapped in InTransform, carrying the id, the inner message text
  // and the inner code.
  if (!map)
    return std::unexpected(
        Fault{ErrorCode::InTransform, {std::to_string(n), map.error().text()}, map.error().code});
  return *map;
}

}  // namespace quarvel::view
