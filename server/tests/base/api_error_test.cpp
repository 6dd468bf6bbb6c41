/*
 * Pins the text form of a coded error and of not_auth.
 */
#include <gtest/gtest.h>
#include "base/api_error.hpp"
TEST(ApiError, TextForms) {
  EXPECT_EQ(mirel::ApiError::code_message("INVALID_DATA", "x").text(), "INVALID_DATA: x");
  EXPECT_EQ(mirel::ApiError::not_auth().text(), "not auth");
}
