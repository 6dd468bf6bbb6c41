#pragma once
// Readers of JSON record fields shared by every module.
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "text/values.hpp"

namespace mirel {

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

// A copy of the object held under `key`, or a new empty object when the key
// is missing or holds anything but an object.
Json object_field_or_empty(const Json& object, std::string_view key);

}  // namespace mirel
