// The values-as-text readers of text/json_fields.hpp (its text table).
#include <string>

#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"

namespace mirel {

// A missing member, one that is not a text and an empty text all give the same empty result.
std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Points into `object` without a copy, so it holds only while that member lives unchanged. Unlike
// text_member, it tells an empty text from a missing one.
const std::string* text_member_of(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> text_member_or_none(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> nonempty_text(const Json* value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key) {
  return nonempty_text(member_of(object, key));
}

// Booleans, null, lists and objects give none; an empty text is still a text.
std::optional<std::string> scalar_text(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return dump_json(*value);
  return std::nullopt;
}

// Only null and a missing value become empty: false or an empty list is written as its JSON.
std::string json_text_null_as_empty(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return dump_json(*value);
}

// Differs from json_text_null_as_empty in one case: a member that is there but null gives "null",
// and only a missing one gives the empty text.
std::string json_text_field(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  return dump_json(*value);
}

std::string json_value_text(const Json& value) {
  return value.is_string() ? value.get<std::string>() : dump_json(value);
}

// A missing value reads like a JSON null. Numbers pass through a double, so a whole number past
// 2^53 may come out with other digits.
std::string json_text_whole_as_integer(const Json* value) {
  if (!value) return "null";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return number_text_whole_as_integer(value->get<double>());
  return dump_json(*value);
}

std::string json_text_whole_as_integer_or_undefined(const Json* value) {
  return value ? json_text_whole_as_integer(*value) : std::string("undefined");
}

std::string json_text_numbers_exact(const Json* value) {
  if (!value || value->is_null()) return "null";
  if (value->is_number()) return number_text_exact(value->get<double>());
  if (value->is_string()) return value->get<std::string>();
  return dump_json(*value);
}

// Null, booleans, lists and objects end up empty, as a missing member does.
std::string scalar_text_field(const Json& object, std::string_view key) {
  return scalar_text(member_of(object, key)).value_or("");
}

std::string json_text_numbers_exact_or_undefined(const Json* value) {
  return value ? json_text_numbers_exact(value) : std::string("undefined");
}

// The shared base of the readers below that accept booleans. Null, lists and objects give none,
// and each caller decides what that becomes.
std::optional<std::string> format_json_scalar(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number()) return number_text_saturating(value->get<double>());
  if (value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// Folds none into the empty text; read_opt_string_field keeps the two apart.
std::string read_string_field(const Json& object, std::string_view key) {
  return format_json_scalar(member_of(object, key)).value_or("");
}

std::optional<std::string> read_opt_string_field(const Json& object, std::string_view key) {
  return format_json_scalar(member_of(object, key));
}

std::string format_js_text(const Json* value) {
  if (value == nullptr) return "undefined";
  // Must be tested before format_json_scalar, which gives none for null and would turn it into the
  // empty text, as happens to lists and objects.
  if (value->is_null()) return "null";
  return format_json_scalar(value).value_or("");
}

std::vector<std::string> read_string_list(const Json* value) {
  std::vector<std::string> texts;
  if (value == nullptr || !value->is_array()) return texts;
  for (const Json& item : *value) {
    // Items without a scalar text are skipped, so positions can shift: ["a", null, 5] gives two
    // texts, and the 5 is second.
    if (auto text = format_json_scalar(item)) texts.push_back(std::move(*text));
  }
  return texts;
}

std::string json_text_integers_kept(const Json* value) {
  if (value == nullptr || value->is_null()) return "null";
  if (value->is_string()) return value->get<std::string>();
  // Hands over the JSON number itself rather than a double, so a large integer is not rounded on
  // the way.
  if (value->is_number()) return json_number_text_integers_kept(*value);
  return value->dump();
}

std::string json_text_integers_kept_field(const Json& object, std::string_view key) {
  return json_text_integers_kept(member_of(object, key));
}

// Gives one text per item, nulls and nested values included, so the result keeps the array's
// length and positions, which read_string_list does not.
std::vector<std::string> strings_from_json_array(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  out.reserve(value->size());
  for (const Json& item : *value) out.push_back(json_text_whole_as_integer(item));
  return out;
}

// Counts code points, not bytes: a precomposed "é" is two bytes of UTF-8 but counts as one. A
// missing value or one that is not a text gives false.
bool is_text_up_to(const Json* value, std::size_t max_chars) {
  return value && value->is_string() && utf8_to_u32(value->get_ref<const std::string&>()).size() <= max_chars;
}

// Not the opposite of is_text_up_to: for a missing member or a number both give false, so this
// alone does not show that the member is a text.
bool text_member_longer_than(const Json& object, std::string_view key, std::size_t max_chars) {
  const std::string* text = text_member_of(object, key);
  return text != nullptr && utf8_to_u32(*text).size() > max_chars;
}

}  // namespace mirel
