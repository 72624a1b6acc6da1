#include <boost/container/small_vector.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "core/readers/cell.hpp"
#include "core/readers/fill.hpp"
#include "core/readers/message.hpp"
#include "core/readers/param.hpp"
#include "core/readers/tokens.hpp"
#include "core/text/ascii.hpp"
#include "core/text/numtext.hpp"

namespace quarvel::cell {

namespace {

struct FoldedHash {
  size_t operator()(std::string_view s) const {
    uint64_t h = 0xcbf29ce484222325u;
    for (char c : s)
      h = (h ^ static_cast<uint8_t>(ascii::lower(c))) * 0x100000001b3u;
    return h;
  }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return ascii::iequals(a, b); }
};

// The IMP particle pieces seen so far on a card, ASCII case ignored. A card names a handful,
// kept inline; a card that names many moves them to a hash set, so the check stays linear.
class SeenParticles {
 public:
  // Whether the piece was seen before; remembers it when not.
  bool seen(std::string_view piece) {
    if (!many_.empty()) return !many_.insert(piece).second;
    for (std::string_view s : few_)
      if (ascii::iequals(s, piece)) return true;
    if (few_.size() < few_.static_capacity) {
      few_.push_back(piece);
    } else {
      many_.insert(few_.begin(), few_.end());
      many_.insert(piece);
    }
    return false;
  }

 private:
  boost::container::small_vector<std::string_view, 16> few_;
  boost::unordered_flat_set<std::string_view, FoldedHash, FoldedEqual> many_;
};

// The keywords whose values are checked, told apart once per parameter.
enum class Checked : uint8_t { None, U, Lat, Mat, Imp, Rho, Trcl, Fill };

Checked checked_keyword(std::string_view key) {
  using ascii::folded_key;
  switch (folded_key(key)) {
    case folded_key("u"):
      return Checked::U;
    case folded_key("lat"):
      return Checked::Lat;
    case folded_key("mat"):
      return Checked::Mat;
    case folded_key("imp"):
      return Checked::Imp;
    case folded_key("rho"):
      return Checked::Rho;
    case folded_key("trcl"):
      return Checked::Trcl;
    case folded_key("fill"):
      return Checked::Fill;
    default:
      return Checked::None;
  }
}

// The reader and value check of one parameter, when its keyword is one that is checked.
std::optional<TokenProblem> check_value(const Card& card, const ParamSpan& p, Checked key) {
  size_t s = p.value.start, e = p.value.end;
  auto value_problem = [&](std::string message) {
    return std::optional<TokenProblem>(TokenProblem{s, e, std::move(message)});
  };
  switch (key) {
    case Checked::U:
    case Checked::Lat:
    case Checked::Mat: {
      std::string_view name = key == Checked::U ? "U" : key == Checked::Lat ? "LAT" : "MAT";
      std::expected<int64_t, ReadError> v = param::read_int(card, name, s, e);
      if (!v) return tokens::problem_over(card, std::move(v.error()));
      if (key == Checked::Lat && (*v < 0 || *v > 2))
        return value_problem("LAT=" + std::to_string(*v) + "; expected 0, 1 or 2");
      if (key == Checked::Mat && *v < 0)
        return value_problem("MAT=" + std::to_string(*v) + " is negative");
      break;
    }
    case Checked::Imp:
    case Checked::Rho: {
      std::expected<double, ReadError> v =
          param::read_float(card, key == Checked::Imp ? "IMP" : "RHO", s, e);
      if (!v) return tokens::problem_over(card, std::move(v.error()));
      if (key == Checked::Imp && *v < 0)
        return value_problem("IMP value " + numtext::plain(*v) + " is negative");
      break;
    }
    case Checked::Trcl: {
      std::expected<TransformSpec, ReadError> v = param::read_trcl(card, s, e, p.starred);
      if (!v) return tokens::problem_over(card, std::move(v.error()));
      break;
    }
    case Checked::Fill: {
      std::expected<void, ReadError> v = param::check_fill(card, s, e, p.starred);
      if (!v) return tokens::problem_over(card, std::move(v.error()));
      break;
    }
    case Checked::None:
      break;
  }
  return std::nullopt;
}

void check_particles(const Card& card, const ParamSpan& p, SeenParticles& seen,
                     std::vector<TokenProblem>& out) {
  size_t first = p.name, last = std::max(p.value.end, p.name + 1);
  if (!p.particles) {
    out.push_back({first, last, "IMP needs a particle, as in `IMP:N`"});
    return;
  }
  std::string_view list = card.token_text(*p.particles);
  for (size_t from = 0;;) {
    size_t comma = list.find(',', from);
    std::string_view piece = ascii::trim(list.substr(from, comma - from));
    if (seen.seen(piece))
      out.push_back({first, last, "IMP:" + ascii::to_upper(piece) + " is given more than once"});
    if (comma == std::string_view::npos) return;
    from = comma + 1;
  }
}

}  // namespace

std::vector<TokenProblem> param_problems(const Card& card, TokenRange range) {
  // Stray tokens are reported before the parameters' own problems; one walk finds both.
  std::vector<TokenProblem> out, values;
  SeenParticles seen;
  for (ParamWalk walk(card, range); std::optional<ParamWalk::Item> item = walk.next();) {
    if (const ParamWalk::Stray* stray = std::get_if<ParamWalk::Stray>(&*item)) {
      out.push_back({stray->token, stray->token + 1,
                     quote(card.token_text(stray->token)) + " is not part of any parameter"});
      continue;
    }
    const ParamSpan& p = std::get<ParamSpan>(*item);
    Checked key = checked_keyword(card.token_text(p.name));
    if (std::optional<TokenProblem> v = check_value(card, p, key)) values.push_back(std::move(*v));
    if (key == Checked::Imp) check_particles(card, p, seen, values);
  }
  out.insert(out.end(), std::make_move_iterator(values.begin()),
             std::make_move_iterator(values.end()));
  return out;
}

}  // namespace quarvel::cell
