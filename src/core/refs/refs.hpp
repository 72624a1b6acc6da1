#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/error_code.hpp"
#include "core/model/idkind.hpp"
#include "syntax/card.hpp"

namespace quarvel {

// What a data card does with an id it holds.
enum class Role : uint8_t {
  Reference = 0,   // uses it: validation reports it when nothing defines it
  Definition = 1,  // defines it
  Modifier = 2,    // attaches to a tally defined elsewhere; never checked
};

// How a data card lines its entries up with the deck's cells or surfaces.
enum class Layout : uint8_t { PerCell = 0, PerSurface = 1, Other = 2 };

// One id token of a data card. `is_name`: the id is the number inside the card's name word.
struct Ref {
  size_t token = 0;
  IdKind kind = IdKind::Cell;
  Role role = Role::Reference;
  bool is_name = false;
  // An id that shares its token with others between commas (`1,1,8017`) is the `length` bytes
  // of the token's text from `at`; a length of 0 stands for the whole token.
  uint32_t at = 0;
  uint32_t length = 0;
  friend bool operator==(const Ref&, const Ref&) = default;
};

// A token range [start, end) read for ids of one kind, which the card uses as `role` says;
// `skip_parens` when numbers inside parentheses were not taken as ids there.
struct Run {
  size_t start = 0;
  size_t end = 0;
  IdKind kind = IdKind::Cell;
  bool skip_parens = false;
  Role role = Role::Reference;
  friend bool operator==(const Run&, const Run&) = default;
};

// A part of a card, tokens [start, end), that holds ids of a kind but cannot be followed; the
// fault tells why.
struct Unread : Fault {
  size_t start = 0;
  size_t end = 0;
  IdKind kind = IdKind::Cell;
  friend bool operator==(const Unread&, const Unread&) = default;
};

// What one data card refers to, each list in the order found.
struct CardRefs {
  std::vector<Ref> refs;
  std::vector<Run> runs;
  std::vector<Unread> unread;

  void add_unread(IdKind kind, size_t start, size_t end, Fault why) {
    unread.push_back({std::move(why), start, end, kind});
  }
  friend bool operator==(const CardRefs&, const CardRefs&) = default;
};

// Which values of an id keyword are ids.
enum class IdPlaces : uint8_t {
  All,
  // The values at even places, each after a value that is not (MATCELL's pseudo-cells after
  // their mesh materials).
  Even,
  // The first of each group of an id, a count and that many values (BURN's OMIT and its
  // nuclides); an id of -1 there stands for every one.
  Counted,
  // Ids at places this reader does not know: the values are not followed.
  Unknown,
};

// A keyword whose values are ids of a kind.
struct IdKeyword {
  std::string_view keyword;
  IdKind kind;
  IdPlaces places = IdPlaces::All;
};

// The keywords a card may hold, in the order they are handed to the keyword reader, and those
// of them whose values are ids.
struct KeywordRule {
  std::span<const std::string_view> keywords;
  std::span<const IdKeyword> ids;
};

// The body readers that need more than one rule of the table can say.
enum class RefReader : uint8_t {
  TallyBins,
  MultiplierMaterials,
  UserBins,
  SurfaceSourceWrite,
  Distribution,
  HistoryCells,
  TallyTreatments,
  DetectorDiagnostics,
};

// How the body of a data card (the tokens after its name word) holds ids. The alternatives
// stand in the order of their numbers: 0 OwnOnly to 6 Reader.
struct BodyRule {
  struct OwnOnly {};
  struct Ids {
    IdKind kind;
  };
  // One entry per cell; a lone number in parentheses is a transform number.
  struct CellParam {
    IdKind kind;
    Role role;
  };
  // The first body words by position, one kind each.
  struct Columns {
    std::span<const IdKind> kinds;
  };
  struct Keywords {
    KeywordRule rule;
  };
  // Keywords whose values may also be distribution (`D1`) and dependence (`FCEL`) words.
  struct SourceKeywords {
    KeywordRule rule;
  };
  struct Reader {
    RefReader reader;
  };

  std::variant<OwnOnly, Ids, CellParam, Columns, Keywords, SourceKeywords, Reader> form;
};

// One data-card mnemonic the system knows. `own_kind` and `own_role` describe the number in
// the card's name word; without an own role that number is no id (and the kind is unused).
struct Rule {
  std::string_view name;  // lower case, as data::head gives it
  BodyRule body;
  IdKind own_kind;
  std::optional<Role> own_role;
  Layout layout;
};

namespace refs {

inline constexpr std::string_view kFmeshKeywords[] = {
    "geom",  "origin", "axs",   "vec",   "imesh", "iints", "jmesh",
    "jints", "kmesh",  "kints", "emesh", "eints", "enorm", "tmesh",
    "tints", "factor", "out",   "tr",    "inc",   "type",  "kclear"};
inline constexpr IdKeyword kFmeshIds[] = {{"tr", IdKind::Transform}};

inline constexpr std::string_view kSdefKeywords[] = {
    "cel", "sur", "erg", "tme", "dir", "vec", "nrm", "pos", "rad", "ext", "axs", "x",
    "y",   "z",   "ccc", "ara", "wgt", "eff", "par", "tr",  "bem", "bap", "loc", "dat"};
inline constexpr IdKeyword kSdefIds[] = {{"cel", IdKind::Cell},
                                         {"sur", IdKind::Surface},
                                         {"tr", IdKind::Transform},
                                         {"ccc", IdKind::Cell}};

inline constexpr std::string_view kSsrKeywords[] = {"old", "cel", "new", "col", "wgt", "tr",
                                                    "psc", "poa", "bcw", "axs", "ext"};
// OLD and CEL name the surfaces and cells of the run that wrote the source file.
inline constexpr IdKeyword kSsrIds[] = {{"new", IdKind::Surface}, {"tr", IdKind::Transform}};

inline constexpr std::string_view kPtracKeywords[] = {
    "buffer", "file", "max", "meph", "write",   "conic", "event",
    "filter", "type", "nps", "cell", "surface", "tally", "value"};
inline constexpr IdKeyword kPtracIds[] = {
    {"cell", IdKind::Cell}, {"surface", IdKind::Surface}, {"tally", IdKind::Tally}};

inline constexpr std::string_view kPertKeywords[] = {"cell", "mat", "rho", "method", "erg", "rxn"};
inline constexpr IdKeyword kPertIds[] = {{"cell", IdKind::Cell}, {"mat", IdKind::Material}};

inline constexpr std::string_view kKpertKeywords[] = {"cell", "mat", "rho", "iso", "linear"};
inline constexpr IdKeyword kKpertIds[] = {{"cell", IdKind::Cell}, {"mat", IdKind::Material}};

inline constexpr std::string_view kEmbedKeywords[] = {
    "meshgeo", "mgeoin", "meeout",     "meein",      "calc_vols", "debug",  "filetype",
    "gmvfile", "length", "mcnpumfile", "background", "matcell",   "overlap"};
inline constexpr IdKeyword kEmbedIds[] = {{"background", IdKind::Cell},
                                          {"matcell", IdKind::Cell, IdPlaces::Even}};

inline constexpr std::string_view kBurnKeywords[] = {"time",  "pfrac", "power",  "mat",    "omit",
                                                     "afmin", "bopt",  "matvol", "matmod", "swapb"};
inline constexpr IdKeyword kBurnIds[] = {{"mat", IdKind::Material},
                                         {"omit", IdKind::Material, IdPlaces::Counted},
                                         {"matmod", IdKind::Material, IdPlaces::Unknown}};

// The SSW reader's keywords after its surface list.
inline constexpr std::string_view kSswKeywords[] = {"sym", "pty", "cel"};
inline constexpr IdKeyword kSswIds[] = {{"cel", IdKind::Cell}};

inline constexpr IdKind kWwgColumns[] = {IdKind::Tally, IdKind::Cell};

}  // namespace refs

// Every data-card mnemonic whose cards hold ids or line up with cells or surfaces; a card
// whose mnemonic is not here refers to nothing.
inline constexpr std::array<Rule, 61> RULES = [] {
  using B = BodyRule;
  using K = IdKind;
  constexpr std::optional<Role> kNone;
  constexpr Role D = Role::Definition, R = Role::Reference, M = Role::Modifier;
  constexpr Layout C = Layout::PerCell, O = Layout::Other;
  return std::array<Rule, 61>{{
      {"m", {B::OwnOnly{}}, K::Material, D, O},
      {"mt", {B::OwnOnly{}}, K::Material, R, O},
      {"mx", {B::OwnOnly{}}, K::Material, R, O},
      {"mpn", {B::OwnOnly{}}, K::Material, R, O},
      {"tr", {B::OwnOnly{}}, K::Transform, D, O},
      {"f", {B::Reader{RefReader::TallyBins}}, K::Tally, D, O},
      {"fmesh", {B::Keywords{{refs::kFmeshKeywords, refs::kFmeshIds}}}, K::Tally, D, O},
      {"fic", {B::OwnOnly{}}, K::Tally, D, O},
      {"fip", {B::OwnOnly{}}, K::Tally, D, O},
      {"fir", {B::OwnOnly{}}, K::Tally, D, O},
      {"cf", {B::Ids{K::Cell}}, K::Tally, M, O},
      {"sf", {B::Ids{K::Surface}}, K::Tally, M, O},
      {"fs", {B::Ids{K::Surface}}, K::Tally, M, O},
      {"fm", {B::Reader{RefReader::MultiplierMaterials}}, K::Tally, M, O},
      {"fu", {B::Reader{RefReader::UserBins}}, K::Tally, M, O},
      {"pd", {B::OwnOnly{}}, K::Tally, M, C},
      {"fc", {B::OwnOnly{}}, K::Tally, M, O},
      {"fq", {B::OwnOnly{}}, K::Tally, M, O},
      {"ft", {B::Reader{RefReader::TallyTreatments}}, K::Tally, M, O},
      {"e", {B::OwnOnly{}}, K::Tally, M, O},
      {"t", {B::OwnOnly{}}, K::Tally, M, O},
      {"c", {B::OwnOnly{}}, K::Tally, M, O},
      {"sd", {B::OwnOnly{}}, K::Tally, M, O},
      {"de", {B::OwnOnly{}}, K::Tally, M, O},
      {"df", {B::OwnOnly{}}, K::Tally, M, O},
      {"em", {B::OwnOnly{}}, K::Tally, M, O},
      {"tm", {B::OwnOnly{}}, K::Tally, M, O},
      {"cm", {B::OwnOnly{}}, K::Tally, M, O},
      {"tf", {B::OwnOnly{}}, K::Tally, M, O},
      {"dd", {B::Reader{RefReader::DetectorDiagnostics}}, K::Tally, kNone, O},
      {"sdef", {B::SourceKeywords{{refs::kSdefKeywords, refs::kSdefIds}}}, K::Cell, kNone, O},
      {"ssr", {B::SourceKeywords{{refs::kSsrKeywords, refs::kSsrIds}}}, K::Cell, kNone, O},
      {"ssw", {B::Reader{RefReader::SurfaceSourceWrite}}, K::Cell, kNone, O},
      {"si", {B::Reader{RefReader::Distribution}}, K::Cell, kNone, O},
      {"ds", {B::Reader{RefReader::Distribution}}, K::Cell, kNone, O},
      {"ptrac", {B::Keywords{{refs::kPtracKeywords, refs::kPtracIds}}}, K::Cell, kNone, O},
      {"pert", {B::Keywords{{refs::kPertKeywords, refs::kPertIds}}}, K::Cell, kNone, O},
      {"kpert", {B::Keywords{{refs::kKpertKeywords, refs::kKpertIds}}}, K::Cell, kNone, O},
      {"embed", {B::Keywords{{refs::kEmbedKeywords, refs::kEmbedIds}}}, K::Universe, R, O},
      {"burn", {B::Keywords{{refs::kBurnKeywords, refs::kBurnIds}}}, K::Cell, kNone, O},
      {"wwg", {B::Columns{refs::kWwgColumns}}, K::Cell, kNone, O},
      {"talnp", {B::Ids{K::Tally}}, K::Cell, kNone, O},
      {"histp", {B::Reader{RefReader::HistoryCells}}, K::Cell, kNone, O},
      {"u", {B::CellParam{K::Universe, D}}, K::Cell, kNone, C},
      {"fill", {B::CellParam{K::Universe, R}}, K::Cell, kNone, C},
      {"trcl", {B::CellParam{K::Transform, R}}, K::Cell, kNone, C},
      {"lat", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"imp", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"vol", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"pwt", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"ext", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"fcl", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"wwn", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"dxc", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"nonu", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"tmp", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"elpt", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"cosy", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"bflcl", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"unc", {B::OwnOnly{}}, K::Cell, kNone, C},
      {"area", {B::OwnOnly{}}, K::Cell, kNone, Layout::PerSurface},
  }};
}();

namespace refs {

// The row of a lower-case mnemonic, compared byte for byte; null when the table has none.
const Rule* rule(std::string_view name);

// The option letter of an SI or DS body (`a`, `h`, `l`, `q`, `s` or `t`, lower case) and the
// token after it, when the first real token at or after `start` is one.
struct Option {
  char letter;
  size_t next;
  friend bool operator==(const Option&, const Option&) = default;
};
std::optional<Option> option(const Card& card, size_t start);

// The number of a distribution word: `D` or `d` and decimal digits within a signed 64-bit
// integer (`D12` is 12); none for anything else.
std::optional<int64_t> distribution_word(std::string_view text);

// Whether the real token before i is a `:`, as before the N of IMP:N.
bool after_colon(const Card& card, size_t i);

// The rows of a card: the real token indices of each of its lines that holds any.
std::vector<std::vector<size_t>> lines(const Card& card);

}  // namespace refs

// The meaning of the columns of a vertical-format table, from its `#` header line.
struct VerticalHeader {
  struct Column {
    IdKind kind;
    Role role;
    friend bool operator==(const Column&, const Column&) = default;
  };
  // Per column name: its ids when it is a U, FILL or TRCL column.
  std::vector<std::optional<Column>> columns;
  // Every column is a known per-surface card: the rows are keyed by surfaces, not cells.
  bool per_surface = false;

  IdKind row_kind() const { return per_surface ? IdKind::Surface : IdKind::Cell; }
  friend bool operator==(const VerticalHeader&, const VerticalHeader&) = default;
};

struct Context;

namespace refs {

VerticalHeader vertical_header(const Card& card);

// Which tokens of a card are ids of which kind, what the card does with each, and the parts
// that hold ids it cannot follow. Only data cards have any. Reads `context` only, so many
// cards may be read at once.
CardRefs card_refs(const Card& card, const Context& context);

// The text of a ref's id: its token's, or its part of the token.
std::string_view ref_text(const Card& card, const Ref& ref);

// A data card as messages name it: its name word as written (`TR3` of `*TR3`, `F4` of
// `F4:N`), or "#" for a card without a head (a vertical-format table or one of its rows).
std::string_view card_name(const Card& card);

}  // namespace refs

}  // namespace quarvel
