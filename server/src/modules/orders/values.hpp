#pragma once
// Lenient readers, writers, copiers and comparers of JSON values shared by
// the order handlers (sales, returns, rentals). Pure functions: no store, no
// session, no failure. Numbers are read loosely (a number, a numeric text,
// true as 1) because clients send amounts and flags in loose forms.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "text/number_text.hpp"

namespace mirel {

// Booleans "true"/"false", numbers by number_text_saturating (text/number_text.hpp), texts themselves;
// null, lists, objects and nothing give none.
std::optional<std::string> format_json_scalar(const Json* value);
inline std::optional<std::string> format_json_scalar(const Json& value) { return format_json_scalar(&value); }

// A value printed the way a script prints it, for map keys made of ids
// (classifyId): nothing "undefined", null "null", a text itself, a number or
// boolean by format_json_scalar, a list or object the empty text.
std::string format_js_text(const Json* value);
// format_js_text of the record's classifyId: the key under which the stock of
// all units of one item is counted ("undefined" for a record that is no object).
std::string classify_key(const Json& record);

// The member when it is an object, else nullptr.
const Json* get_object_field(const Json& object, std::string_view key);
// The value when is_json_truthy holds for it, else nullptr.
const Json* rent_value_if_truthy(const Json* value);
// True exactly for a list with at least one item.
bool has_array_items(const Json* value);

// format_json_scalar of a member; the empty text when there is none.
std::string read_string_field(const Json& object, std::string_view key);
std::optional<std::string> read_opt_string_field(const Json& object, std::string_view key);

// format_json_scalar of each text, number or boolean item of a list; other
// items are skipped; anything but a list gives an empty list.
std::vector<std::string> read_string_list(const Json* value);

// A number as itself; a text trimmed and read as a decimal number (0 when
// it does not read; "nan" and "inf" read); true 1; anything else 0.
double read_number_or_zero(const Json* value);
// As read_number_or_zero, but nothing and null give NaN.
double read_number_or_nan(const Json* value);
// read_number_or_zero of a member of an object (0 when absent).
double read_f64_field(const Json& object, std::string_view key);
// read_f64_field when the value is an object, else 0.
double read_f64_in_value(const Json* value, std::string_view key);

Json clone_field_value(const Json& object, std::string_view key);
Json clone_or_null(const Json* value);
Json clone_object_or_empty(const Json* value);

// A copy of the base (a new object when it is not one) with every member
// of the patch set over it in the patch's order; a member already present
// keeps its place.
Json merge_object_fields(const Json* base, const Json& patch);

// Nothing and null equal each other only; two texts byte for byte; lists
// and objects never; anything else compared as read_number_or_zero doubles.
bool compare_loose_values(const Json* a, const Json* b);
// Equal instants when both are times, else compare_loose_values.
bool compare_time_or_loose_values(const Json* a, const Json* b);

}  // namespace mirel
