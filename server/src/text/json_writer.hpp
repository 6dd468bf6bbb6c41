#pragma once
// The compact JSON text of a value, written straight into a string: the
// very bytes dump_json (base/json.hpp) gives for the same value, made
// without the library serializer's per-byte UTF-8 decoding and its virtual
// output adapter. Answers of thousands of records (the sales screen's
// product list, the product sync batches) spend most of their rendering in
// those two.
//
// Byte for byte as dump_json: members in their stored order, no white
// space, non-ASCII characters as they are, `"` `\` and the control
// characters escaped as the library escapes them (\b \t \n \f \r, else
// \u00xx in small hex letters), integers in their digits, floats in the
// library's shortest round-trip form (1e+21, 0.1, -0.0, 1.0), infinities and
// NaN as null. A string that is not well-formed UTF-8 is left to the
// library's own serializer, which replaces the ill-formed bytes.
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// Appends the text of `value` to `out`. Cannot fail (allocation aside).
void append_json_text(std::string& out, const Json& value);

// Appends the text of a JSON string holding `text` (the bytes
// append_json_text writes for that string value) without making the value,
// and gives true, when `text` is well-formed UTF-8; otherwise appends
// nothing and gives false.
bool append_json_string(std::string& out, std::string_view text);

// The text of `value`, as dump_json(value).
std::string json_text(const Json& value);

}  // namespace mirel
