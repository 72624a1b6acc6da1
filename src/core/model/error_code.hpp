#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

// Every way a card can fail to read, a diagnostic can arise, an edit, a renumbering or a merge
// can be refused, or a reference cannot be followed. Code decides by these; the text shown for
// one is built from its row of the table in error_code.cpp, its `{}` filled with the arguments
// in order.
enum class ErrorCode : uint8_t {
  // Diagnostics of a parse.
  UnrecognizedToken,
  NoCellId,
  NoSurfaceId,
  NoDataName,
  PastColumn,
  NotWellFormed,
  UnreadableEntry,
  DuplicateId,
  // Value lists and keywords.
  NotANumber,
  AfterJump,
  NoValueBefore,
  LogEnds,
  PastLimit,
  NumberMustFollow,
  BeforeAnyKeyword,
  KeywordTwice,
  // Geometry.
  ColonWithoutRight,
  ColonWithoutLeft,
  NotSurfaceRef,
  NotComplement,
  BareHash,
  NestedTooDeep,
  EmptyParens,
  UnmatchedParen,
  UnexpectedInGeometry,
  UnclosedParens,
  NoGeometry,
  GeometryUnread,
  // Cell parameters.
  NoValue,
  OneValue,
  ValueNotNumber,
  ValueNotInteger,
  LatRange,
  MatNegative,
  ImpNegative,
  ImpNoParticle,
  ImpTwice,
  NotInParameter,
  // Transforms.
  TransformNumber,
  AfterTrcl,
  TrclForm,
  TransformUnclosed,
  TransformNested,
  TransformEmpty,
  TransformNotNumber,
  TransformCount,
  TransformNotFinite,
  XAxisZero,
  RotationDegenerate,
  LastTransformValue,
  TransformUndefined,
  InTransform,
  // Fills.
  FillCount,
  FillNeedsMultiplier,
  FillWholeMultiplier,
  FillShortcut,
  NotUniverse,
  FillUniverse,
  UnexpectedInFill,
  FillNeedsRanges,
  NotIndexRange,
  EmptyIndexRange,
  FillTooLarge,
  FillEntryCount,
  UniverseMustFollow,
  NotWholeInterpolation,
  TransformBeforeUniverse,
  TwoTransforms,
  AfterTransformGroup,
  NoUniverseBefore,
  ZeroCount,
  Overflows,
  UnexpectedInFillArray,
  // Surfaces.
  OneCoefficient,
  CoefficientCount,
  // Edits.
  NotFound,
  NoField,
  NoBlock,
  CoefficientsUnread,
  KeywordsUnread,
  NotGivenKeyword,
  RunTogether,
  NotAZaid,
  EntryUnreadable,
  NoEntry,
  VoidDensity,
  LikeGeometry,
  LatValue,
  FillMixesUnits,
  ImpSeveral,
  TitleBreak,
  TitleMessage,
  JoinsMarkBefore,
  JoinsIndented,
  JoinsMarkAfter,
  JoinsIndentedAfter,
  NotFiniteValue,
  BadId,
  NotHeaded,
  Refused,
  BlankLine,
  EndsWithComment,
  SecondCard,
  CardUnread,
  OnlyComments,
  EditBlankLine,
  EditEndsWithComment,
  EditSecondCard,
  EditEndsWithMark,
  DollarInField,
  NotAParameter,
  AlreadyHas,
  GivenByDataCard,
  CommentBreak,
  NoName,
  NoNameForValues,
  RemovalNotFinite,
  // References a data card holds that cannot be followed.
  HidesIds,
  NotIdNumber,
  ShortcutIds,
  IdKeywordsUnread,
  NotIdAfter,
  IdPlacesUnknown,
  DistributionIds,
  RowCount,
  RowShortcuts,
  // Renumbering and merging.
  IdsOverflow,
  IdNotPositive,
  TallyType,
  MeshTallyNumber,
  MergeJoins,
};

// The words a code fills into its text, in order.
using ErrorArgs = std::vector<std::string>;

// The text of `code`, as it reads with `{}` in place of each argument.
std::string_view error_form(ErrorCode code);

// The text of `code` with `args` filled in; std::logic_error when their number is not the
// number of `{}` in its text.
template <class Args>
std::string error_text(ErrorCode code, const Args& args) {
  std::string_view form = error_form(code);
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '{' && i + 1 < form.size() && form[i + 1] == '}') {
      if (arg == args.end()) throw std::logic_error("an error text lacks an argument");
      out += *arg++;
      ++i;
    } else {
      out += form[i];
    }
  }
  if (arg != args.end()) throw std::logic_error("an error text has an argument too many");
  return out;
}

inline std::string error_text(ErrorCode code, std::initializer_list<std::string_view> args = {}) {
  return error_text<std::initializer_list<std::string_view>>(code, args);
}

// A failure: its code and the words its text takes. One whose text wraps the text of another
// failure (a refused card's reason, the problem of a transform) keeps that one's code as `cause`.
struct Fault {
  Fault(ErrorCode code, ErrorArgs args = {}, std::optional<ErrorCode> cause = std::nullopt)
      : code(code), cause(cause), args(std::move(args)) {}

  // The cause stands in the padding after the code, so that a fault is no larger for it.
  ErrorCode code;
  std::optional<ErrorCode> cause;
  ErrorArgs args;

  std::string text() const { return error_text(code, args); }
  friend bool operator==(const Fault&, const Fault&) = default;
};

}  // namespace quarvel
