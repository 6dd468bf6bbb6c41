#pragma once
// Request field rules of the order routes: a static table of rules names the
// body keys, the kind each must hold, and whether it is required or may be
// null. The first broken rule answers "validate"; no answer names the field.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

enum class OrderFieldKind : std::uint8_t {
  Number = 0,       // a number, or a text that reads as one
  NonNegative = 1,  // the same, not below 0 (NaN fails)
  Whole = 2,        // the same, with no fractional part (NaN and inf fail)
  Boolean = 3,      // a boolean, or exactly "true" / "false"
  Text = 4,
  Time = 5,           // a value normalize_time_value accepts
  NotFutureTime = 6,  // a time earlier than now plus 10 minutes
  List = 7,
  Object = 8,
};

struct OrderFieldRule {
  std::string_view name;
  OrderFieldKind kind;
  bool required;
  bool nullable;
};

// The error of the first broken rule, in table order; keys no rule names
// are not looked at.
Status validate_body_fields(const Json& body, std::span<const OrderFieldRule> rules);

// Drops every key no rule names (the others keep their order), then
// validate_body_fields. A body that is not an object becomes an empty one.
Status sanitize_body_fields(Json& body, std::span<const OrderFieldRule> rules);

}  // namespace mirel
