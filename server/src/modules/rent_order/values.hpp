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

namespace mirel {

// A double as text: a finite whole value below 1e21 in magnitude gives its
// 64-bit integer digits (saturating; -0 gives "0"); any other finite value
// the shortest positional decimal that reads back the same (no exponent);
// "NaN", "inf", "-inf" for the others.
std::string format_number_text(double value);

// Booleans "true"/"false", numbers by format_number_text, texts themselves;
// null, lists, objects and nothing give none.
std::optional<std::string> format_json_scalar(const Json* value);
inline std::optional<std::string> format_json_scalar(const Json& value) { return format_json_scalar(&value); }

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

// Display money: "." between thousands groups, "," before the decimals.
std::string format_money_text(double value);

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
