/*
 * Checks a request body against a table of rules, looking up each rule's key in turn and stopping
 * at the first that fails. Absent and null values are settled before the kind is looked at.
 * Sanitizing strips the body first and then runs the same check, so the caller is left with the
 * stripped body even when an error comes back.
 */
#include "modules/orders/fields.hpp"

#include <cmath>
#include <optional>

#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kFutureSlackMillis = 600'000;

// The number a rule kind reads: a JSON number, or a text that parses once
// trimmed; none otherwise.
std::optional<double> rule_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  return std::nullopt;
}

bool fits_kind(const Json& value, OrderFieldKind kind) {
  switch (kind) {
    case OrderFieldKind::Number:
      return rule_number(value).has_value();
    case OrderFieldKind::NonNegative: {
      auto n = rule_number(value);
      // Every ordered comparison with NaN is false, which is how NaN fails here.
      return n && *n >= 0;
    }
    case OrderFieldKind::Whole: {
      auto n = rule_number(value);
      // 3.0 leaves 0 and passes, 2.5 leaves 0.5 and fails.
      return n && std::isfinite(*n) && *n - std::trunc(*n) == 0;
    }
    case OrderFieldKind::Boolean:
      return value.is_boolean() || (value.is_string() && (value == "true" || value == "false"));
    case OrderFieldKind::Text:
      return value.is_string();
    case OrderFieldKind::Time:
      return normalize_time_value(value).has_value();
    case OrderFieldKind::NotFutureTime:
      return false;  // checked by the caller
    case OrderFieldKind::List:
      return value.is_array();
    case OrderFieldKind::Object:
      return value.is_object();
  }
  return false;
}

Status check_not_future(const Json& value) {
  auto millis = time_value_to_millis(value);
  if (!millis) return fail_code("validate");
  // The bound itself is refused: with now at 1000000, a time of 1599999 passes and 1600000 does
  // not.
  if (*millis >= get_now_millis() + kFutureSlackMillis) {
    return fail_message("validate", "Thời gian không được phép ở tương lai!");
  }
  return {};
}

}  // namespace

Status validate_body_fields(const Json& body, std::span<const OrderFieldRule> rules) {
  for (const OrderFieldRule& rule : rules) {
    // A body that is not an object counts as one without keys: a required rule fails, the others
    // pass.
    auto it = body.is_object() ? body.find(rule.name) : body.end();
    if (!body.is_object() || it == body.end()) {
      if (rule.required) return fail_code("validate");
      continue;
    }
    if (it->is_null()) {
      if (rule.nullable) continue;
      return fail_code("validate");
    }
    if (rule.kind == OrderFieldKind::NotFutureTime) {
      if (auto ok = check_not_future(*it); !ok) return ok;
      continue;
    }
    if (!fits_kind(*it, rule.kind)) return fail_code("validate");
  }
  return {};
}

Status sanitize_body_fields(Json& body, std::span<const OrderFieldRule> rules) {
  Json kept = Json::object();
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      for (const OrderFieldRule& rule : rules) {
        if (rule.name == it.key()) {
          kept[it.key()] = std::move(it.value());
          // Stopping at the first match matters, as a second rule of the same name would move from
          // an already emptied value.
          break;
        }
      }
    }
  }
  body = std::move(kept);
  return validate_body_fields(body, rules);
}

}  // namespace mirel
