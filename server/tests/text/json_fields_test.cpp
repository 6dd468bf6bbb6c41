// The readers of JSON records: members, numbers, truth, values as text,
// copies and the equalities, one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/json_fields.hpp"

using namespace mirel;

namespace {

TEST(JsonFieldTexts, NumbersExact) {
  const std::pair<Json, std::string> values[] = {
      {Json(5), "5"},       {Json(5.0), "5"},        {Json("abc"), "abc"},
      {Json(true), "true"}, {Json(nullptr), "null"}, {Json::array({1, "a"}), "[1,\"a\"]"},
      {Json(-0.0), "0"},
  };
  for (const auto& [value, text] : values) EXPECT_EQ(json_text_numbers_exact(value), text) << text;
  EXPECT_EQ(json_text_numbers_exact(nullptr), "null");
}

}  // namespace
