/*
 * Checks the parameters of a cell card in one walk with ParamWalk. Tokens outside any parameter
 * are reported as strays, the values of U, LAT, MAT, IMP, RHO, TRCL and FILL are read and
 * range-checked, and each IMP is checked for its particle list. One SeenParticles lives for the
 * whole walk, so a particle named by two separate IMP parameters is caught. Stray errors are
 * gathered apart and put before all value errors.
 */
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

// Each byte is lowered before it is mixed in, so two pieces that FoldedEqual calls equal always
// hash alike, as the set requires.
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
    // Once the set holds anything, every piece goes there, and insert reports a duplicate by
    // returning false in `second`.
    if (!many_.empty()) return !many_.insert(piece).second;
    for (std::string_view s : few_)
      if (ascii::iequals(s, piece)) return true;
    // When all 16 inline slots are full, they and the new piece move to the set; few_ is left as
    // is but is never read again, since many_ stays non-empty.
    if (few_.size() < few_.static_capacity) {
      few_.push_back(piece);
    } else {
      many_.insert(few_.begin(), few_.end());
      many_.insert(piece);
    }
    return false;
  }

 private:
  // The pieces are views into the card's text, so the card must outlive this object.
  boost::container::small_vector<std::string_view, 16> few_;
  boost::unordered_flat_set<std::string_view, FoldedHash, FoldedEqual> many_;
};

// The keywords whose values are checked, told apart once per parameter.
enum class Checked : uint8_t { None, U, Lat, Mat, Imp, Rho, Trcl, Fill };

// Any name not listed gives None, and its value goes unchecked.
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
std::optional<ReadError> check_value(const Card& card, const ParamSpan& p, Checked key) {
  // Every value error spans the value's tokens [s, e) and carries the offending value, as text, as
  // its one argument.
  size_t s = p.value.start, e = p.value.end;
  auto value_problem = [&](ErrorCode code, std::string arg) {
    return std::optional<ReadError>(error_over(card, s, e, code, {std::move(arg)}));
  };
  switch (key) {
    case Checked::U:
    case Checked::Lat:
    case Checked::Mat: {
      // U, LAT and MAT share the integer reader; only LAT (0 to 2) and MAT (not below 0) are
      // range-checked. For example, LAT=3 gives LatRange with "3".
      std::string_view name = key == Checked::U ? "U" : key == Checked::Lat ? "LAT" : "MAT";
      std::expected<int64_t, ReadError> v = param::read_int(card, name, s, e);
      if (!v) return tokens::over_tokens(card, std::move(v.error()));
      if (key == Checked::Lat && (*v < 0 || *v > 2))
        return value_problem(ErrorCode::LatRange, std::to_string(*v));
      if (key == Checked::Mat && *v < 0)
        return value_problem(ErrorCode::MatNegative, std::to_string(*v));
      break;
    }
    case Checked::Imp:
    case Checked::Rho: {
      std::expected<double, ReadError> v =
          param::read_float(card, key == Checked::Imp ? "IMP" : "RHO", s, e);
      if (!v) return tokens::over_tokens(card, std::move(v.error()));
      // RHO may be negative; only IMP is checked for its sign.
      if (key == Checked::Imp && *v < 0)
        return value_problem(ErrorCode::ImpNegative, numtext::plain(*v));
      break;
    }
    case Checked::Trcl: {
      // The transform read is discarded: only whether it reads counts here.
      std::expected<TransformSpec, ReadError> v = param::read_trcl(card, s, e, p.starred);
      if (!v) return tokens::over_tokens(card, std::move(v.error()));
      break;
    }
    case Checked::Fill: {
      std::expected<void, ReadError> v = param::check_fill(card, s, e, p.starred);
      if (!v) return tokens::over_tokens(card, std::move(v.error()));
      break;
    }
    case Checked::None:
      break;
  }
  return std::nullopt;
}

void check_particles(const Card& card, const ParamSpan& p, SeenParticles& seen,
                     std::vector<ReadError>& out) {
  // The span covers the keyword through the value's end, and at least the keyword token when the
  // value ends before it. Each IMP error is reported over it.
  size_t first = p.name, last = std::max(p.value.end, p.name + 1);
  if (!p.particles) {
    out.push_back(error_over(card, first, last, ErrorCode::ImpNoParticle));
    return;
  }
  std::string_view list = card.token_text(*p.particles);
  // The list is split at commas, and each piece is trimmed. When no comma is left, `comma - from`
  // is huge and substr takes the rest. For example, `n, p,n` reports the third piece as ImpTwice
  // with "N".
  for (size_t from = 0;;) {
    size_t comma = list.find(',', from);
    std::string_view piece = ascii::trim(list.substr(from, comma - from));
    if (seen.seen(piece))
      out.push_back(error_over(card, first, last, ErrorCode::ImpTwice, {ascii::to_upper(piece)}));
    if (comma == std::string_view::npos) return;
    from = comma + 1;
  }
}

}  // namespace

std::vector<ReadError> param_problems(const Card& card, TokenRange range) {
  // Stray tokens are reported before the parameters' own problems; one walk finds both.
  std::vector<ReadError> out, values;
  SeenParticles seen;
  for (ParamWalk walk(card, range); std::optional<ParamWalk::Item> item = walk.next();) {
    if (const ParamWalk::Stray* stray = std::get_if<ParamWalk::Stray>(&*item)) {
      out.push_back(error_over(card, stray->token, stray->token + 1, ErrorCode::NotInParameter,
                               {std::string(card.token_text(stray->token))}));
      continue;
    }
    const ParamSpan& p = std::get<ParamSpan>(*item);
    Checked key = checked_keyword(card.token_text(p.name));
    // IMP gets both checks: a bad value does not skip its particle check.
    if (std::optional<ReadError> v = check_value(card, p, key)) values.push_back(std::move(*v));
    if (key == Checked::Imp) check_particles(card, p, seen, values);
  }
  // Value errors follow all stray errors, whatever their order on the card.
  out.insert(out.end(), std::make_move_iterator(values.begin()),
             std::make_move_iterator(values.end()));
  return out;
}

}  // namespace quarvel::cell
