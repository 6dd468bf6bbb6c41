#pragma once
// The one layer of readers of JSON records, bodies and event payloads:
// members of objects, values as text, numbers and truth values, copies of
// lists and objects, picks of known keys, and the two equalities. Every
// module reads members through these; before writing a reader of its own, a
// module finds its rule here.
//
// Value-to-text readers. Each gives a JSON string's own contents; they differ
// only in what they make of other values (v: a value or nullptr for a missing
// member; o, k: an object and a key):
//
//   reader                          null    missing  12     2.0    true    [1,2]
//   text_member(o, k)               ""      ""       ""     ""     ""      ""       only strings
//   scalar_text(v)                  none    none     "12"   "2.0"  none    none     strings and numbers
//   json_text_null_as_empty(v)      ""      ""       "12"   "2.0"  "true"  "[1,2]"  null is empty
//   json_text_field(o, k)           "null"  ""       "12"   "2.0"  "true"  "[1,2]"  only missing is empty
//   json_text_whole_as_integer(v)   "null"  "null"   "12"   "2"    "true"  "[1,2]"  2.0 reads as 2
//
// Numbers are written as the JSON writer writes them (2.5 -> "2.5"); other
// values as compact JSON text. A reader with yet another rule gets a row here,
// named for its difference.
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
// The member of an object, or a shared null (also when `object` is no object).
const Json& field_or_null(const Json& object, std::string_view key);
// read_json_f64 / is_json_truthy of a member (a missing member reads as null:
// 0 and false).
double number_field(const Json& object, std::string_view key);
// number_field cut toward zero to a signed 64-bit integer, saturating at the
// range's ends (NaN gives 0): a status, kind or count read from a record.
std::int64_t integer_field(const Json& object, std::string_view key);
bool truthy_field(const Json& object, std::string_view key);

// The list under the key, or a shared empty list (no copy).
const Json& array_field_or_empty(const Json& object, std::string_view key);

// ---- values as text (see the table above) ----

// The member when it is a JSON string, else the empty text.
std::string text_member(const Json& object, std::string_view key);
// A non-empty JSON string under the key, or none.
std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key);
// A string as itself, a number as its JSON text; none for anything else.
std::optional<std::string> scalar_text(const Json* value);
// Null and a missing value give the empty text; anything else its JSON text.
std::string json_text_null_as_empty(const Json* value);
inline std::string json_text_null_as_empty(const Json& value) { return json_text_null_as_empty(&value); }
// A present member as its JSON text (null "null"); a missing one, or an
// `object` that is no object, the empty text.
std::string json_text_field(const Json& object, std::string_view key);
// Like json_text_field of a present member, except that a number with no
// fractional part is written as a signed 64-bit integer (saturating):
// 2.0 -> "2"; a missing value gives "null".
std::string json_text_whole_as_integer(const Json* value);
inline std::string json_text_whole_as_integer(const Json& value) { return json_text_whole_as_integer(&value); }
// json_text_whole_as_integer of each element of a list; anything else gives
// no texts.
std::vector<std::string> strings_from_json_array(const Json* value);

// A JSON string of at most `max_chars` code points (the empty text
// included); false for a missing value and for anything but a string.
bool is_text_up_to(const Json* value, std::size_t max_chars);
inline bool is_text_up_to(const Json& value, std::size_t max_chars) { return is_text_up_to(&value, max_chars); }

// ---- numbers ----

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

// ---- copies ----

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
// Equality of kind and content: integers and fractional numbers never match
// (1 vs 1.0), texts byte for byte, lists in order, objects key by key.
bool json_strictly_equal(const Json& a, const Json& b);
// Null counts as absent: different when exactly one side is present, or
// both are and they are not strictly equal.
bool json_values_differ(const Json* a, const Json* b);

}  // namespace mirel
