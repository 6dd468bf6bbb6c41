#pragma once
// Numbers and JSON values written as the texts the import/export module
// stores and shows: keys of classify maps, message placeholders.
#include <string>

#include "base/json.hpp"

namespace mirel {

// NaN gives "NaN"; a whole number below 1e21 in magnitude the exact digits
// of that integer (no fraction, "-" when negative, -0 gives "0"); any other
// finite value its shortest round-trip decimal form without an exponent
// (1e21 -> "1" and 21 zeros, 0.1 + 0.2 -> "0.30000000000000004");
// infinities "inf" and "-inf". Unlike the product module's value text it
// does not saturate at 64 bits.
std::string format_js_number(double value);

// null -> "null"; a number -> format_js_number of its double value; a text
// -> itself; true, false, lists and objects -> their compact JSON text.
std::string stringify_json_value(const Json& value);
// A missing value reads as null ("null").
std::string stringify_json_value(const Json* value);

// An amount in the Vietnamese form of the refund messages: thousands
// grouped with ".", at most three decimals after "," without trailing
// zeros, "-" only when the rounded amount is not zero.
// 1500000 -> "1.500.000", 1234.5 -> "1.234,5", 999.9996 -> "1.000",
// -0.0004 -> "0". A value that is not finite is written by format_js_number.
std::string format_amount_for_message(double value);

}  // namespace mirel
