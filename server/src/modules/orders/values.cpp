/*
 * Turns loosely typed JSON into texts, numbers, copies and comparisons. A null pointer stands for
 * an absent member, so the result of member_of can be passed straight in. The text readers build
 * on format_json_scalar, the numeric ones on read_number_or_zero, and merging on
 * clone_object_or_empty, so a change in one of these reaches the callers above it.
 */
#include "modules/orders/values.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {


std::optional<std::string> format_json_scalar(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  // Integers pass through double as well, so above 2^53 neighbouring values can end up with the
  // same text.
  if (value->is_number()) return number_text_saturating(value->get<double>());
  if (value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::string format_js_text(const Json* value) {
  if (value == nullptr) return "undefined";
  if (value->is_null()) return "null";
  return format_json_scalar(value).value_or("");
}

std::string classify_key(const Json& record) {
  // Records without a classifyId all share the key "undefined", while an explicit null gives
  // "null".
  return record.is_object() ? format_js_text(member_of(record, "classifyId")) : "undefined";
}

const Json* get_object_field(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* rent_value_if_truthy(const Json* value) { return is_json_truthy(value) ? value : nullptr; }

bool has_array_items(const Json* value) { return value != nullptr && value->is_array() && !value->empty(); }

std::string read_string_field(const Json& object, std::string_view key) {
  return format_json_scalar(member_of(object, key)).value_or("");
}

// Keeps an absent member (none) apart from an empty text, which read_string_field cannot do.
std::optional<std::string> read_opt_string_field(const Json& object, std::string_view key) {
  return format_json_scalar(member_of(object, key));
}

std::vector<std::string> read_string_list(const Json* value) {
  std::vector<std::string> texts;
  if (value == nullptr || !value->is_array()) return texts;
  for (const Json& item : *value) {
    // Skipped items close the gap: [1, null, "a"] gives "1", "a", so positions need not match the
    // source list.
    if (auto text = format_json_scalar(item)) texts.push_back(std::move(*text));
  }
  return texts;
}

double read_number_or_zero(const Json* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number() || value->is_string() || value->is_boolean()) return read_json_f64(*value);
  return 0.0;
}

double read_number_or_nan(const Json* value) {
  // Only an absent or null value becomes NaN; a list or an object still reads as 0.
  if (value == nullptr || value->is_null()) return std::nan("");
  return read_number_or_zero(value);
}

double read_f64_field(const Json& object, std::string_view key) { return read_number_or_zero(member_of(object, key)); }

double read_f64_in_value(const Json* value, std::string_view key) {
  return value != nullptr && value->is_object() ? read_f64_field(*value, key) : 0.0;
}


Json clone_field_value(const Json& object, std::string_view key) { return clone_or_null(member_of(object, key)); }

Json clone_or_null(const Json* value) { return value == nullptr ? Json(nullptr) : *value; }

Json clone_object_or_empty(const Json* value) {
  return value != nullptr && value->is_object() ? *value : Json::object();
}

Json merge_object_fields(const Json* base, const Json& patch) {
  Json merged = clone_object_or_empty(base);
  if (!patch.is_object()) return merged;
  // The merge is one level deep: {"a":{"x":1}} patched with {"a":{"y":2}} gives {"a":{"y":2}}. A
  // null in the patch is stored as null and does not remove the member.
  for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
  return merged;
}

bool compare_loose_values(const Json* a, const Json* b) {
  bool a_null = a == nullptr || a->is_null();
  bool b_null = b == nullptr || b->is_null();
  if (a_null || b_null) return a_null && b_null;
  if (a->is_string() && b->is_string()) return a->get_ref<const std::string&>() == b->get_ref<const std::string&>();
  // What is left is a mixed pair or two non-text scalars, compared as numbers: "5" equals 5 and
  // true equals 1. Two texts were settled above, so "1" and "1.0" differ.
  if (a->is_object() || b->is_object() || a->is_array() || b->is_array()) return false;
  return read_number_or_zero(a) == read_number_or_zero(b);
}

bool compare_time_or_loose_values(const Json* a, const Json* b) {
  auto millis = [](const Json* value) -> std::optional<std::int64_t> {
    if (value == nullptr) return std::nullopt;
    return time_value_to_millis(*value);
  };
  auto ta = millis(a);
  auto tb = millis(b);
  // Two different spellings of one instant are equal here. If only one side reads as a time, the
  // loose comparison decides.
  if (ta && tb) return *ta == *tb;
  return compare_loose_values(a, b);
}

}  // namespace mirel
