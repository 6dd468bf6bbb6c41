#pragma once
// Query parameters as a JSON object, for the handlers that take their
// filters from the query string, and the whole-number reader of such values.
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "http/readers.hpp"

namespace mirel {

// One key per parameter (the value the query reader kept first), each
// holding the parameter's text. Readers look keys up by name.
Json convert_query_to_json(const QueryParams& query);

// None when the key is missing or holds null, a list or an object. Else the
// value's scalar text, trimmed, cut to its longest prefix of an optional
// sign and decimal digits and read as a number; a prefix without a digit
// gives NaN ("5h" -> 5, "2.5" -> 2, "-" -> NaN).
std::optional<double> read_int_prefix_field(const Json& object, std::string_view key);

}  // namespace mirel
