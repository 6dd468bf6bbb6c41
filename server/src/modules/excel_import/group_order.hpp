#pragma once
// Small orderings and walks over product group bodies that the product
// import and the price update share.
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// Stable ascending sort by a numeric key: a text of ASCII digits without a
// leading 0 ("0" itself allowed) counts as its value capped at 4294967295;
// any other text counts as 4294967295. "10", "9", "g:a", "0", "007" sort to
// "0", "9", "10", "g:a", "007".
void sort_keys_numeric(std::vector<std::string>& keys);

// The object units of every object classify's productUnits list, in order.
std::vector<Json*> collect_group_units(Json& group);

// Stable ascending sort of groups by the unitId of their first unit (read as
// a number; 0 without a unit).
void sort_groups_by_first_unit_id(std::vector<Json>& groups);

}  // namespace mirel
