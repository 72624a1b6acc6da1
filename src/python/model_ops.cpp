// Model.validate, universe_ids, the extractions, clear_data_cards and merge.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <utility>
#include <vector>

#include "ops/clear.hpp"
#include "ops/extract.hpp"
#include "ops/merge.hpp"
#include "ops/validate.hpp"
#include "python/convert.hpp"
#include "python/exceptions.hpp"
#include "python/model.hpp"
#include "python/model_members.hpp"
#include "python/problem.hpp"
#include "python/py/adapt.hpp"
#include "python/shared.hpp"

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

// The others are read where they are, each under a borrow of its own; one that is the
// receiving model is read through the receiving model's borrow.
void merge(ModelRef& self, std::vector<ModelArg> others) {
  SharedModel::Write receiving = self->write();
  std::deque<SharedModel::Read> borrows;
  std::vector<const Model*> read;
  for (const ModelArg& other : others)
    read.push_back(&**other == self.get() ? &*receiving : &*borrows.emplace_back(**other));
  std::expected<void, MergeError> merged = ops::merge(*receiving, read);
  if (!merged) throw py::Raise{merge_error_type(), merged.error().text()};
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
