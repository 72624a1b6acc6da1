/*
 * Maps each ErrorCode to the form its message is written in, through a table with one row per
 * code, where a row's position must equal its code's numeric value. A compile-time check walks the
 * table and fails the build when a row is out of place or when the row count differs from
 * MergeJoins plus one. That lets `error_form` find a form by indexing, without a search. Each form
 * marks with `{}` the places for the values its message names. This file only hands the form out
 * and fills none of them.
 */
#include "core/model/error_code.hpp"

#include <cstddef>
#include <iterator>

namespace quarvel {

namespace {

// One entry of the table: a code beside its message form.
struct Row {
  // Kept only for the order check, which compares it with the row's index; lookup itself never
  // reads it.
  ErrorCode code;
  // The `{}` places are filled in order. For example, the NoEntry form `material {} has {}
  // entries; there is no entry {}` takes three values: the material, the entry count and the
  // asked-for entry. A form with no place, such as the one for NoCellId, is a whole message. Each
  // form views a string literal, which has static storage, so a view handed out never dangles.
  std::string_view form;
};

// One row per code, in the order of the enumeration.
constexpr Row kRows[] = {
    {ErrorCode::UnrecognizedToken, "unrecognized token `{}`"},
    {ErrorCode::NoCellId, "cell card has no readable id"},
    {ErrorCode::NoSurfaceId, "surface card has no readable id"},
    {ErrorCode::NoDataName, "data card has no readable name"},
    {ErrorCode::PastColumn, "`{}` stands past column 128, where MCNP reads no further"},
    {ErrorCode::NotWellFormed, "{} is not well formed"},
    {ErrorCode::UnreadableEntry, "material {} has an unreadable entry"},
    {ErrorCode::DuplicateId, "duplicate {} id {}"},

    {ErrorCode::NotANumber, "`{}` is not a number"},
    {ErrorCode::AfterJump, "`{}` cannot follow a `J`"},
    {ErrorCode::NoValueBefore, "`{}` has no value before it"},
    {ErrorCode::LogEnds, "`{}` needs nonzero ends of the same sign, not {} and {}"},
    {ErrorCode::PastLimit, "`{}` expands past {} values"},
    {ErrorCode::NumberMustFollow, "`{}` must be followed by a number"},
    {ErrorCode::BeforeAnyKeyword, "`{}` comes before any keyword"},
    {ErrorCode::KeywordTwice, "`{}` is given twice"},

    {ErrorCode::ColonWithoutRight, "`:` with nothing after it"},
    {ErrorCode::ColonWithoutLeft, "`:` with nothing before it"},
    {ErrorCode::NotSurfaceRef, "`{}` is not a surface reference"},
    {ErrorCode::NotComplement, "`#{}` is not a cell complement"},
    {ErrorCode::BareHash, "`#` must be followed by a cell number or `(`"},
    {ErrorCode::NestedTooDeep, "geometry nested more than {} deep"},
    {ErrorCode::EmptyParens, "empty `()` in geometry"},
    {ErrorCode::UnmatchedParen, "unmatched `)` in geometry"},
    {ErrorCode::UnexpectedInGeometry, "unexpected `{}` in geometry"},
    {ErrorCode::UnclosedParens, "{} unclosed `(` in geometry"},
    {ErrorCode::NoGeometry, "the cell has no geometry"},
    {ErrorCode::GeometryUnread, "geometry could not be read"},

    {ErrorCode::NoValue, "{} has no value"},
    {ErrorCode::OneValue, "{} takes one value, found `{}`"},
    {ErrorCode::ValueNotNumber, "{} value `{}` is not a number"},
    {ErrorCode::ValueNotInteger, "{} value `{}` is not an integer"},
    {ErrorCode::LatRange, "LAT={}; expected 0, 1 or 2"},
    {ErrorCode::MatNegative, "MAT={} is negative"},
    {ErrorCode::ImpNegative, "IMP value {} is negative"},
    {ErrorCode::ImpNoParticle, "IMP needs a particle, as in `IMP:N`"},
    {ErrorCode::ImpTwice, "IMP:{} is given more than once"},
    {ErrorCode::NotInParameter, "`{}` is not part of any parameter"},

    {ErrorCode::TransformNumber, "transform number `{}` is not a positive integer"},
    {ErrorCode::AfterTrcl, "unexpected `{}` after the TRCL transform"},
    {ErrorCode::TrclForm, "TRCL takes one TR number, or an inline transform in parentheses"},
    {ErrorCode::TransformUnclosed, "transform `(` is never closed"},
    {ErrorCode::TransformNested, "nested `(` in a transform"},
    {ErrorCode::TransformEmpty, "empty transform `()`"},
    {ErrorCode::TransformNotNumber, "`{}` in a transform is not a number"},
    {ErrorCode::TransformCount,
     "a transform has {} values; MCNP accepts 3, 6, 9, 12 or 13 (or fewer than 3 on a TR card)"},
    {ErrorCode::TransformNotFinite, "transform value {} is not finite"},
    {ErrorCode::XAxisZero, "the transform's x' axis is zero"},
    {ErrorCode::RotationDegenerate, "the transform's rotation is degenerate"},
    {ErrorCode::LastTransformValue, "the last transform value is {}; it must be 1 or -1"},
    {ErrorCode::TransformUndefined, "TR{} is not defined"},
    {ErrorCode::InTransform, "TR{}: {}"},

    {ErrorCode::FillCount, "`{}` does not have a whole-number count"},
    {ErrorCode::FillNeedsMultiplier, "`{}` needs a multiplier, as in `2M`"},
    {ErrorCode::FillWholeMultiplier,
     "`{}`: only whole-number multipliers are read in a fill array"},
    {ErrorCode::FillShortcut, "shortcut `{}` is not allowed in a fill array"},
    {ErrorCode::NotUniverse, "`{}` is not a universe number"},
    {ErrorCode::FillUniverse, "fill universe `{}` is not an integer"},
    {ErrorCode::UnexpectedInFill, "unexpected `{}` in FILL"},
    {ErrorCode::FillNeedsRanges, "a fill array needs three `a:b` index ranges"},
    {ErrorCode::NotIndexRange, "`{}` is not a fill index range `a:b`"},
    {ErrorCode::EmptyIndexRange, "fill index range {}:{} is empty"},
    {ErrorCode::FillTooLarge, "fill array of {} elements is too large to read"},
    {ErrorCode::FillEntryCount, "fill array has {} entries for {} elements"},
    {ErrorCode::UniverseMustFollow, "`{}` must be followed by a universe number"},
    {ErrorCode::NotWholeInterpolation, "`{} {} {}` does not interpolate to whole universe numbers"},
    {ErrorCode::TransformBeforeUniverse, "a fill array transform must follow a universe"},
    {ErrorCode::TwoTransforms, "two transforms for one fill array entry"},
    {ErrorCode::AfterTransformGroup, "`{}` cannot follow a transform group"},
    {ErrorCode::NoUniverseBefore, "`{}` has no universe before it"},
    {ErrorCode::ZeroCount, "`{}` has a zero count"},
    {ErrorCode::Overflows, "`{} {}` overflows"},
    {ErrorCode::UnexpectedInFillArray, "unexpected `{}` in a fill array"},

    {ErrorCode::OneCoefficient, "{} takes 1 coefficient, not {}"},
    {ErrorCode::CoefficientCount, "{} takes {} coefficients, not {}"},

    {ErrorCode::NotFound, "card is missing or is not the right kind for this edit"},
    {ErrorCode::NoField, "the addressed field does not exist on this card"},
    {ErrorCode::NoBlock, "the model has no block of this kind to add the card into"},
    {ErrorCode::CoefficientsUnread, "the coefficients cannot be read: {}"},
    {ErrorCode::KeywordsUnread, "the card's keywords cannot be read: {}"},
    {ErrorCode::NotGivenKeyword, "`{}` is not one of the keywords given ({})"},
    {ErrorCode::RunTogether,
     "the edit would change how the card's other entries and keywords read: values and pairs "
     "would run together"},
    {ErrorCode::NotAZaid, "`{}` is not a ZAID (`ZZAAA` with an optional `.lib` suffix)"},
    {ErrorCode::EntryUnreadable, "material {} has an unreadable entry; fix it first"},
    {ErrorCode::NoEntry, "material {} has {} entries; there is no entry {}"},
    {ErrorCode::VoidDensity, "{} is void, so it has no density: set its material first"},
    {ErrorCode::LikeGeometry,
     "{} is written LIKE {} BUT, so it has no geometry of its own: a geometry written into it "
     "would read as part of its last parameter"},
    {ErrorCode::LatValue, "LAT is 1 (hexahedral), 2 (hexagonal prism) or 0, not {}"},
    {ErrorCode::FillMixesUnits, "a FILL cannot mix inline transforms in degrees and cosines"},
    {ErrorCode::ImpSeveral,
     "`{}` sets several particles at once; change it with set_param(\"{}\", ...)"},
    {ErrorCode::TitleBreak, "a title is one line: the value holds a line break"},
    {ErrorCode::TitleMessage,
     "a title that starts with `message:` would read back as a message block"},
    {ErrorCode::JoinsMarkBefore,
     "the card before it ends with `&`, so it would read back as part of that card"},
    {ErrorCode::JoinsIndented,
     "its first line starts past column 5, so it would read back as part of the card before it"},
    {ErrorCode::JoinsMarkAfter,
     "it ends with `&`, so the card after it would read back as part of it"},
    {ErrorCode::JoinsIndentedAfter,
     "the card after it starts past column 5, so it would read back as part of this card"},
    {ErrorCode::NotFiniteValue, "a card cannot hold {}: MCNP reads only finite numbers"},
    {ErrorCode::BadId, "an id must be a positive integer, not {}"},
    {ErrorCode::NotHeaded, "`{}` is not {}"},
    {ErrorCode::Refused, "{}: `{}`"},
    {ErrorCode::BlankLine, "it holds a blank line, so its block would read back as ending there"},
    {ErrorCode::EndsWithComment,
     "it ends with a comment line, which would read back as part of the card after it"},
    {ErrorCode::SecondCard,
     "a line of it starts within the first five columns and the line before it does not end "
     "with `&`, so it would read back as a card of its own"},
    {ErrorCode::CardUnread, "the card cannot be read"},
    {ErrorCode::OnlyComments,
     "it holds only comment lines, which would read back as part of the card after it"},
    {ErrorCode::EditBlankLine,
     "the edit would leave a blank line in the card, which would end its block"},
    {ErrorCode::EditEndsWithComment,
     "the edit would end the card with a comment line, which would read back as part of the "
     "card after it"},
    {ErrorCode::EditSecondCard,
     "the edit would start a line within the first five columns without a `&` before it, so "
     "that line would read back as a card of its own"},
    {ErrorCode::EditEndsWithMark,
     "the edit would end the card with `&`, so the card after it would read back as part of it"},
    {ErrorCode::DollarInField, "a field cannot hold `$`, which starts a comment: `{}`"},
    {ErrorCode::NotAParameter, "`{}` is not a cell parameter"},
    {ErrorCode::AlreadyHas, "{} already has `{}`: change it with set_param"},
    {ErrorCode::GivenByDataCard,
     "the `{}` data card gives `{}` for every cell, and MCNP rejects it on {} too"},
    {ErrorCode::CommentBreak, "a comment cannot hold a line break"},
    {ErrorCode::NoName, "the card has no name"},
    {ErrorCode::NoNameForValues, "the card has no name to keep its values after"},
    {ErrorCode::RemovalNotFinite,
     "removing {} would write `{}` with {}, and MCNP reads only finite numbers"},

    {ErrorCode::HidesIds, "`{}` after `{}` hides which values are {} numbers"},
    {ErrorCode::NotIdNumber, "`{}` is not a {} number"},
    {ErrorCode::ShortcutIds, "`{}` among {} numbers stands for ids it does not write"},
    {ErrorCode::IdKeywordsUnread, "its keywords cannot be read: {}"},
    {ErrorCode::NotIdAfter, "`{}` after `{}` is not a {} number"},
    {ErrorCode::IdPlacesUnknown, "the {} numbers of `{}` are not read"},
    {ErrorCode::DistributionIds, "the {} numbers of a `T` distribution are not read"},
    {ErrorCode::RowCount, "a vertical-format row of {} values under {} columns"},
    {ErrorCode::RowShortcuts, "a vertical-format row with shortcuts: its columns are not read"},

    {ErrorCode::IdsOverflow, "{} ids offset by {} leave the 64-bit range at {}"},
    {ErrorCode::IdNotPositive, "{} {} would become {}; ids must be positive"},
    {ErrorCode::TallyType,
     "tally {} would become {}: the last digit of a tally's number is its type"},
    {ErrorCode::MeshTallyNumber, "tally {} would become {}: an FMESH tally's number ends in 4"},
    {ErrorCode::MergeJoins, "cannot merge `{}`: {}"},
};

// Runs at compile time and holds two rules: each row's code equals its index, and the row count
// equals MergeJoins plus one. A code added to the enumeration before MergeJoins without a row
// shifts every later code by one, so the first rule fails at that row. A row added after
// MergeJoins breaks the second.
constexpr bool in_order() {
  // If the NoCellId and NoSurfaceId rows were swapped, index 1 would hold NoSurfaceId, whose value
  // is 2. The loop would then return false.
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (static_cast<size_t>(kRows[i].code) != i) return false;
  // The loop alone would pass a table cut short at any row, since it only looks at the rows
  // present. This ties the table's end to MergeJoins.
  return static_cast<size_t>(ErrorCode::MergeJoins) + 1 == std::size(kRows);
}
// A failed check stops the build, so `error_form` can index the table without checking its order
// at run time.
static_assert(in_order(), "every code has its row, in the order of the enumeration");

}  // namespace

// Returns the form with its `{}` places unfilled. The view stays valid for the whole run.
std::string_view error_form(ErrorCode code) {
  // The code's numeric value is its row index; the static_assert above proves this for every row
  // in the table.
  auto i = static_cast<size_t>(code);
  // A value at or past the table's size, as from casting an arbitrary integer to ErrorCode, throws
  // std::logic_error instead of reading past the table.
  if (i >= std::size(kRows)) throw std::logic_error("not an error code");
  // A direct index, in constant time, whatever the number of codes.
  return kRows[i].form;
}

}  // namespace quarvel
