#pragma once
// The contact module's request check: each route lists the body keys it
// accepts as FieldRule entries; the checker drops every other key and checks
// the rest kind by kind. Every failure is the one code "validate", which
// names neither the key nor the reason. No database, no state.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

enum class FieldKind {
  Text,              // min_chars..max_chars code points; allow_empty, allow_null
  Phone,             // at most 20 characters passing is_valid_phone_text; allow_empty: null and "" pass
  Bool,              // true, false, "true" or "false"
  Number,            // a number or a trimmed number text; min, max, allowed_values, whole_only, allow_null
  Object,            // any object; allow_null
  Address,           // an object of address keys only; allow_null
  TextList,          // min_count..max_count non-empty texts of at most max_item_chars (0: any)
  IdList,            // min_count..max_count UUID texts
  ObjectList,        // a list of objects
  ObjectOrNullList,  // a list of objects or nulls
  Time,              // a value normalize_time_value reads; allow_null
  Id,                // a UUID text
  OneOf,             // one of allowed_texts; allow_null
};

// One rule. Build with designated initializers, in member order:
//   {.name = "fullName", .kind = FieldKind::Text, .required = true, .min_chars = 1, .max_chars = 255}
struct FieldRule {
  std::string_view name;
  FieldKind kind = FieldKind::Text;
  bool required = false;
  bool allow_null = false;
  bool allow_empty = false;
  std::size_t min_chars = 0;
  std::optional<std::size_t> max_chars = std::nullopt;
  std::optional<double> min = std::nullopt;
  std::optional<double> max = std::nullopt;
  std::vector<double> allowed_values = {};
  bool whole_only = false;
  std::size_t min_count = 0;
  std::optional<std::size_t> max_count = std::nullopt;
  std::size_t max_item_chars = 0;
  std::vector<std::string_view> allowed_texts = {};
};

// Checks the body in place: a body that is no object becomes an empty
// object; keys no rule names are removed (the others keep their order); then
// each rule in order: a present value must pass its kind, a missing key
// fails only a required rule. The first failure is "validate". Values are
// never rewritten.
Status validate_contact_request_fields(Json& body, std::span<const FieldRule> rules);

// A phone text: empty; or holding a Vietnamese mobile number (0, one of
// 3 5 7 8 9, eight more digits, not followed by a letter, digit or "_");
// or made only of digits, "+", "(", ")", "." and spaces.
bool is_valid_phone_text(std::string_view text);

// Exactly 36 bytes: "-" at the 9th, 14th, 19th and 24th, hexadecimal digits
// of either case elsewhere. No version or variant is checked.
bool is_uuid_text(std::string_view text);
bool is_uuid_value(const Json& value);

// A JSON number, or a text that trimmed reads as parse_decimal_number;
// none for anything else (blank texts included).
std::optional<double> read_rule_number(const Json& value);

// The code of every refusal of the checker.
inline ApiError validate_error() { return ApiError::code("validate"); }

}  // namespace mirel
