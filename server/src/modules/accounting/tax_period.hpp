#pragma once
// The quarter key of the tax books ("2025-Q1") and what every tax route
// reads with it: the key from the query, its check, the quarter's range of
// time texts, the page index of a tax list, the narrowing by a client time
// filter, and a body read as an object. Plain functions without state; none
// touches the database.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"

namespace mirel {

// The message of a key that fails the check.
inline constexpr std::string_view kTaxTimeKeyFormatMessage =
    "Kỳ khai thuế không hợp lệ. Định dạng đúng là YYYY-Q1 đến YYYY-Q4";

struct TaxQuarter {
  std::int32_t year = 0;     // 0..9999
  std::uint32_t quarter = 0; // 1..4
};

// A quarter's range: `start` its first instant (local midnight at UTC+7 of
// its first day), `end` the first instant after it (the next quarter's
// start), both canonical UTC time texts; a time t is in the quarter when
// start <= t < end, compared as texts.
struct TaxPeriod {
  std::string start;
  std::string end;
};

// The query's "taxTimeKey" trimmed of white space, so that " 2025-Q1" and
// "2025-Q1" name one quarter; empty when it is missing. Checks nothing.
std::string read_tax_time_key(const QueryParams& query);

// Four ASCII digits, "-", "Q" and a digit 1..4, after trimming white space
// at both ends. Anything else (the empty text too) is "INVALID_DATA" with
// kTaxTimeKeyFormatMessage.
Result<TaxQuarter> parse_tax_time_key(std::string_view key);

// The quarter's range, or the error of parse_tax_time_key.
Result<TaxPeriod> resolve_tax_period(std::string_view key);

// The zero-based page of a tax list: "page" read whole as a decimal number,
// its whole part minus 1, at least 0 (missing, empty, unreadable, NaN give
// 0; beyond the 64-bit range saturates). Never fails.
std::int64_t read_tax_page_index(const QueryParams& query);

// Narrows [start, end) by the query's "timeFilter" (a JSON object whose
// "startTime" and "endTime" are both truthy): a start that normalises to a
// later text replaces `start`, an end that normalises to an earlier text
// replaces `end`. Anything else leaves both as they are.
void narrow_period_by_time_filter(const QueryParams& query, std::string& start, std::string& end);

// The body as a JSON object (its entries in document order): one JSON value
// followed by nothing but white space. An empty body, invalid JSON or a
// value that is no object give an empty object. Never fails.
Json parse_json_body_object(std::string_view body);

}  // namespace mirel
