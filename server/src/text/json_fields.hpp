#pragma once
// The one layer of readers of JSON records, bodies and event payloads:
// members of objects, numbers, truth values, values as text, copies of lists
// and objects, picks of known keys, and the equalities. Every module reads a
// member through these; before writing a reader of its own, a module finds
// its rule in the tables below, and a reader with yet another rule gets a row
// here, named for its difference. (o, k: an object and a key; v: a value, or
// nullptr for a missing member. A missing member reads as null.)
//
// Numbers. Numbers read as themselves; texts are trimmed of white space and
// read by parse_decimal_number (text/values.hpp):
//
//   reader                                  missing  null  " 5 "  "abc"  true   [1]
//   number_field(o,k), read_number_or_zero  0        0     5      0      1      0
//   integer_field(o,k), read_integer_or_zero   as number_field, cut toward zero (saturating, NaN 0)
//   number_field_or_nan, read_number_or_nan NaN      NaN   5      0      1      0
//   number_field_unreadable_nan,            0        0     5      NaN    1      0
//     read_number_unreadable_nan
//   number_if_readable(v)                   -        none  5      none   1      none
//   present_number(_field)                  none     none  5      none   none   none
//   number_field_numbers_only(o,k)          0        0     0      0      0      0     (12 reads 12)
//   integer_field_integers_only(o,k)        0        0     0      0      0      0     (12 reads 12, 12.5 0)
//   read_int_prefix_field(o,k)              none     none  5      NaN    NaN    none  ("5h" 5, "2.5" 2)
//
// Members: member_of (nullptr when missing), non_null_member_of (null reads
// as missing too), field_or_null; times instant_field and
// truthy_instant_field (0, "" and false are no time); copies
// clone_field_value (null when missing) and clone_field_or (a fallback when
// missing, null kept).
//
// Truth: is_json_truthy (text/values.hpp) of a member is truthy_field; the
// member itself when truthy is truthy_member_of, else another object's member
// truthy_member_or; the first truthy of several
// values first_truthy_value. Lists: has_array_items, nonempty_array_member
// (one item or more), has_several_items (two or more).
//
// Values as text. Each gives a JSON string's own contents; they differ in
// what they make of other values. Numbers shown as the JSON writer writes
// them are marked "dump" (1e20 -> "1e+20", 1e-7 -> "1e-07"); the others
// follow a rule of text/number_text.hpp:
//
//   reader                             null    missing      2.0    1e20        true    [1,2]
//   text_member(o,k)                   ""      ""           ""     ""          ""      ""       only strings
//   text_member_or(o,k,f)              f       f            f      f           f       f        only strings
//   text_member_or_none(o,k)           none    none         none   none        none    none     only strings
//   text_member_of(o,k)                nullptr nullptr      nullptr nullptr    nullptr nullptr  only strings, no copy
//   scalar_text(v)                     none    none         "2.0"  dump        none    none
//   scalar_text_field(o,k)             ""      ""           "2.0"  dump        ""      ""       scalar_text or ""
//   format_json_scalar(v)              none    none         "2"    saturating  "true"  none
//   read_string_field(o,k)             ""      ""           "2"    saturating  "true"  ""       format_json_scalar or ""
//   format_js_text(v)                  "null"  "undefined"  "2"    saturating  "true"  ""
//   json_text_null_as_empty(v)         ""      ""           "2.0"  dump        "true"  "[1,2]"
//   json_text_field(o,k)               "null"  ""           "2.0"  dump        "true"  "[1,2]"
//   json_value_text(v)                 "null"  -            "2.0"  dump        "true"  "[1,2]"
//   json_text_whole_as_integer(v)      "null"  "null"       "2"    saturating  "true"  "[1,2]"  dump when not whole
//   json_text_whole_as_integer_        "null"  "undefined"  "2"    saturating  "true"  "[1,2]"
//     or_undefined(v)
//   json_text_numbers_exact(v)         "null"  "null"       "2"    exact       "true"  "[1,2]"
//   json_text_numbers_exact_           "null"  "undefined"  "2"    exact       "true"  "[1,2]"  a script's String()
//     or_undefined(v)
//   json_text_integers_kept(v)         "null"  "null"       "2"    exact       "true"  "[1,2]"  an integer its own digits
//
// "saturating" is number_text_saturating (1e20 -> "9223372036854775807"),
// "exact" number_text_exact (1e20 -> "1" and 20 zeros).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "text/values.hpp"

namespace mirel {

// ---- members ----

// The member of an object, or nullptr (also when `object` is no object).
const Json* member_of(const Json& object, std::string_view key);
// The member when present and not null, else nullptr: a member a request
// may clear with null reads as unset.
const Json* non_null_member_of(const Json& object, std::string_view key);
// The member of an object, or a shared null (also when `object` is no object).
const Json& field_or_null(const Json& object, std::string_view key);
// read_json_f64 of a member (a missing member reads as null: 0).
double number_field(const Json& object, std::string_view key);
// number_field cut toward zero to a signed 64-bit integer, saturating at the
// range's ends (NaN gives 0): a status, kind or count read from a record.
std::int64_t integer_field(const Json& object, std::string_view key);
// is_json_truthy of a member (missing: false).
bool truthy_field(const Json& object, std::string_view key);
// The member's text when it is a JSON string, else the fallback (the acting
// employee of a step: the member, else the session's owner).
std::string text_member_or(const Json& object, std::string_view key, std::string_view fallback);
// The member when is_json_truthy holds for it, else nullptr.
const Json* truthy_member_of(const Json& object, std::string_view key);
// The member of `first` when is_json_truthy holds for it, else the member of
// `second` as it is (null when absent): an update's value over the stored one.
const Json& truthy_member_or(const Json& first, const Json& second, std::string_view key);
// The first value of the list for which is_json_truthy holds, or none.
std::optional<Json> first_truthy_value(std::initializer_list<const Json*> values);
// The member when it is an object, else nullptr.
const Json* get_object_field(const Json& object, std::string_view key);

// The object under the key, or a shared null when it is not an object.
const Json& object_field_or_null(const Json& object, std::string_view key);
// The list under the key, or a shared empty list (no copy).
const Json& array_field_or_empty(const Json& object, std::string_view key);
// True exactly for a list with at least one item.
bool has_array_items(const Json* value);
// The list under the key when it has at least one item, else nullptr.
const Json* nonempty_array_member(const Json& object, std::string_view key);
// True when the member is a list of two or more items.
bool has_several_items(const Json& object, std::string_view key);

// ---- values as text (see the table above) ----

// The member when it is a JSON string, else the empty text.
std::string text_member(const Json& object, std::string_view key);
// The member's string when it is a JSON string (no copy), else nullptr.
const std::string* text_member_of(const Json& object, std::string_view key);
// The member when it is a JSON string (the empty text included), else none.
std::optional<std::string> text_member_or_none(const Json& object, std::string_view key);
// A non-empty JSON string, or none (a missing value none).
std::optional<std::string> nonempty_text(const Json* value);
// A non-empty JSON string under the key, or none.
std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key);
// A string as itself, a number as its JSON text; none for anything else.
std::optional<std::string> scalar_text(const Json* value);
// scalar_text of a member, the empty text when there is none: an id kept
// as a text or a number.
std::string scalar_text_field(const Json& object, std::string_view key);
// Null and a missing value give the empty text; anything else its JSON text.
std::string json_text_null_as_empty(const Json* value);
inline std::string json_text_null_as_empty(const Json& value) { return json_text_null_as_empty(&value); }
// A present member as its JSON text (null "null"); a missing one, or an
// `object` that is no object, the empty text.
std::string json_text_field(const Json& object, std::string_view key);
// The text of a value as json_text_field gives a present member: a text
// itself, anything else its compact JSON text (null "null"). The key of a
// value in maps of ids and of order lines.
std::string json_value_text(const Json& value);
// Like json_text_field of a present member, except that a number with no
// fractional part is written as a signed 64-bit integer (saturating):
// 2.0 -> "2"; a missing value gives "null".
std::string json_text_whole_as_integer(const Json* value);
inline std::string json_text_whole_as_integer(const Json& value) { return json_text_whole_as_integer(&value); }
// Null and a missing value give "null", a text itself, a number
// number_text_exact of its double, anything else its JSON text.
std::string json_text_numbers_exact(const Json* value);
inline std::string json_text_numbers_exact(const Json& value) { return json_text_numbers_exact(&value); }
// Booleans "true"/"false", numbers by number_text_saturating, texts
// themselves; null, lists, objects and nothing give none.
std::optional<std::string> format_json_scalar(const Json* value);
inline std::optional<std::string> format_json_scalar(const Json& value) { return format_json_scalar(&value); }
// format_json_scalar of a member; the empty text when there is none.
std::string read_string_field(const Json& object, std::string_view key);
std::optional<std::string> read_opt_string_field(const Json& object, std::string_view key);
// A value printed the way a script prints it, for map keys made of ids:
// nothing "undefined", null "null", a text itself, a number or boolean by
// format_json_scalar, a list or object the empty text.
std::string format_js_text(const Json* value);
// format_json_scalar of each text, number or boolean item of a list; other
// items are skipped; anything but a list gives an empty list.
std::vector<std::string> read_string_list(const Json* value);
// Null and a missing value give "null", a text itself, a number
// json_number_text_integers_kept (an integer its own digits, a float its
// exact digits), anything else its JSON text.
std::string json_text_integers_kept(const Json* value);
inline std::string json_text_integers_kept(const Json& value) { return json_text_integers_kept(&value); }
// json_text_numbers_exact, except that a missing value gives "undefined":
// a value as a script's String() writes it (the keys the importers match
// SKUs, units and groups by).
std::string json_text_numbers_exact_or_undefined(const Json* value);
inline std::string json_text_numbers_exact_or_undefined_field(const Json& object, std::string_view key) {
  return json_text_numbers_exact_or_undefined(member_of(object, key));
}
// json_text_integers_kept of a member ("null" when missing).
std::string json_text_integers_kept_field(const Json& object, std::string_view key);
// json_text_whole_as_integer, except that a missing value gives "undefined".
std::string json_text_whole_as_integer_or_undefined(const Json* value);
// json_text_whole_as_integer of each element of a list; anything else gives
// no texts.
std::vector<std::string> strings_from_json_array(const Json* value);

// A JSON string of at most `max_chars` code points (the empty text
// included); false for a missing value and for anything but a string.
bool is_text_up_to(const Json* value, std::size_t max_chars);
inline bool is_text_up_to(const Json& value, std::size_t max_chars) { return is_text_up_to(&value, max_chars); }
// True for a JSON string member of more than `max_chars` code points; false
// for a shorter one, a missing member and anything but a string.
bool text_member_longer_than(const Json& object, std::string_view key, std::size_t max_chars);

// ---- numbers ----

// A number as itself; a text trimmed and read as a decimal number (0 when
// it does not read; "nan" and "inf" read); true 1; anything else, nothing
// included, 0. The same as read_json_f64 of a present value.
double read_number_or_zero(const Json* value);
// As read_number_or_zero, except that a text that does not read as a
// number gives NaN (true 1, false 0; null, nothing, lists and objects 0).
double read_number_unreadable_nan(const Json* value);
inline double read_number_unreadable_nan(const Json& value) { return read_number_unreadable_nan(&value); }
// read_number_unreadable_nan of a member (0 when missing).
double number_field_unreadable_nan(const Json& object, std::string_view key);
// read_number_or_zero cut toward zero to a signed 64-bit integer (NaN 0,
// saturating at the range's ends): the text "7.9" gives 7, "-2.5" gives -2.
std::int64_t read_integer_or_zero(const Json* value);
inline std::int64_t read_integer_or_zero(const Json& value) { return read_integer_or_zero(&value); }
// A number as it is, a bool as 1 or 0, a text trimmed and read as a decimal
// number; none for a text that does not read and for anything else.
std::optional<double> number_if_readable(const Json& value);
// A JSON number, or a text that reads as a decimal number once trimmed of
// white space; none for anything else (booleans included).
std::optional<double> present_number(const Json* value);
std::optional<double> present_number_field(const Json& object, std::string_view key);
// As read_number_or_zero, but nothing and null give NaN.
double read_number_or_nan(const Json* value);
// read_number_or_nan of a member: a missing or null member gives NaN, so a
// required amount that is absent never matches.
double number_field_or_nan(const Json& object, std::string_view key);
// The member when it is a JSON number, else 0 (a numeric text too).
double number_field_numbers_only(const Json& object, std::string_view key);
// The member when it is a JSON integer within the signed 64-bit range, else
// 0 (floats, numeric texts and larger unsigned integers too): a row number
// an importer wrote itself.
std::int64_t integer_field_integers_only(const Json& object, std::string_view key);
// number_field of an object given by pointer: 0 when it is nullptr.
double number_field_in(const Json* object, std::string_view key);
// None when the key is missing or holds null, a list or an object. Else the
// value's format_json_scalar text, trimmed, cut to its longest prefix of an
// optional sign and decimal digits and read as a number; a prefix without a
// digit gives NaN ("5h" -> 5, "2.5" -> 2, "-" -> NaN).
std::optional<double> read_int_prefix_field(const Json& object, std::string_view key);

// True for a JSON number, and for a JSON text that, trimmed of white space,
// is not empty and reads as a finite decimal number; false otherwise.
bool is_json_number_like(const Json& value);
// The same under the name the settings code uses. Constrained to Json so
// that the text overload of text/values.hpp (strict, no trimming) keeps every
// text argument.
template <class T>
requires std::same_as<T, Json>
bool is_number_like(const T& value) { return is_json_number_like(value); }

// true, false, and the texts "true" and "false".
bool is_bool_like(const Json& value);

// Whether the value holds at most `limit` list elements and object members,
// all depths counted together (a scalar holds none). Walks without recursion
// and stops as soon as the count passes the limit.
bool json_entries_at_most(const Json& value, std::size_t limit);

// ---- times ----

// The member read as a time (time_value_to_millis, text/time.hpp); none for
// a missing member, null or anything that is no time.
std::optional<std::int64_t> instant_field(const Json& object, std::string_view key);
// instant_field of a member for which is_json_truthy holds; none for any
// other (so the epoch as the integer 0 reads as no time): a limit or time a
// request may leave unset with 0, "" or false.
std::optional<std::int64_t> truthy_instant_field(const Json& object, std::string_view key);

// ---- copies ----

// A copy of the member, or null when it is missing.
Json clone_field_value(const Json& object, std::string_view key);
// A copy of the value, or null for nothing.
Json clone_or_null(const Json* value);
// A copy of an object, or a new empty object for anything else.
Json clone_object_or_empty(const Json* value);
// The object items of a list, in order (other items dropped); anything that
// is not a list, a missing value included, gives an empty list.
std::vector<Json> read_object_list(const Json* value);
// Copies of every item of a list, in order; anything that is not a list, a
// missing value included, gives an empty list.
std::vector<Json> read_array_items(const Json* value);

// A copy of the member when present (null included), else the fallback.
Json clone_field_or(const Json& object, std::string_view key, Json fallback);
// A copy of the value when present and not null, else the fallback.
Json json_value_or_default(const Json* value, Json fallback);
// A copy of a list, or a new empty list for anything else.
Json clone_array_or_empty(const Json* value);
// A copy of the list under `key`, or an empty list when the key is missing or
// does not hold a list.
inline Json clone_json_array_field(const Json& object, std::string_view key) {
  return clone_array_or_empty(member_of(object, key));
}
// A copy of the object held under `key`, or a new empty object when the key
// is missing or holds anything but an object.
Json object_field_or_empty(const Json& object, std::string_view key);
// A new object with copies of the listed keys that `source` holds, in list
// order; a source that is not an object gives an empty object.
Json pick_json_fields(const Json& source, std::initializer_list<std::string_view> keys);
Json pick_json_fields(const Json& source, const std::vector<std::string>& keys);

// ---- edits ----

// A copy of the base (a new object when it is not one) with every member
// of the patch set over it in the patch's order; a member already present
// keeps its place.
Json merge_object_fields(const Json* base, const Json& patch);

// Appends `value` to the array `list` unless an equal value is already in it.
void push_back_if_absent(Json& list, const Json& value);

// Sets a member at the end of an object that does not hold the key yet (one
// that does gets the value in its place), without copying the other
// members. An object's members are pairs with a const key, so a plain
// insertion that must grow the storage copies every member's value, lists
// and objects deeply: appending a key to each row of a long list would copy
// the whole list. Here the storage grows by moving the values.
void append_json_member(Json& object, std::string key, Json value);

// Removes `key` from an object the way the stored objects keep their order:
// the last member takes the removed member's place, the others stay where
// they are. Nothing happens when the key is missing or `object` is no object.
void erase_key_moving_last(Json& object, const std::string& key);

// ---- equality ----

// Loose equality, used wherever list entries are found by id and stored
// fields are compared with request values. Two numbers are equal when equal
// as doubles (5 equals 5.0). A number and a text are equal when the text,
// trimmed of white space, reads as a decimal number of the same value (" 5"
// equals 5). Any other pair is equal only when both are the same JSON value:
// same kind and content, null only to null.
bool json_values_loosely_equal(const Json& a, const Json& b);
// As json_values_loosely_equal, except that the other pairs are compared by
// json_strictly_equal: objects key by key in any order of their keys, and an
// integer inside a list or object differs from a fraction (1 and 1.0).
bool json_values_loosely_equal_any_key_order(const Json& a, const Json& b);
// Equality of kind and content: integers and fractional numbers never match
// (1 vs 1.0), texts byte for byte, lists in order, objects key by key.
bool json_strictly_equal(const Json& a, const Json& b);
// Null counts as absent: different when exactly one side is present, or
// both are and they are not strictly equal.
bool json_values_differ(const Json* a, const Json* b);
// Nothing and null equal each other only; two texts byte for byte; lists
// and objects never; anything else compared as read_number_or_zero doubles.
bool compare_loose_values(const Json* a, const Json* b);
// Equal instants when both are times, else compare_loose_values.
bool compare_time_or_loose_values(const Json* a, const Json* b);
// The same instant (time_value_to_millis), or neither side reads as a time
// (a missing value included): two values that are no time are the same.
bool same_instant(const Json& a, const Json& b);
bool same_instant(const Json* a, const Json* b);

}  // namespace mirel
