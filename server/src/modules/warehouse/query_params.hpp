#pragma once
// Readers of the warehouse lists' query parameters and of the columns a
// detail may ask for. Pure functions, run before the database lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "http/readers.hpp"
#include "store/record_query.hpp"

namespace mirel {

// A missing or empty parameter gives the default; otherwise the text trimmed
// and read as a decimal number, cut toward zero to a 64-bit integer
// (saturating, NaN 0); a text that does not read gives "validate".
Result<std::int64_t> read_int_param(const QueryParams& query, const std::string& name, std::int64_t fallback);

// A missing or empty parameter gives none; a time gives its canonical text;
// anything else "validate".
Result<std::optional<std::string>> read_optional_time_param(const QueryParams& query, const std::string& name);

// The names of `columns` that are fields of the table's model, in list order.
std::vector<FieldName> filter_model_columns(std::string_view table, const std::vector<std::string_view>& columns);

}  // namespace mirel
