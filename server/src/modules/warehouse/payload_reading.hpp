#pragma once
// How the warehouse reads the values of event payloads: never failing, a
// missing key reading as null. Pure functions.
#include <cstdint>
#include <string>

#include "base/json.hpp"

namespace mirel {

// A number as itself; a text trimmed and read as a decimal number (NaN when
// it does not read); true 1, false 0; null, nothing, lists and objects 0.
double payload_number(const Json* value);
inline double payload_number(const Json& value) { return payload_number(&value); }
// payload_number of a member (0 when the object is none or lacks it).
double payload_number_field(const Json& object, const char* key);

// payload_number cut toward zero to a signed 64-bit integer (NaN 0,
// saturating at the range's ends).
std::int64_t payload_integer(const Json* value);
inline std::int64_t payload_integer(const Json& value) { return payload_integer(&value); }

// The text the warehouse makes of any value (ids, keys, shop ids, names in
// notes): null and nothing "null"; a text itself; true/false; lists and
// objects their compact JSON; an integer its digits; a float that is whole
// and below 1e21 in magnitude its exact integer digits (-0 gives "0"), any
// other float the shortest decimal that reads back the same, without an
// exponent.
std::string stringify_json_value_in_warehouse(const Json* value);
inline std::string stringify_json_value_in_warehouse(const Json& value) {
  return stringify_json_value_in_warehouse(&value);
}
// The member of an object (null when missing) as stringify_json_value_in_warehouse.
std::string payload_text_field(const Json& object, const char* key);

// A copy of a member, null when the object is none or lacks it.
Json payload_copy(const Json& object, const char* key);

// A double as the store takes it: a JSON float when finite, null otherwise.
Json finite_or_null(double value);

}  // namespace mirel
