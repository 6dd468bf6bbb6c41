#pragma once
// Reading event payloads and book rows as the money books do: a missing
// member reads as null, numbers through read_json_f64, flags through
// is_json_truthy. Pure functions; none fails.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"

namespace mirel {

// The member of an object; a shared null when it is missing or `object` is
// not an object.
const Json& member_or_null(const Json& object, std::string_view key);
// The member's text when it is a JSON string, else the empty text.
std::string text_member_or_empty(const Json& object, std::string_view key);
// read_json_f64 of the member (missing: 0).
double number_member(const Json& object, std::string_view key);
// The member read as a number and cut toward zero (saturating, NaN 0).
std::int64_t integer_member(const Json& object, std::string_view key);
// is_json_truthy of the member (missing: false).
bool truthy_member(const Json& object, std::string_view key);
// The acting employee of a step: the member's text when it is a string,
// else the session's owner.
std::string employee_or_owner(const Json& object, std::string_view key, const Session& session);

// A number as it is, a bool as 1 or 0, a text trimmed and read as a decimal
// number; none for a text that does not read and for anything else.
std::optional<double> number_if_readable(const Json& value);

// A text trimmed and read as a decimal number (0 when it does not read), a
// number as a double, a bool 1 or 0, anything else 0; then cut toward zero
// and saturated to the 64-bit range (NaN 0).
std::int64_t json_value_to_i64(const Json& value);

// The first truthy value of the list, or none.
std::optional<Json> first_truthy_value(std::initializer_list<const Json*> values);

// A copy of the object with each pair set in list order: an existing key
// keeps its place and takes the new value, a new key is appended. A value
// that is not an object counts as an empty one.
Json clone_map_with_fields(const Json& object, const std::vector<std::pair<std::string, Json>>& fields);

// The canonical time text of normalize_time_value, or a copy of the value
// when it is no time.
Json normalize_time_or_keep(const Json& value);

// INVALID_DATA with the message (the same value as make_invalid_data_error).
inline ApiError invalid_data_error(std::string message) { return make_invalid_data_error(std::move(message)); }

}  // namespace mirel
