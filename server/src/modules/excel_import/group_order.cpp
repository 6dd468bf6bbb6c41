/*
 * Orders text keys by number and product groups by their first unit, and walks a group body down
 * to its units. Both sorts compute each key once, sort pairs stably, and then move the values into
 * place, so equal keys keep their incoming order.
 */
#include "modules/excel_import/group_order.hpp"

#include <algorithm>
#include <cstdint>

#include "text/json_fields.hpp"

namespace mirel {

namespace {

// Also the key of every text that is not a plain number, so "5000000000" ties with "g:a" and the
// two keep their incoming order.
constexpr std::uint64_t kNumericKeyCap = 4294967295ull;

std::uint64_t numeric_key(const std::string& text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return kNumericKeyCap;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kNumericKeyCap;
    // Capping at every digit keeps the next step below 42949672960, so a text of any length cannot
    // overflow 64 bits.
    value = std::min(value * 10 + std::uint64_t(c - '0'), kNumericKeyCap);
  }
  return value;
}

}  // namespace

void sort_keys_numeric(std::vector<std::string>& keys) {
  std::vector<std::pair<std::uint64_t, std::string>> keyed;
  keyed.reserve(keys.size());
  // std::move is only a cast here; the string is moved inside emplace_back, after numeric_key has
  // read it.
  for (std::string& k : keys) keyed.emplace_back(numeric_key(k), std::move(k));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = std::move(keyed[i].second);
}

// The pointers lead into `group` and hold only until its lists are changed or moved. Parts of an
// unexpected shape are skipped, not reported.
std::vector<Json*> collect_group_units(Json& group) {
  std::vector<Json*> units;
  if (!group.is_object()) return units;
  auto classifies = group.find("productClassifies");
  if (classifies == group.end() || !classifies->is_array()) return units;
  for (Json& classify : *classifies) {
    if (!classify.is_object()) continue;
    auto list = classify.find("productUnits");
    if (list == classify.end() || !list->is_array()) continue;
    for (Json& unit : *list)
      if (unit.is_object()) units.push_back(&unit);
  }
  return units;
}

void sort_groups_by_first_unit_id(std::vector<Json>& groups) {
  auto first_unit_id = [](Json& group) {
    auto units = collect_group_units(group);
    return units.empty() ? 0.0 : number_field_numbers_only(*units.front(), "unitId");
  };
  // Sorts indices instead of whole JSON bodies. First unit ids 7, none and 3 give the keys 7, 0
  // and 3, so the group without units comes first, then 3, then 7.
  std::vector<std::pair<double, std::size_t>> keyed;
  for (std::size_t i = 0; i < groups.size(); ++i) keyed.emplace_back(first_unit_id(groups[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> sorted;
  sorted.reserve(groups.size());
  for (const auto& [key, i] : keyed) sorted.push_back(std::move(groups[i]));
  groups = std::move(sorted);
}

}  // namespace mirel
