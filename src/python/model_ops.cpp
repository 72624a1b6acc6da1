// Model.validate, universe_ids, the extractions, clear_data_cards and merge.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/merge_notes.hpp"
#include "ops/validate.hpp"
#include "python/convert.hpp"
#include "python/exceptions.hpp"
#include "python/model.hpp"
#include "python/model_members.hpp"
#include "python/problem.hpp"
#include "python/py/adapt.hpp"
#include "python/shared.hpp"
#include "python/warned.hpp"

namespace quarvel {
namespace {

std::vector<Problem> validate(const Model& m) {
  return ops::validate(m);
}

std::vector<int64_t> universe_ids(const Model& m) {
  return ops::universe_ids(m);
}

Model extract_universe(const Model& m, int64_t u) {
  return ops::extract_universe(m, u);
}

Model extract_cells(const Model& m, std::vector<int64_t> ids) {
  return ops::extract_cells(m, ids);
}

void clear_data_cards(Model& m) {
  ops::clear_data_cards(m);
}

// The warnings a merge owes: MCNP rejects a deck that gives a data card twice, and the cells
// after a per-cell card's last entry read no entry, or one meant for another cell.
std::vector<std::string> merge_warnings(const ops::MergeNotes& notes) {
  std::vector<std::string> out;
  if (!notes.repeated.empty())
    out.push_back("the merged deck gives " + listed(notes.repeated) +
                  " more than once, which MCNP rejects; keep one of each");
  if (!notes.short_of_cells.empty())
    out.push_back("after the merge, " + listed(notes.short_of_cells) +
                  " no longer hold an entry for every cell, which they give by position; "
                  "write the entries of the merged cells");
  return out;
}

// The others are read where they are, each under a borrow of its own; one that is the
// receiving model is read through the receiving model's borrow.
Warned<> merge(ModelRef& self, std::vector<ModelArg> others) {
  SharedModel::Write receiving = self->write();
  std::deque<SharedModel::Read> borrows;
  std::vector<const Model*> all{&*receiving};
  for (const ModelArg& other : others)
    all.push_back(&**other == self.get() ? &*receiving : &*borrows.emplace_back(**other));
  // Written before the merge, so that nothing allocates once the model has changed.
  std::vector<std::string> warnings = merge_warnings(ops::merge_notes(all));
  std::expected<void, MergeError> merged =
      ops::merge(*receiving, std::span<const Model* const>(all).subspan(1));
  if (!merged) throw py::Raise{merge_error_type(), merged.error().text()};
  return {std::move(warnings)};
}

}  // namespace

std::span<const PyMethodDef> whole_model_methods() {
  static const PyMethodDef methods[] = {
      py::method<&validate, "Model.validate">(),
      py::method<&universe_ids, "Model.universe_ids">(),
      py::method<&extract_universe, "Model.extract_universe", "u">(),
      py::method<&extract_cells, "Model.extract_cells", "ids">(),
      py::method<&clear_data_cards, "Model.clear_data_cards">(),
      py::method<&merge, "Model.merge", "others">(),
  };
  return methods;
}

}  // namespace quarvel
