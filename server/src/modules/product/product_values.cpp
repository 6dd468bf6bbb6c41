/*
 * Reads loosely typed JSON: looks members up, turns values into texts, numbers and lists, and
 * compares two values strictly. Lookups go through member_of, which hands back a pointer into the
 * caller's JSON or null; the helpers that take a pointer accept that null, so a lookup can be
 * passed on unchecked. Results are copies that outlive the source, apart from that pointer. The
 * one function that reaches the database is the shop lookup at the end.
 */
#include "modules/product/product_values.hpp"

#include <cmath>

#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

std::string json_value_to_text(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) {
    const double number = value.get<double>();
    // Infinity equals its own truncation, so without the finite check it would come out as
    // saturated digits; 1e20 is finite and does saturate, to 9223372036854775807.
    if (std::isfinite(number) && number == std::trunc(number))
      return std::to_string(saturating_trunc_to_i64(number));
    if (value.is_number_float()) return Json(number).dump();
    return value.dump();
  }
  return value.dump();
}

std::string json_value_to_text(const Json* value) { return value ? json_value_to_text(*value) : "null"; }

Json json_value_or_default(const Json* value, Json fallback) {
  // Only absence and null give way to the fallback: false, 0 and an empty text are kept.
  if (value && !value->is_null()) return *value;
  return fallback;
}

// The pointer aliases `object`: it must not outlive it or be used after the member is erased, and
// a temporary must not be passed.
const Json* member_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::vector<std::string> strings_from_json_array(const Json* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  out.reserve(value->size());
  for (const Json& item : *value) out.push_back(json_value_to_text(item));
  return out;
}

std::string join_property_values(const Json* properties) {
  if (!properties || !properties->is_array()) return {};
  std::string out;
  bool first = true;
  for (const Json& entry : *properties) {
    if (!first) out.push_back(' ');
    // Cleared before the skip below, so an empty entry still gets its separator: "a", null, "b"
    // gives "a", two spaces, "b".
    first = false;
    const Json* value = member_of(entry, "value");
    if (!value || value->is_null()) continue;
    // Numbers keep their JSON form here, so 2.0 gives "2.0" where json_value_to_text gives "2".
    out += value->is_string() ? value->get<std::string>() : value->dump();
  }
  return out;
}

std::optional<std::string> scalar_json_text(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  return std::nullopt;
}

std::int64_t count_search_words(std::string_view text) {
  std::int64_t words = 0;
  bool in_word = false;
  for (char32_t c : utf8_to_u32(text)) {
    if (is_unicode_whitespace(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words < 1 ? 1 : words;
}

std::vector<Json> rows_in_id_order(const std::vector<std::string>& ids, const std::vector<Json>& rows) {
  std::vector<Json> out;
  if (rows.empty()) return out;
  for (const std::string& id : ids) {
    for (const Json& row : rows) {
      const Json* pid = member_of(row, "productId");
      // A row whose productId is missing or no text matches only an empty id.
      const bool match = pid && pid->is_string() ? pid->get_ref<const std::string&>() == id : id.empty();
      if (match) {
        out.push_back(row);
        // Stops at the first match; an id listed twice still gives its row twice.
        break;
      }
    }
  }
  return out;
}

Json clone_array_or_empty(const Json* value) {
  if (value && value->is_array()) return *value;
  return Json::array();
}

bool json_strictly_equal(const Json& a, const Json& b) {
  const bool a_int = a.is_number_integer();
  const bool b_int = b.is_number_integer();
  if (a.is_number() && b.is_number()) {
    if (a_int != b_int) return false;
    if (a_int) {
      // A non-negative integer may be stored signed or unsigned depending on how it was made, so
      // mixed pairs need the comparison below.
      if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
      // One side beyond the signed range can never equal the other.
      const Json& s = a.is_number_unsigned() ? b : a;
      const Json& u = a.is_number_unsigned() ? a : b;
      // The sign test must come first: -1 cast to unsigned would equal 18446744073709551615.
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<double>() == b.get<double>();
  }
  // Has to follow the number branch, since signed and unsigned integers are different types even
  // when both hold 5.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_strictly_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes and unique keys, finding each key of a in b is enough; key order plays no
    // part.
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
  // Both sides are absent here; returning now also keeps the dereferences below off null pointers.
  if (!has_a) return false;
  return !json_strictly_equal(*a, *b);
}

std::int64_t read_product_kind(const Json* value) {
  return saturating_trunc_to_i64(value ? read_json_f64(*value) : 0.0);
}

std::string text_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> nonempty_text_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

Result<Json> find_shop_or_not_auth(DbConn& conn, std::string_view shop_id) {
  auto row = select_row_by_pk(conn, "Shops", shop_id);
  // A store failure is passed on as it is, so it stays distinct from a shop that does not exist.
  if (!row) return fail(row.error());
  if (!*row) return fail(ApiError::not_auth());
  return std::move(**row);
}

}  // namespace mirel
