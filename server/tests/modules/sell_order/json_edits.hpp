#pragma once
// A copy of a JSON object with some members changed, for tables of cases
// that each differ from one valid record in a member or two.
#include <initializer_list>
#include <utility>

#include "base/json.hpp"

namespace mirel::test {

// Marks a member to remove rather than set.
inline const Json kDrop = Json(Json::value_t::discarded);

inline Json with_members(Json base, std::initializer_list<std::pair<const char*, Json>> changes) {
  for (const auto& [key, value] : changes) {
    if (value.is_discarded())
      base.erase(key);
    else
      base[key] = value;
  }
  return base;
}

}  // namespace mirel::test
