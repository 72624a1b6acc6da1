/*
 * Checks that propagate carries an error into an expected of another value type, and throws
 * std::logic_error when handed a success, which has no error to pass on.
 */
#include <gtest/gtest.h>

#include <expected>
#include <stdexcept>
#include <string>

#include "core/readers/propagate.hpp"

namespace quarvel {
namespace {

TEST(Propagate, HandsOnTheErrorAndRefusesAValue) {
  std::expected<int, std::string> failed = std::unexpected("bad");
  std::expected<double, std::string> out = propagate(failed);
  EXPECT_EQ(out, std::unexpected(std::string("bad")));
  std::expected<void, std::string> fine;
  EXPECT_THROW(propagate(fine), std::logic_error);
}

}  // namespace
}  // namespace quarvel
