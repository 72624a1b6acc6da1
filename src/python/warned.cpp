/*
 * Builds the warnings that edits owe the caller and sends them to Python. reused_id finds the card
 * in the slot, takes its id record and checks whether the model's index for that kind maps the id
 * to a different slot. listed joins names with commas, and warn issues each message as a
 * UserWarning.
 */
#include "python/warned.hpp"

#include "edit/cards.hpp"

namespace quarvel {

std::optional<std::string> reused_id(const Model& m, uint32_t slot, bool added) {
  const Card* card = m.cst().get(slot);
  if (card == nullptr) return std::nullopt;
  std::optional<model::IdRecord> record = model::index_record(*card);
  if (!record) return std::nullopt;
  const IdMap& index = m.index(record->kind);
  auto found = index.find(record->id);
  // No warning when the id is absent from the index or the index entry already points at this
  // slot.
  if (found == index.end() || found->second == slot) return std::nullopt;
  std::string kind(id_kind_word(record->kind)), id = std::to_string(record->id);
  return std::string(added ? "the new " : "the ") + kind + " reuses id " + id + ", which another " +
         kind + " card already has: lookups by " + id + " keep finding that card";
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ", ") + name;
  return out;
}

namespace py {

void warn(const std::vector<std::string>& warnings) {
  // Each result goes to check, so a warning a filter turns into an error stops the remaining ones.
  for (const std::string& message : warnings)
    check(PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1));
}

}  // namespace py
}  // namespace quarvel
