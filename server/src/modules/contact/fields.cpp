/*
 * Checks a request body against a route's rules and answers in pass or fail only.
 * validate_contact_request_fields first reduces the body to the named keys, then sends each
 * present value through value_passes, which picks one small predicate by the rule's kind. Those
 * predicates read the value and never change it. The phone, UUID and number readers at the end
 * carry no rule of their own, so they can also be called outside a check.
 */
#include "modules/contact/fields.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A closed list: an address holding a key outside it is refused whole, so a new address part has
// to be added here before a route can accept it.
constexpr std::string_view kAddressKeys[] = {"ward",     "gmap",         "detail",         "province",
                                             "district", "shortAddress", "twoLevelAddress"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of non-ASCII UTF-8 characters give false here, so an accented letter directly after a
// phone number counts as a boundary, unlike "a" or "_".
bool is_ascii_alnum_or_underscore(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Limits count code points, not bytes: "Hà" takes 3 bytes but counts as 2.
std::size_t char_count(const std::string& text) { return utf8_to_u32(text).size(); }

bool text_passes(const FieldRule& rule, const Json& value) {
  if (value.is_null()) return rule.allow_null;
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // Emptiness is settled before the length limits: with allow_empty, "" passes even when min_chars
  // is 1; without it, "" fails even when min_chars is 0.
  if (text.empty()) return rule.allow_empty;
  const std::size_t n = char_count(text);
  return n >= rule.min_chars && (!rule.max_chars || n <= *rule.max_chars);
}

bool number_passes(const FieldRule& rule, const Json& value) {
  if (value.is_null()) return rule.allow_null;
  auto number = read_rule_number(value);
  if (!number) return false;
  const double v = *number;
  if (rule.min && v < *rule.min) return false;
  if (rule.max && v > *rule.max) return false;
  // Whole means no fractional part, not an integer type: 3.0 and the text "3" pass, 2.5 fails.
  if (rule.whole_only && std::trunc(v) != v) return false;
  // An empty allowed_values sets no restriction; otherwise the match is exact equality of doubles,
  // after min and max have also been met.
  if (!rule.allowed_values.empty() &&
      std::find(rule.allowed_values.begin(), rule.allowed_values.end(), v) == rule.allowed_values.end())
    return false;
  return true;
}

bool list_count_passes(const FieldRule& rule, const Json& value) {
  // A null is no list and fails here, whatever allow_null says.
  if (!value.is_array()) return false;
  return value.size() >= rule.min_count && (!rule.max_count || value.size() <= *rule.max_count);
}

bool text_list_passes(const FieldRule& rule, const Json& value) {
  if (!list_count_passes(rule, value)) return false;
  return std::all_of(value.begin(), value.end(), [&](const Json& item) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) return false;
    return rule.max_item_chars == 0 || char_count(item.get_ref<const std::string&>()) <= rule.max_item_chars;
  });
}

bool address_passes(const FieldRule& rule, const Json& value) {
  if (value.is_null()) return rule.allow_null;
  if (!value.is_object()) return false;
  // Only the keys are checked. The values may be of any JSON type, and an object without keys
  // passes.
  for (auto it = value.begin(); it != value.end(); ++it)
    if (std::find(std::begin(kAddressKeys), std::end(kAddressKeys), it.key()) == std::end(kAddressKeys)) return false;
  return true;
}

bool list_of_passes(const Json& value, bool allow_null_items) {
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(),
                     [&](const Json& item) { return item.is_object() || (allow_null_items && item.is_null()); });
}

bool value_passes(const FieldRule& rule, const Json& value) {
  switch (rule.kind) {
    case FieldKind::Text:
      return text_passes(rule, value);
    case FieldKind::Phone:
      // For this kind allow_empty decides null as well as ""; allow_null is not consulted.
      if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return rule.allow_empty;
      return value.is_string() && char_count(value.get_ref<const std::string&>()) <= 20 &&
             is_valid_phone_text(value.get_ref<const std::string&>());
    case FieldKind::Bool:
      return value.is_boolean() || (value.is_string() && (value == "true" || value == "false"));
    case FieldKind::Number:
      return number_passes(rule, value);
    case FieldKind::Object:
      return value.is_object() || (value.is_null() && rule.allow_null);
    case FieldKind::Address:
      return address_passes(rule, value);
    case FieldKind::TextList:
      return text_list_passes(rule, value);
    case FieldKind::IdList:
      // With min_count 0 an empty list passes, because all_of over no items is true.
      return list_count_passes(rule, value) && std::all_of(value.begin(), value.end(), is_uuid_value);
    case FieldKind::ObjectList:
      return list_of_passes(value, false);
    case FieldKind::ObjectOrNullList:
      return list_of_passes(value, true);
    case FieldKind::Time:
      // The normalised time is used only as proof that the value can be read; the body keeps what
      // was sent.
      return value.is_null() ? rule.allow_null : normalize_time_value(value).has_value();
    case FieldKind::Id:
      return is_uuid_value(value);
    case FieldKind::OneOf:
      if (value.is_null()) return rule.allow_null;
      return value.is_string() && std::find(rule.allowed_texts.begin(), rule.allowed_texts.end(),
                                            value.get_ref<const std::string&>()) != rule.allowed_texts.end();
  }
  // Reached only by a kind value outside the enumerators above, which is refused.
  return false;
}

}  // namespace

Status validate_contact_request_fields(Json& body, std::span<const FieldRule> rules) {
  if (!body.is_object()) body = Json::object();
  Json kept = Json::object();
  // Values are moved, not copied, into the kept object, so the old body is unusable until it is
  // replaced below. That replacement happens before any rule runs, so even a refused body comes
  // back already reduced.
  for (auto it = body.begin(); it != body.end(); ++it) {
    const bool named = std::any_of(rules.begin(), rules.end(), [&](const FieldRule& r) { return r.name == it.key(); });
    if (named) kept[it.key()] = std::move(it.value());
  }
  body = std::move(kept);
  for (const FieldRule& rule : rules) {
    auto it = body.find(rule.name);
    if (it == body.end()) {
      // Required concerns the key alone: a present null still passes a required rule whose kind
      // and flags accept null.
      if (rule.required) return fail(validate_error());
      continue;
    }
    if (!value_passes(rule, *it)) return fail(validate_error());
  }
  return {};
}

bool is_valid_phone_text(std::string_view t) {
  if (t.empty()) return true;
  static constexpr std::string_view kSecond = "35789";
  // Tries every start p that leaves ten bytes: a 12-byte text gives p = 0, 1 and 2, a 9-byte text
  // none. Writing the bound as p + 10 avoids the unsigned underflow that size() - 10 would bring.
  for (std::size_t p = 0; p + 10 <= t.size(); ++p) {
    if (t[p] != '0' || kSecond.find(t[p + 1]) == std::string_view::npos) continue;
    if (!std::all_of(t.begin() + p + 2, t.begin() + p + 10, is_ascii_digit)) continue;
    // An eleventh digit or a letter rules out this window, not the whole text: the search goes on,
    // and a text of digits alone still passes the last test.
    if (p + 10 == t.size() || !is_ascii_alnum_or_underscore(t[p + 10])) return true;
  }
  // Lets through numbers of other shapes, such as "+84 (28) 1234", which hold no mobile number.
  return std::all_of(t.begin(), t.end(), [](char c) {
    return is_ascii_digit(c) || c == '+' || c == '(' || c == ')' || c == '.' || c == ' ';
  });
}

bool is_uuid_text(std::string_view text) {
  // The length check comes first so that the loop covers exactly the 8-4-4-4-12 layout, whose
  // dashes fall at offsets 8, 13, 18 and 23.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

bool is_uuid_value(const Json& value) { return value.is_string() && is_uuid_text(value.get_ref<const std::string&>()); }

std::optional<double> read_rule_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  // The trimmed view points into the string held by value, so nothing is copied: " 12 " is parsed
  // as "12".
  std::string_view text = trim_unicode_whitespace(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return parse_decimal_number(text);
}

}  // namespace mirel
