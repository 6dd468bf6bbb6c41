#pragma once
// The key under which the product lists count the rows of one product group
// in one unit (its classifies) once.
#include <string>

#include "base/json.hpp"

namespace mirel {

// The row's `groupId` when it is a text (else the empty text), directly
// followed by its `unitId` as text (json_text_whole_as_integer: a whole
// number its digits, null "null"; a missing unitId adds nothing).
std::string group_unit_key(const Json& row);

}  // namespace mirel
