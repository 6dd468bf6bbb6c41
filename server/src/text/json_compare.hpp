#pragma once
// Loose equality of JSON values, used wherever list entries are found by id
// and where stored fields are compared with request values.
#include "base/json.hpp"

namespace mirel {

// Two numbers are equal when equal as doubles (5 equals 5.0). A number and a
// text are equal when the text, trimmed of white space, reads as a decimal
// number of the same value (" 5" equals 5). Any other pair is equal only when
// both are the same JSON value: same kind and content, null only to null.
bool json_values_loosely_equal(const Json& a, const Json& b);

}  // namespace mirel
