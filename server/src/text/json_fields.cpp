#include "text/json_fields.hpp"

#include <cmath>

#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

// ---- members ----

const Json* member_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& field_or_null(const Json& object, std::string_view key) {
  static const Json kNull = nullptr;
  const Json* value = member_of(object, key);
  return value ? *value : kNull;
}

double number_field(const Json& object, std::string_view key) { return read_json_f64(field_or_null(object, key)); }

std::int64_t integer_field(const Json& object, std::string_view key) {
  return saturating_trunc_to_i64(number_field(object, key));
}

bool truthy_field(const Json& object, std::string_view key) { return is_json_truthy(member_of(object, key)); }

const Json& array_field_or_empty(const Json& object, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* list = member_of(object, key);
  return list && list->is_array() ? *list : kEmpty;
}

// ---- values as text ----

std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> scalar_text(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return dump_json(*value);
  return std::nullopt;
}

std::string json_text_null_as_empty(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return dump_json(*value);
}

std::string json_text_field(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  return dump_json(*value);
}

std::string json_text_whole_as_integer(const Json* value) {
  if (!value) return "null";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) {
    const double number = value->get<double>();
    if (std::isfinite(number) && number == std::trunc(number)) return std::to_string(saturating_trunc_to_i64(number));
    if (value->is_number_float()) return dump_json(Json(number));
  }
  return dump_json(*value);
}

std::vector<std::string> strings_from_json_array(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  out.reserve(value->size());
  for (const Json& item : *value) out.push_back(json_text_whole_as_integer(item));
  return out;
}

bool is_text_up_to(const Json* value, std::size_t max_chars) {
  return value && value->is_string() && utf8_to_u32(value->get_ref<const std::string&>()).size() <= max_chars;
}

// ---- numbers ----

bool is_json_number_like(const Json& value) {
  if (value.is_number()) return true;
  if (!value.is_string()) return false;
  std::string_view text = trim_unicode_whitespace(value.get_ref<const std::string&>());
  if (text.empty()) return false;
  auto number = parse_decimal_number(text);
  return number && std::isfinite(*number);
}

bool is_bool_like(const Json& value) {
  if (value.is_boolean()) return true;
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return text == "true" || text == "false";
}

bool json_entries_at_most(const Json& value, std::size_t limit) {
  std::size_t count = 0;
  std::vector<const Json*> pending = {&value};
  while (!pending.empty()) {
    const Json* next = pending.back();
    pending.pop_back();
    if (!next->is_structured()) continue;
    count += next->size();
    if (count > limit) return false;
    for (const Json& item : *next) pending.push_back(&item);
  }
  return true;
}

// ---- copies ----

Json json_value_or_default(const Json* value, Json fallback) {
  if (value && !value->is_null()) return *value;
  return fallback;
}

Json clone_array_or_empty(const Json* value) {
  if (value && value->is_array()) return *value;
  return Json::array();
}

Json object_field_or_empty(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (value && value->is_object()) return *value;
  return Json::object();
}

namespace {
template <class Keys>
Json pick_fields(const Json& source, const Keys& keys) {
  Json out = Json::object();
  if (!source.is_object()) return out;
  for (const auto& key : keys) {
    auto it = source.find(key);
    if (it != source.end()) out[std::string(key)] = *it;
  }
  return out;
}
}  // namespace

Json pick_json_fields(const Json& source, std::initializer_list<std::string_view> keys) {
  return pick_fields(source, keys);
}

Json pick_json_fields(const Json& source, const std::vector<std::string>& keys) { return pick_fields(source, keys); }

// ---- edits ----

void erase_key_moving_last(Json& object, const std::string& key) {
  if (!object.is_object() || !object.contains(key)) return;
  Json out = Json::object();
  auto last = std::prev(object.end());
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it == last) break;
    if (it.key() == key)
      out[last.key()] = std::move(last.value());
    else
      out[it.key()] = std::move(it.value());
  }
  object = std::move(out);
}

// ---- equality ----

bool json_values_loosely_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_number() && b.is_string()) {
    auto v = parse_decimal_number(trim_unicode_whitespace(b.get_ref<const std::string&>()));
    return v && *v == a.get<double>();
  }
  if (a.is_string() && b.is_number()) return json_values_loosely_equal(b, a);
  return a == b;
}

bool json_strictly_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    const bool a_int = a.is_number_integer();
    if (a_int != b.is_number_integer()) return false;
    if (!a_int) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
    // One side beyond the signed range can never equal the other.
    const Json& s = a.is_number_unsigned() ? b : a;
    const Json& u = a.is_number_unsigned() ? a : b;
    return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_strictly_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_strictly_equal(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

bool json_values_differ(const Json* a, const Json* b) {
  const bool has_a = a && !a->is_null();
  const bool has_b = b && !b->is_null();
  if (has_a != has_b) return true;
  if (!has_a) return false;
  return !json_strictly_equal(*a, *b);
}

}  // namespace mirel
