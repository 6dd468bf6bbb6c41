#pragma once
// Small value helpers shared by the product catalogue's files: JSON values
// as texts and numbers, list copies, strict JSON equality and the shop row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// null -> "null"; a number with no fractional part -> its digits as a
// signed 64-bit integer (saturating), another number -> the JSON writer's
// shortest form; a string -> itself; anything else -> its compact JSON.
// 2.0 -> "2", 2.5 -> "2.5", true -> "true".
std::string json_value_to_text(const Json& value);
std::string json_value_to_text(const Json* value);

// A copy of the value when present and not null, else the default.
Json json_value_or_default(const Json* value, Json fallback);

// The member of an object, or none (also when `object` is no object).
const Json* member_of(const Json& object, std::string_view key);

// json_value_to_text of each element of a list; anything else gives none.
std::vector<std::string> strings_from_json_array(const Json* value);

// The `value` texts of a properties list joined with one space (a missing
// or null value and an entry that is no object count as the empty text).
std::string join_property_values(const Json* properties);

// A number as its JSON text, a string as itself; anything else none.
std::optional<std::string> scalar_json_text(const Json* value);

// Number of non-empty pieces between Unicode white space; at least 1.
std::int64_t count_search_words(std::string_view text);

// For each id in order, a copy of the first row whose `productId` is that
// text; ids without a row are skipped.
std::vector<Json> rows_in_id_order(const std::vector<std::string>& ids, const std::vector<Json>& rows);

// Copies of a list's items, or an empty list for anything else.
Json clone_array_or_empty(const Json* value);

// Equality of kind and content: integers and fractional numbers never match
// (1 vs 1.0), texts byte for byte, lists in order, objects key by key.
bool json_strictly_equal(const Json& a, const Json& b);
// Null counts as absent: different when exactly one side is present, or
// both are and they are not strictly equal.
bool json_values_differ(const Json* a, const Json* b);

// A product kind as the rules compare it: read_json_f64 cut toward zero
// (saturating, NaN 0).
std::int64_t read_product_kind(const Json* value);

// The text of a member when it is a JSON string, else the empty text.
std::string text_member(const Json& object, std::string_view key);
// A non-empty JSON string under the key, or none.
std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key);

// The shop's row by its key; a missing row is the not-auth error.
Result<Json> find_shop_or_not_auth(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
