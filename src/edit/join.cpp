#include "edit/join.hpp"

#include "edit/text.hpp"
#include "syntax/lines.hpp"

namespace quarvel::edit {

namespace {

// The first line of a card that is not a comment line starts past column 5.
bool starts_indented(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t end = lines::line_end(text, pos);
    std::string_view line = text.substr(pos, end - pos);
    if (lines::Shape shape = lines::shape(line); shape != lines::Shape::Comment)
      return shape == lines::Shape::Indented;
    pos = end;
  }
  return false;
}

// The nearest card in the block of `position`, before or after it, that is not a standalone
// comment; none when the block ends first.
std::optional<std::string_view> neighbour(const Cst& cst, size_t position, bool after) {
  for (size_t i = position; after ? ++i < cst.size() : i-- > 0;) {
    CardKind kind = cst.kind_at(i);
    if (kind == CardKind::Comment) continue;
    if (kind == CardKind::Blank || kind == CardKind::Title || kind == CardKind::Message)
      return std::nullopt;
    return cst.get(cst.slot_at(i))->text();
  }
  return std::nullopt;
}

}  // namespace

std::optional<ErrorCode> joins_before(std::string_view before, std::string_view text) {
  if (final_mark(before)) return ErrorCode::JoinsMarkBefore;
  if (starts_indented(text)) return ErrorCode::JoinsIndented;
  return std::nullopt;
}

bool may_join(std::string_view text) {
  return starts_indented(text) || final_mark(text);
}

std::optional<ErrorCode> join_problem(const Cst& cst, size_t position) {
  std::string_view text = cst.get(cst.slot_at(position))->text();
  if (std::optional<std::string_view> before = neighbour(cst, position, false))
    if (std::optional<ErrorCode> reason = joins_before(*before, text)) return reason;
  std::optional<std::string_view> after = neighbour(cst, position, true);
  if (!after) return std::nullopt;
  if (final_mark(text)) return ErrorCode::JoinsMarkAfter;
  if (starts_indented(*after)) return ErrorCode::JoinsIndentedAfter;
  return std::nullopt;
}

}  // namespace quarvel::edit
