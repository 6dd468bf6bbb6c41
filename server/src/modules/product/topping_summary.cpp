/*
 * Joins the ids a product row names with candidate rows already in memory. The candidates are
 * indexed by id once, then the two id lists are walked in order, and a short copy of each match
 * goes into the result under its id.
 */
#include "modules/product/topping_summary.hpp"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/json_fields.hpp"

namespace mirel {
namespace {

constexpr std::array<std::string_view, 12> kSummaryKeys = {"productName", "skuCode",      "images", "variantImages",
                                                           "properties",  "units",        "unit",   "ratioToBaseUnit",
                                                           "unitBase",    "internalNote", "price",  "priceCost"};

Json summary_of_candidate(const Json& candidate) {
  Json summary = Json::object();
  for (std::string_view key : kSummaryKeys) summary[std::string(key)] = clone_field_value(candidate, key);
  return summary;
}

}  // namespace

Json build_map_info_in_top(const Json& row, const std::vector<Json>& candidates) {
  Json map = Json::object();
  if (candidates.empty()) return map;
  // The first candidate of each id; a productId that is no string is the
  // empty text.
  std::unordered_map<std::string, const Json*> by_id;
  // emplace leaves an existing key alone, which is what lets the first candidate win. The index
  // holds pointers into candidates, not copies.
  for (const Json& candidate : candidates) by_id.emplace(text_member(candidate, "productId"), &candidate);
  for (std::string_view list : {"ingredientIds", "toppingIds"}) {
    for (const std::string& id : strings_from_json_array(member_of(row, list))) {
      // With ingredientIds a, b and toppingIds b, c, the second b is skipped here and the keys
      // come out as a, b, c.
      if (map.contains(id)) continue;
      auto found = by_id.find(id);
      if (found != by_id.end()) map[id] = summary_of_candidate(*found->second);
    }
  }
  return map;
}

}  // namespace mirel
