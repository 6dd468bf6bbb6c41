#pragma once
// Small value helpers of the shop-settings code.
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lib/api_error.hpp"
#include "lib/json.hpp"
#include "store/db.hpp"
#include "text/values.hpp"

namespace mirel {

// The Shops row of the id; NOT_EXIST_SHOP (code alone) when there is none.
Result<Json> get_shop_or_not_exist(DbConn& conn, std::string_view shop_id);

// True for a JSON number, and for a JSON text that, trimmed of white space,
// is not empty and reads as a finite decimal number; false otherwise.
bool is_json_number_like(const Json& value);
// The same under the name the shop-settings code uses. Constrained to Json
// so that the text overload of text/values.hpp (strict, no trimming) keeps
// every text argument.
template <class T>
  requires std::same_as<T, Json>
bool is_number_like(const T& value) {
  return is_json_number_like(value);
}

// A new object with copies of the listed keys that `source` holds, in list
// order; a source that is not an object gives an empty object.
Json pick_json_fields(const Json& source, std::initializer_list<std::string_view> keys);
Json pick_json_fields(const Json& source, const std::vector<std::string>& keys);

// A copy of the list under `key`, or an empty list when the key is missing or
// does not hold a list.
Json clone_json_array_field(const Json& object, std::string_view key);

}  // namespace mirel
