/*
 * Checks the members of a request body against a table of rules and reduces the body to the keys
 * that table names. Checks run through first_broken_rule, which settles absent and null members
 * itself and hands every other value to kind_fault, where one switch picks the test for the rule's
 * kind. The shaping functions build on check_fields: one cuts the body in place before checking,
 * the others check first and then copy. Numeric texts are read by read_rule_number both when
 * checked and when converted for storing, so the two steps agree on the value. Nothing is kept
 * between calls, and only the not-future kinds depend on the clock.
 */
#include "http/field_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Ten minutes. The comparison in kind_fault is strict, so a time exactly this far ahead is already
// refused.
constexpr std::int64_t kFutureSlackMillis = 600'000;
constexpr std::size_t kMaxPhoneChars = 20;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// Tests single bytes against ASCII ranges, whatever the locale; the UTF-8 bytes of an accented
// letter are not word characters.
bool is_word_char(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_hex_char(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::size_t code_points(const std::string& text) { return utf8_to_u32(text).size(); }
// The value must hold a string, since get_ref throws on any other type; callers test is_string()
// first. The reference points into the value and lives no longer than it.
const std::string& text_of(const Json& value) { return value.get_ref<const std::string&>(); }

bool within(std::size_t n, std::optional<std::size_t> limit) { return !limit || n <= *limit; }

bool is_text_within(const Json& value, std::optional<std::size_t> max_chars, bool non_empty) {
  if (!value.is_string()) return false;
  // Empty text is settled before any decoding. Otherwise the limit counts code points: "phở" takes
  // 5 bytes in UTF-8 but fits a max_chars of 3.
  if (text_of(value).empty()) return !non_empty;
  return !max_chars || code_points(text_of(value)) <= *max_chars;
}

bool is_uuid(const Json& value) { return value.is_string() && is_uuid_text(text_of(value)); }

template <class Pred>
bool is_list_of(const Json& value, std::optional<std::size_t> max_count, Pred item_passes) {
  // The order matters: item tests run only on an array within its count, so an overlong list is
  // refused without visiting its items. An empty array passes.
  return value.is_array() && within(value.size(), max_count) && std::all_of(value.begin(), value.end(), item_passes);
}

// Looks at keys only: the values may be of any type, and an empty object passes.
bool is_address(const Json& value) {
  if (!value.is_object()) return false;
  for (auto it = value.begin(); it != value.end(); ++it)
    if (std::find(std::begin(kAddressKeys), std::end(kAddressKeys), it.key()) == std::end(kAddressKeys)) return false;
  return true;
}

// A page number: read as the number kinds read, without their amount bound,
// and at least `lowest`.
bool is_page_number(const Json& value, double lowest) {
  std::optional<double> n;
  if (value.is_number())
    n = value.get<double>();
  else if (value.is_string())
    n = parse_decimal_number(trim_unicode_whitespace(text_of(value)));
  // Infinities and NaN are refused here because the amount bound, which stops them for the other
  // numeric texts, is not applied. Nothing asks for a whole number, so 1.5 passes a `lowest` of 1.
  return n && std::isfinite(*n) && *n >= lowest;
}

// The number kinds: whether the reading (none: no reading) passes.
bool number_passes(const FieldRule& rule, std::optional<double> n) {
  if (!n) return false;
  const double v = *n;
  switch (rule.kind) {
    case FieldKind::NonNegativeNumber:
      return v >= 0;
    case FieldKind::WholeNumber:
      return v == std::trunc(v);
    case FieldKind::NumberOneOf:
      return std::find(rule.allowed.begin(), rule.allowed.end(), v) != rule.allowed.end();
    case FieldKind::WholeCount:
      // With a max_count of 5, the readings 0 and 5 pass, 2.5 fails the trunc test, and -1 and 6
      // fail the range.
      return v == std::trunc(v) && v >= 0 && (!rule.max_count || v <= static_cast<double>(*rule.max_count));
    default:
      return true;  // Number
  }
}

// The fault of a present, non-null value under its row, or none.
std::optional<FieldFault> kind_fault(const FieldRule& rule, const Json& value) {
  auto verdict = [](bool passes) { return passes ? std::nullopt : std::optional(FieldFault::WrongKind); };
  switch (rule.kind) {
    case FieldKind::Text:
      return verdict(is_text_within(value, rule.max_chars, false));
    case FieldKind::NonEmptyText:
      return verdict(is_text_within(value, rule.max_chars, true));
    case FieldKind::Phone:
      return verdict(value.is_string() && code_points(text_of(value)) <= kMaxPhoneChars &&
                     is_valid_phone_text(text_of(value)));
    case FieldKind::Uuid:
      return verdict(is_uuid(value));
    case FieldKind::TextOneOf:
      return verdict(value.is_string() && std::find(rule.allowed_texts.begin(), rule.allowed_texts.end(),
                                                    text_of(value)) != rule.allowed_texts.end());
    case FieldKind::Number:
    case FieldKind::NonNegativeNumber:
    case FieldKind::WholeNumber:
    case FieldKind::NumberOneOf:
    case FieldKind::WholeCount:
      // These kinds share one reading, with the amount bound already applied. A new kind of this
      // sort also needs its place in number_passes and in the switch of
      // pick_checked_fields_for_storing.
      return verdict(number_passes(rule, read_rule_number(value)));
    case FieldKind::PageNumber:
      return verdict(is_page_number(value, 1));
    case FieldKind::AnyPageNumber:
      return verdict(is_page_number(value, -std::numeric_limits<double>::infinity()));
    case FieldKind::JsonNumber:
      return verdict(value.is_number() && is_within_amount_bound(value.get<double>()));
    case FieldKind::UnboundedJsonNumber:
      return verdict(value.is_number());
    case FieldKind::JsonInteger:
      // is_number_integer() holds for signed and unsigned storage alike. Only the unsigned form
      // can exceed the signed range: 9223372036854775807 passes, 9223372036854775808 does not.
      return verdict(value.is_number_integer() &&
                     (!value.is_number_unsigned() ||
                      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    case FieldKind::Bool:
      return verdict(value.is_boolean());
    case FieldKind::BoolLike:
      return verdict(value.is_boolean() || (value.is_string() && (value == "true" || value == "false")));
    case FieldKind::Time:
      return verdict(normalize_time_value(value).has_value());
    case FieldKind::NotFutureTime:
    case FieldKind::NotFutureTimeWithMessage: {
      auto millis = time_value_to_millis(value);
      // An unreadable time is WrongKind for both kinds; only a readable one that is too late can
      // become FutureTime.
      if (!millis) return FieldFault::WrongKind;
      if (*millis < get_now_millis() + kFutureSlackMillis) return std::nullopt;
      return rule.kind == FieldKind::NotFutureTime ? FieldFault::WrongKind : FieldFault::FutureTime;
    }
    case FieldKind::Object:
      return verdict(value.is_object() && within(value.size(), rule.max_count));
    case FieldKind::Address:
      return verdict(is_address(value));
    case FieldKind::List:
      return verdict(is_list_of(value, rule.max_count, [](const Json&) { return true; }));
    case FieldKind::TextList:
      return verdict(is_list_of(value, rule.max_count, [](const Json& item) { return item.is_string(); }));
    case FieldKind::NonEmptyTextList:
      return verdict(is_list_of(value, rule.max_count,
                                [&](const Json& item) { return is_text_within(item, rule.max_chars, true); }));
    case FieldKind::UuidList:
      return verdict(is_list_of(value, rule.max_count, is_uuid));
    case FieldKind::NonEmptyUuidList:
      // empty() is false for a scalar such as 5, so it gets past the first test and is refused by
      // the array test in is_list_of.
      return verdict(!value.empty() && is_list_of(value, rule.max_count, is_uuid));
    case FieldKind::ObjectList:
      return verdict(is_list_of(value, std::nullopt, [](const Json& item) { return item.is_object(); }));
    case FieldKind::ObjectOrNullList:
      return verdict(
          is_list_of(value, std::nullopt, [](const Json& item) { return item.is_object() || item.is_null(); }));
  }
  // Every case above returns, so this is reached only by a kind the switch does not list, and its
  // value is refused.
  return FieldFault::WrongKind;
}

bool names_key(std::span<const FieldRule> rules, std::string_view key) {
  return std::any_of(rules.begin(), rules.end(), [&](const FieldRule& r) { return r.name == key; });
}

}  // namespace

// The result points at a row of `rules`, so the table must outlive it. A body that is not an
// object passes when no row is required.
std::optional<BrokenRule> first_broken_rule(const Json& body, std::span<const FieldRule> rules) {
  for (const FieldRule& rule : rules) {
    auto it = body.is_object() ? body.find(rule.name) : body.end();
    if (!body.is_object() || it == body.end()) {
      if (rule.required) return BrokenRule{&rule, FieldFault::Missing};
      continue;
    }
    // Null is settled before kind_fault, whose tests therefore never decide whether null is
    // allowed.
    if (it->is_null()) {
      if (rule.nullable) continue;
      return BrokenRule{&rule, FieldFault::Null};
    }
    if (auto fault = kind_fault(rule, *it)) return BrokenRule{&rule, *fault};
  }
  return std::nullopt;
}

ApiError field_refusal(const BrokenRule& broken) {
  if (broken.fault == FieldFault::FutureTime)
    return ApiError::code_message("validate", std::string(kFutureTimeMessage));
  return ApiError::code("validate");
}

Status check_fields(const Json& body, std::span<const FieldRule> rules) {
  if (auto broken = first_broken_rule(body, rules)) return fail(field_refusal(*broken));
  return {};
}

Status trim_and_check_fields(Json& body, std::span<const FieldRule> rules) {
  Json kept = Json::object();
  if (body.is_object()) {
    // Only values are moved out, so the keys and the iteration over `body` stay intact until the
    // assignment below.
    for (auto it = body.begin(); it != body.end(); ++it)
      if (names_key(rules, it.key())) kept[it.key()] = std::move(it.value());
  }
  // The body is replaced before the check, so a caller that gets a refusal is left with the
  // trimmed body, not the one sent.
  body = std::move(kept);
  return check_fields(body, rules);
}

Result<Json> pick_checked_fields(const Json& body, std::span<const FieldRule> rules) {
  if (auto ok = check_fields(body, rules); !ok) return fail(ok.error());
  Json out = Json::object();
  if (!body.is_object()) return out;
  for (const FieldRule& rule : rules) {
    // An absent optional key stays absent rather than becoming null, while a null that a nullable
    // row let through is copied as null.
    if (auto it = body.find(rule.name); it != body.end()) out[std::string(rule.name)] = *it;
  }
  return out;
}

std::optional<double> read_rule_number(const Json& value) {
  std::optional<double> n;
  if (value.is_number())
    n = value.get<double>();
  else if (value.is_string())
    n = parse_decimal_number(trim_unicode_whitespace(text_of(value)));
  if (!n || !is_within_amount_bound(*n)) return std::nullopt;
  return n;
}

// Tries each position for a mobile number, then falls back to the plain character set. "Tel
// 0912345678" passes by the match at position 4; "+84 912 345 678" passes by the fallback.
// "x09123456789" fails both: an eleventh digit follows the match, and "x" is outside the set.
bool is_valid_phone_text(std::string_view t) {
  if (t.empty()) return true;
  static constexpr std::string_view kSecond = "35789";
  // Written as p + 10 <= size because size - 10 would wrap around for texts shorter than ten
  // bytes.
  for (std::size_t p = 0; p + 10 <= t.size(); ++p) {
    if (t[p] != '0' || kSecond.find(t[p + 1]) == std::string_view::npos) continue;
    if (!std::all_of(t.begin() + p + 2, t.begin() + p + 10, is_ascii_digit)) continue;
    if (p + 10 == t.size() || !is_word_char(t[p + 10])) return true;
  }
  return std::all_of(t.begin(), t.end(), [](char c) {
    return is_ascii_digit(c) || c == '+' || c == '(' || c == ')' || c == '.' || c == ' ';
  });
}

bool is_uuid_text(std::string_view text) {
  // The length test comes first, so the fixed dash positions below always fall inside the text.
  // They split it into groups of 8, 4, 4, 4 and 12 digits.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? text[i] != '-' : !is_hex_char(text[i])) return false;
  }
  return true;
}

Result<Json> pick_checked_fields_for_storing(const Json& body, std::span<const FieldRule> rules) {
  auto picked = pick_checked_fields(body, rules);
  if (!picked) return picked;
  for (const FieldRule& rule : rules) {
    switch (rule.kind) {
      case FieldKind::Number:
      case FieldKind::NonNegativeNumber:
      case FieldKind::WholeNumber:
      case FieldKind::NumberOneOf:
      case FieldKind::WholeCount:
        // Leaves only the switch and goes on to the conversion, whereas the `continue` under
        // default moves to the next row. Page numbers, for example, keep the text they came with.
        break;
      default:
        continue;
    }
    auto it = picked->find(std::string(rule.name));
    // Absent members, nulls and JSON numbers stay as picked; only texts are converted.
    if (it == picked->end() || !it->is_string()) continue;
    if (std::optional<double> n = read_rule_number(*it)) *it = make_json_number(*n);
  }
  return picked;
}

}  // namespace mirel
