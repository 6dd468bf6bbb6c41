#pragma once
// Readers of single query parameters, shared by the list and report routes.
// Each gives its value or fails with the code "validate" (answered by
// error_response as the generic invalid-data message); they run before the
// database lock is taken. A missing name and an empty value are alike.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"

namespace mirel {

// Missing: none. Otherwise the text trimmed of white space and read as a
// decimal number ("1e3" is 1000), cut toward zero to a 64-bit integer
// (saturating, NaN 0); a text that does not read fails.
Result<std::optional<std::int64_t>> read_int_param(const QueryParams& query, const std::string& name);
// The same with a default for a missing parameter.
Result<std::int64_t> read_int_param(const QueryParams& query, const std::string& name, std::int64_t fallback);

// The 0-based index of the parameter "page": missing gives 0; otherwise the
// text, not trimmed, read as a decimal number, cut toward zero (saturating,
// NaN 0) and less 1, so page 1 gives 0 and page 0 gives -1. A text that does
// not read fails; the range is the caller's to check.
Result<std::int64_t> read_page_param(const QueryParams& query);
// read_page_param, and an index below 0 fails as well.
Result<std::int64_t> read_nonnegative_page_index(const QueryParams& query);

// The canonical time text of a parameter read by normalize_time_text (epoch
// milliseconds and browser date texts too): missing fails, as does a text
// that is no time.
Result<std::string> read_time_text_param(const QueryParams& query, const std::string& name);
// The same, but a missing parameter gives none.
Result<std::optional<std::string>> read_optional_time_text_param(const QueryParams& query, const std::string& name);

// The parameter "filter" as JSON: missing, or a text that is not JSON, gives
// `fallback`; an object is given as it is (keys in order); any other JSON
// value an empty object. Never fails.
Json read_filter_param(const QueryParams& query, Json fallback);

// The bounds of a filter's "timeFilter" object, each none or a canonical
// time text: a "timeLabel" of exactly "all" gives no bounds; otherwise
// "startTime" and "endTime" are read by normalize_time_value (unreadable or
// missing: none). Anything but an object holding an object "timeFilter"
// gives no bounds.
std::pair<std::optional<std::string>, std::optional<std::string>> read_time_filter(const Json& filter);

}  // namespace mirel
