#pragma once
// Query parameters as a JSON object, for the handlers that take their
// filters from the query string; its values are read through
// text/json_fields.hpp (read_int_prefix_field for whole numbers).
#include "base/json.hpp"
#include "http/readers.hpp"

namespace mirel {

// One key per parameter (the value the query reader kept first), each
// holding the parameter's text. Readers look keys up by name.
Json convert_query_to_json(const QueryParams& query);

}  // namespace mirel
