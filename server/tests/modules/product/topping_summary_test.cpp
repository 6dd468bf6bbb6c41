// The summary map of the products a row names as ingredients and toppings:
// which ids get an entry and in what order, and what an entry holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "modules/product/topping_summary.hpp"
#include "test_server.hpp"

using namespace mirel;
using mirel::test::keys_of;

namespace {

// Holds the twelve keys an entry copies, plus productId and noise, which must stay out of it.
// priceCost sits third here but last in the expected entry, so a summary that merely kept the
// candidate's own key order would fail.
Json candidate_a() {
  return {{"productId", "A"},
          {"noise", 1},
          {"priceCost", 8000},
          {"productName", "Trà"},
          {"skuCode", "SKU-A"},
          {"images", {"a.png"}},
          {"variantImages", {"v.png"}},
          {"properties", {{{"key", "Size"}, {"value", "M"}}}},
          {"units", {{{"unit", "Ly"}}}},
          {"unit", "Ly"},
          {"ratioToBaseUnit", 1},
          {"unitBase", "Ly"},
          {"internalNote", "ghi chú"},
          {"price", 20000.5}};
}

// A has every key; B lacks most; "7" is named by a number; the second "A"
// comes too late to count; the candidate of productId 9 (a number) matches no
// id at all.
std::vector<Json> candidates() {
  // B stores its price as null and lacks the other copied keys apart from its name; both forms
  // must read as null in the entry. The later A has another productName, so that name tells which
  // of the two was used.
  return {candidate_a(),
          {{"productId", "B"}, {"productName", "Đường"}, {"price", nullptr}},
          {{"productId", "7"}, {"productName", "Bảy"}},
          {{"productId", "A"}, {"productName", "Trà (bản sau)"}},
          {{"productId", 9}, {"productName", "Chín"}}};
}

TEST(ToppingSummary, EntriesFollowTheIngredientsThenTheToppings) {
  struct Case {
    const char* what;
    Json row;
    bool with_candidates;
    std::vector<std::string> keys;
  };
  // In the third case the inner braces make ingredientIds the object {"A": 1}, and toppingIds is a
  // bare string; neither is read as a list, although A is a candidate. In the repeats case B, A, B
  // followed by A, 7, B gives B, A, 7. The numbers 7 and 7.0 both become "7" and share one entry.
  const Case cases[] = {
      {"nothing named", Json::object(), true, {}},
      {"empty lists", {{"ingredientIds", Json::array()}, {"toppingIds", Json::array()}}, true, {}},
      {"lists that are no lists", {{"ingredientIds", {{"A", 1}}}, {"toppingIds", "A"}}, true, {}},
      {"no candidates", {{"ingredientIds", {"B"}}, {"toppingIds", {"A"}}}, false, {}},
      {"ingredients before toppings", {{"toppingIds", {"A"}}, {"ingredientIds", {"B"}}}, true, {"B", "A"}},
      {"repeats keep their first place",
       {{"ingredientIds", {"B", "A", "B"}}, {"toppingIds", {"A", "7", "B"}}},
       true,
       {"B", "A", "7"}},
      {"numbers by their digits", {{"toppingIds", {7, 7.0, "A"}}}, true, {"7", "A"}},
      {"unknown ids and null absent", {{"ingredientIds", {"X", nullptr}}, {"toppingIds", {"Y", "A"}}}, true, {"A"}},
      {"a numeric productId matches nothing", {{"toppingIds", {9, "9"}}}, true, {}},
  };
  for (const Case& c : cases) {
    Json map = build_map_info_in_top(c.row, c.with_candidates ? candidates() : std::vector<Json>{});
    // Even with nothing to list, the result must be an empty object and not null.
    EXPECT_TRUE(map.is_object()) << c.what;
    // The keys are compared as an ordered list. B before A is not alphabetical, so a map that
    // sorted its keys would fail here.
    EXPECT_EQ(keys_of(map), c.keys) << c.what;
  }
}

TEST(ToppingSummary, AnEntryCopiesTwelveKeysOfTheFirstCandidate) {
  Json map = build_map_info_in_top({{"ingredientIds", {"B"}}, {"toppingIds", {"A"}}}, candidates());
  Json a = candidate_a();
  const Json expected_a = {{"productName", "Trà"},
                           {"skuCode", "SKU-A"},
                           {"images", a["images"]},
                           {"variantImages", a["variantImages"]},
                           {"properties", a["properties"]},
                           {"units", a["units"]},
                           {"unit", "Ly"},
                           {"ratioToBaseUnit", 1},
                           {"unitBase", "Ly"},
                           {"internalNote", "ghi chú"},
                           {"price", 20000.5},
                           {"priceCost", 8000}};
  // The name "Trà" shows that the first A won over the later one.
  EXPECT_EQ(map["A"], expected_a);
  EXPECT_EQ(keys_of(map["A"]), keys_of(expected_a));
  // Keys the candidate lacks are null, in their places.
  const Json expected_b = {{"productName", "Đường"},   {"skuCode", nullptr},         {"images", nullptr},
                           {"variantImages", nullptr}, {"properties", nullptr},      {"units", nullptr},
                           {"unit", nullptr},          {"ratioToBaseUnit", nullptr}, {"unitBase", nullptr},
                           {"internalNote", nullptr},  {"price", nullptr},           {"priceCost", nullptr}};
  // A key the candidate lacks is written as null rather than left out, so both entries have the
  // same shape.
  EXPECT_EQ(map["B"], expected_b);
  EXPECT_EQ(keys_of(map["B"]), keys_of(expected_b));
}

}  // namespace
