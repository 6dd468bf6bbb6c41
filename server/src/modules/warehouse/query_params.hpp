#pragma once
// Readers of the warehouse lists' query parameters and of the columns a
// detail may ask for. Pure functions, run before the database lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "http/query_readers.hpp"  // read_int_param
#include "http/readers.hpp"
#include "store/record_query.hpp"

namespace mirel {

// A missing or empty parameter gives none; a time gives its canonical text;
// anything else "validate".
Result<std::optional<std::string>> read_optional_time_param(const QueryParams& query, const std::string& name);

// The names of `columns` that are fields of the table's model, in list order.
std::vector<FieldName> filter_model_columns(std::string_view table, const std::vector<std::string_view>& columns);

}  // namespace mirel
