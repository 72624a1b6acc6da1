/*
 * Checks, reads and writes a card's own number: id_problem accepts only positive ids, sign_prefix
 * splits off a leading sign, and write_id writes sign and id as one number token.
 */
#include "edit/own_id.hpp"

#include <charconv>
#include <string>

#include "core/model/change.hpp"
#include "edit/text.hpp"

namespace quarvel::edit {

std::optional<EditError> id_problem(int64_t id) {
  if (id > 0) return std::nullopt;
  return EditError(ErrorCode::BadId, {std::to_string(id)});
}

std::optional<std::string_view> sign_prefix(std::string_view token) {
  std::string_view prefix =
      token.starts_with('+') || token.starts_with('-') ? token.substr(0, 1) : token.substr(0, 0);
  std::string_view rest = token.substr(prefix.size());
  int64_t value = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // None for an empty rest, trailing bytes or a value outside int64: `+5` gives `+`, `5x` none.
  if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return prefix;
}

void write_id(Model::Change& change, uint32_t slot, size_t token, std::string_view prefix,
              int64_t id) {
  write_number(change, slot, token, std::string(prefix) + std::to_string(id));
}

}  // namespace quarvel::edit
