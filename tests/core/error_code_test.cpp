/*
 * Checks that error_text fills a code's form with its arguments in order, and that a wrong
 * argument count or an unknown code throws std::logic_error instead of giving a text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/model/error_code.hpp"

namespace quarvel {
namespace {

TEST(ErrorText, FillsTheArgumentsInOrder) {
  EXPECT_EQ(error_text(ErrorCode::NoCellId), "cell card has no readable id");
  EXPECT_EQ(error_text(ErrorCode::Overflows, {"-4", "2m"}), "`-4 2m` overflows");
  EXPECT_EQ((Fault{ErrorCode::NoEntry, {"3", "2", "5"}}.text()),
            "material 3 has 2 entries; there is no entry 5");
  // An argument is taken as it is, braces and all.
  EXPECT_EQ(error_text(ErrorCode::NotANumber, {"{}"}), "`{}` is not a number");
}

TEST(ErrorText, AWrongArgumentCountIsABrokenPrecondition) {
  EXPECT_THROW(error_text(ErrorCode::Overflows, {"-4"}), std::logic_error);
  // A form with no placeholders refuses even one argument.
  EXPECT_THROW(error_text(ErrorCode::NoCellId, {"x"}), std::logic_error);
  EXPECT_THROW(error_form(static_cast<ErrorCode>(250)), std::logic_error);
}

}  // namespace
}  // namespace quarvel
