/*
 * Reads, copies, edits and compares JSON values, settling what a missing, null or wrongly typed
 * value counts as, so callers need no checks of their own. A read by key mostly goes through
 * member_of, and the pointer it gives passes to a converter that decides by kind: number, truth
 * value, time, list or object. Results returned as pointers or references look into the caller's
 * object or a static constant, so they must not outlive that object or a change to its members;
 * the copying functions return values of their own. The equalities range from strict to loose and
 * hand pairs they do not settle to one another.
 */
#include "text/json_fields.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "text/ascii_digit.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

// ---- members ----

const Json* member_of(const Json& object, std::string_view key) {
  // A list, text or null passed as the object acts like an object without the key, so a nested
  // read can use a previous result unchecked.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // A member that holds null still gives a pointer; nullptr means the key is absent. Callers that
  // treat both alike must test is_null themselves.
  return it == object.end() ? nullptr : &*it;
}

const Json* non_null_member_of(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

const Json& field_or_null(const Json& object, std::string_view key) {
  // Static, so the returned reference stays valid after the call; a local null would be gone
  // before the caller read it.
  static const Json kNull = nullptr;
  const Json* value = member_of(object, key);
  return value ? *value : kNull;
}

double number_field(const Json& object, std::string_view key) { return read_json_f64(field_or_null(object, key)); }

std::int64_t integer_field(const Json& object, std::string_view key) {
  return saturating_trunc_to_i64(number_field(object, key));
}

bool truthy_field(const Json& object, std::string_view key) { return is_json_truthy(member_of(object, key)); }

std::string text_member_or(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* value = member_of(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

const Json* truthy_member_of(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return is_json_truthy(value) ? value : nullptr;
}

const Json& truthy_member_or(const Json& first, const Json& second, std::string_view key) {
  const Json* own = truthy_member_of(first, key);
  // The second object's member is not tested for truth: 0 in the first and "" in the second gives
  // "".
  return own != nullptr ? *own : field_or_null(second, key);
}

const Json* get_object_field(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json& object_field_or_null(const Json& object, std::string_view key) {
  static const Json kNull = nullptr;
  const Json& value = field_or_null(object, key);
  return value.is_object() ? value : kNull;
}

const Json& array_field_or_empty(const Json& object, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* list = member_of(object, key);
  return list && list->is_array() ? *list : kEmpty;
}

bool has_array_items(const Json* value) { return value != nullptr && value->is_array() && !value->empty(); }

const Json* nonempty_array_member(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return has_array_items(value) ? value : nullptr;
}

bool has_several_items(const Json& object, std::string_view key) {
  const Json* list = member_of(object, key);
  return list != nullptr && list->is_array() && list->size() > 1;
}

// ---- numbers ----

double read_number_or_zero(const Json* value) {
  if (value == nullptr) return 0.0;
  // Kinds are listed here so that null, lists and objects get their 0 from the last line and do
  // not depend on read_json_f64.
  if (value->is_number() || value->is_string() || value->is_boolean()) return read_json_f64(*value);
  return 0.0;
}

double read_number_unreadable_nan(const Json* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number()) return value->get<double>();
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_string()) {
    auto parsed = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
    // NaN lets a caller tell "abc" from a real "0", which number_field reads alike. NaN equals
    // nothing, itself included, so test it with std::isnan.
    return parsed ? *parsed : std::numeric_limits<double>::quiet_NaN();
  }
  return 0.0;
}

double number_field_unreadable_nan(const Json& object, std::string_view key) {
  return read_number_unreadable_nan(member_of(object, key));
}

std::int64_t read_integer_or_zero(const Json* value) { return saturating_trunc_to_i64(read_number_or_zero(value)); }

std::optional<double> number_if_readable(const Json& value) {
  if (value.is_number() || value.is_boolean()) return read_json_f64(value);
  if (value.is_string()) return parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<double> present_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return read_json_f64(*value);
  if (value->is_string()) return parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<double> present_number_field(const Json& object, std::string_view key) {
  return present_number(member_of(object, key));
}

double read_number_or_nan(const Json* value) {
  // Null has to be caught before the call below, which would turn it into 0.
  if (value == nullptr || value->is_null()) return std::nan("");
  return read_number_or_zero(value);
}

double number_field_or_nan(const Json& object, std::string_view key) {
  return read_number_or_nan(member_of(object, key));
}

double number_field_numbers_only(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

std::int64_t integer_field_integers_only(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  // is_number_integer holds for signed and unsigned storage alike, so a large unsigned value gets
  // past this test and needs the next one.
  if (value == nullptr || !value->is_number_integer()) return 0;
  // Without this range test 9223372036854775808, one past the signed maximum, would be converted
  // to a negative number instead of giving 0.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return 0;
  return value->get<std::int64_t>();
}

double number_field_in(const Json* object, std::string_view key) {
  return object != nullptr && object->is_object() ? number_field(*object, key) : 0.0;
}

// Takes the leading whole number of a value's text. For "-12.5kg" the sign moves end to 1, the
// digits move it to 3, and "-12" is read as -12. An empty optional means there was no scalar to
// read; NaN means there was one without leading digits.
std::optional<double> read_int_prefix_field(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // Kept in a named local because trimmed is a view into this string and is used until the end of
  // the function.
  const std::optional<std::string> text = format_json_scalar(*it);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_unicode_whitespace(*text);
  std::size_t end = 0;
  if (end < trimmed.size() && (trimmed[end] == '+' || trimmed[end] == '-')) ++end;
  // Marks where digits must begin, after any sign. If end has not moved past it, as with "+" or
  // "true", there is no digit to read.
  const std::size_t digits_from = end;
  while (end < trimmed.size() && is_ascii_digit(trimmed[end])) ++end;
  if (end == digits_from) return std::numeric_limits<double>::quiet_NaN();
  // strtod reads the sign and digits alone; a long run of digits still
  // reads as the nearest double.
  return std::strtod(std::string(trimmed.substr(0, end)).c_str(), nullptr);
}

bool is_json_number_like(const Json& value) {
  if (value.is_number()) return true;
  if (!value.is_string()) return false;
  std::string_view text = trim_unicode_whitespace(value.get_ref<const std::string&>());
  if (text.empty()) return false;
  auto number = parse_decimal_number(text);
  // parse_decimal_number also reads "nan" and "inf", so the finite test is what refuses them.
  return number && std::isfinite(*number);
}

std::optional<Json> first_truthy_value(std::initializer_list<const Json*> values) {
  for (const Json* value : values)
    if (is_json_truthy(value)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> instant_field(const Json& object, std::string_view key) {
  const Json* value = member_of(object, key);
  return value == nullptr ? std::nullopt : time_value_to_millis(*value);
}

std::optional<std::int64_t> truthy_instant_field(const Json& object, std::string_view key) {
  const Json* value = truthy_member_of(object, key);
  return value == nullptr ? std::nullopt : time_value_to_millis(*value);
}

bool is_bool_like(const Json& value) {
  if (value.is_boolean()) return true;
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  // The match is exact, without trimming or case folding: "True" and " true" are not accepted.
  return text == "true" || text == "false";
}

// Uses its own stack, so deep nesting cannot exhaust the call stack. For [1,[2,3]] the outer list
// adds 2 and the inner one 2 more: a limit of 4 passes, a limit of 3 fails.
bool json_entries_at_most(const Json& value, std::size_t limit) {
  std::size_t count = 0;
  std::vector<const Json*> pending = {&value};
  while (!pending.empty()) {
    const Json* next = pending.back();
    pending.pop_back();
    if (!next->is_structured()) continue;
    count += next->size();
    // Tested before the children are pushed, so the number of pointers ever pushed stays within
    // limit plus one, however large a single list is.
    if (count > limit) return false;
    for (const Json& item : *next) pending.push_back(&item);
  }
  return true;
}

// ---- copies ----

Json clone_field_value(const Json& object, std::string_view key) { return clone_or_null(member_of(object, key)); }

Json clone_field_or(const Json& object, std::string_view key, Json fallback) {
  const Json* value = member_of(object, key);
  return value != nullptr ? *value : std::move(fallback);
}

Json clone_or_null(const Json* value) { return value == nullptr ? Json(nullptr) : *value; }

Json clone_object_or_empty(const Json* value) {
  return value != nullptr && value->is_object() ? *value : Json::object();
}

std::vector<Json> read_object_list(const Json* value) {
  std::vector<Json> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const Json& item : *value)
    if (item.is_object()) out.push_back(item);
  return out;
}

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
// Shared by both public overloads, whose key lists differ in type. A key missing from the source
// is left out, not written as null, and a key listed twice is stored once.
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

std::vector<Json> read_array_items(const Json* value) {
  if (value == nullptr || !value->is_array()) return {};
  return std::vector<Json>(value->begin(), value->end());
}

// ---- edits ----

void push_back_if_absent(Json& list, const Json& value) {
  // Compares with the library's ==, which matches numbers across kinds: a list holding 1 does not
  // gain 1.0.
  for (const Json& item : list)
    if (item == value) return;
  list.push_back(value);
}

// The merge is one level deep: a nested object in the patch replaces the base's whole, and a null
// in the patch is stored, not taken as a removal. Base {a:1,b:2} with patch {b:3,c:4} gives
// {a:1,b:3,c:4}.
Json merge_object_fields(const Json* base, const Json& patch) {
  Json merged = clone_object_or_empty(base);
  if (!patch.is_object()) return merged;
  for (auto it = patch.begin(); it != patch.end(); ++it) merged[it.key()] = it.value();
  return merged;
}

void append_json_member(Json& object, std::string key, Json value) {
  // Anything that is not an object is discarded here and replaced by an empty object before the
  // member is added.
  if (!object.is_object()) object = Json::object();
  // The emplace_back at the end does not look for duplicates, so this lookup is what keeps keys
  // unique. The const_cast is allowed because object itself is not const.
  if (Json* present = const_cast<Json*>(member_of(object, key))) {
    *present = std::move(value);
    return;
  }
  auto& members = object.get_ref<Json::object_t&>();
  // Growth is done by hand only when the storage is full; otherwise the final emplace_back has a
  // free slot and moves no member.
  if (members.size() == members.capacity()) {
    Json::object_t grown;
    // Doubling keeps repeated appends cheap, and the added 1 gives an empty object its first slot:
    // 0 members reserve 1, 4 reserve 9.
    grown.reserve(members.size() * 2 + 1);
    // The key is const inside the pair and has to be copied; the value, which may be a deep tree,
    // is moved.
    for (auto& member : members) grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
  }
  members.emplace_back(std::move(key), std::move(value));
}

// Rebuilds the object by moving values into a new one. Erasing b from {a,b,c,d} gives {a,d,c};
// erasing d gives {a,b,c}.
void erase_key_moving_last(Json& object, const std::string& key) {
  if (!object.is_object() || !object.contains(key)) return;
  Json out = Json::object();
  auto last = std::prev(object.end());
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Stops before the last member: its value has either been moved into the gap already or is
    // itself the one being removed.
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
  // Comparing as doubles loses precision beyond 2^53: 9007199254740993 and 9007199254740992 count
  // as equal here.
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_number() && b.is_string()) {
    auto v = parse_decimal_number(trim_unicode_whitespace(b.get_ref<const std::string&>()));
    return v && *v == a.get<double>();
  }
  // Swaps the sides so the number comes first; the swapped pair is settled by the branch above, so
  // this recurses once.
  if (a.is_string() && b.is_number()) return json_values_loosely_equal(b, a);
  return a == b;
}

bool json_values_loosely_equal_any_key_order(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  // True for a number paired with a text, in either order. A number against a boolean, null, list
  // or object goes on to the strict comparison and is unequal.
  if (a.is_number() != b.is_number() && (a.is_string() || b.is_string())) return json_values_loosely_equal(a, b);
  return json_strictly_equal(a, b);
}

bool json_strictly_equal(const Json& a, const Json& b) {
  // Numbers are handled before the type test below because signed and unsigned integers have
  // different types, yet a signed 5 must equal an unsigned 5.
  if (a.is_number() && b.is_number()) {
    const bool a_int = a.is_number_integer();
    if (a_int != b.is_number_integer()) return false;
    if (!a_int) return a.get<double>() == b.get<double>();
    // With the same storage on both sides, == compares the full 64 bits without going through a
    // double.
    if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
    // One side beyond the signed range can never equal the other.
    const Json& s = a.is_number_unsigned() ? b : a;
    const Json& u = a.is_number_unsigned() ? a : b;
    // The sign test must come first: cast to unsigned, -1 becomes 18446744073709551615 and would
    // match that value.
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
    // Equal sizes, together with finding each key of a in b, prove that the key sets are the same,
    // so b needs no walk of its own.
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
  // Both sides are absent or null here, so there is no difference and nothing to dereference
  // below.
  if (!has_a) return false;
  return !json_strictly_equal(*a, *b);
}

bool compare_loose_values(const Json* a, const Json* b) {
  bool a_null = a == nullptr || a->is_null();
  bool b_null = b == nullptr || b->is_null();
  if (a_null || b_null) return a_null && b_null;
  if (a->is_string() && b->is_string()) return a->get_ref<const std::string&>() == b->get_ref<const std::string&>();
  // Keeps lists and objects from being read as 0 below, where they would equal 0 or false.
  if (a->is_object() || b->is_object() || a->is_array() || b->is_array()) return false;
  // At least one side is a number or boolean here, since two texts were settled above. So true
  // equals 1 and "1", and a text that does not read as a number equals 0.
  return read_number_or_zero(a) == read_number_or_zero(b);
}

bool compare_time_or_loose_values(const Json* a, const Json* b) {
  auto millis = [](const Json* value) -> std::optional<std::int64_t> {
    if (value == nullptr) return std::nullopt;
    return time_value_to_millis(*value);
  };
  auto ta = millis(a);
  auto tb = millis(b);
  // When just one side reads as a time, the instants are ignored and the raw values are compared.
  if (ta && tb) return *ta == *tb;
  return compare_loose_values(a, b);
}

// Compares optionals: two empty ones are equal, and an empty one never equals a time, not even
// instant 0.
bool same_instant(const Json& a, const Json& b) { return time_value_to_millis(a) == time_value_to_millis(b); }

bool same_instant(const Json* a, const Json* b) {
  auto millis = [](const Json* v) { return v == nullptr ? std::nullopt : time_value_to_millis(*v); };
  return millis(a) == millis(b);
}

}  // namespace mirel
