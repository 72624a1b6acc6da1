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
#include "syntax/pool.hpp"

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

// The others are copied first, on the pool, each under a borrow of its own that ends before
// the receiving model is borrowed, so a model may be merged with itself: its copy then gives
// every id a second time.
void merge(ModelRef& self, std::vector<ModelArg> others) {
  std::vector<Model> copies(others.size());
  {
    std::deque<SharedModel::Read> borrows;
    for (const ModelArg& other : others)
      borrows.emplace_back(**other);
    pool::for_each(borrows.size(), [&](size_t i) { copies[i] = *borrows[i]; });
  }
  std::expected<void, MergeError> merged = ops::merge(*self->write(), std::move(copies));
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
