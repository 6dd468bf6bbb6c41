#pragma once
// The one rule table of request bodies. A route lists the body keys it
// reads as FieldRule rows, in the order they are checked; first_broken_rule
// walks them and names the first row the body breaks. Modules answer that
// row with the code "validate" (check_fields and the two shaping forms
// below); bind_json_body answers it with its plain-text 422. No database,
// no state; the clock only for the not-future times.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// What a present, non-null value must be. The number kinds read a JSON
// number, or a text that, trimmed of white space, reads as
// parse_decimal_number; a reading that is not finite (the texts "inf",
// "Infinity", "nan") or beyond kMaxAmount (text/values.hpp) in magnitude is
// no reading, so every number kind refuses it. The kinds differ in which
// readings they take.
enum class FieldKind {
  // Texts (code points counted, not bytes).
  Text,          // any text; at most max_chars when set
  NonEmptyText,  // a text of at least one character; at most max_chars when set
  Phone,         // a text of at most 20 characters that is_valid_phone_text takes ("" passes)
  Uuid,          // a text that is_uuid_text takes
  TextOneOf,     // a text equal to one of `allowed_texts` (letter case counts)
  // Numbers.
  Number,             // any reading
  NonNegativeNumber,  // a reading not below 0
  WholeNumber,        // a reading without a fractional part
  NumberOneOf,        // a reading equal to one of `allowed`
  WholeCount,         // a whole reading from 0 to max_count (no upper end when unset)
  PageNumber,         // a page counted from 1: a number or numeric text of at least 1, any
                      // finite size (not bounded by kMaxAmount: a page past the end is empty)
  AnyPageNumber,      // a number or numeric text of any finite size, below 1 too (lists that
                      // read such a page as their first)
  JsonNumber,         // a JSON number (no text) within kMaxAmount in magnitude
  UnboundedJsonNumber,  // a JSON number (no text) of any size: a fact stored as sent, never
                        // summed or stored as an amount (a shop's tax facts: its area, staff)
  JsonInteger,        // a JSON integer (no text, no float: 1.0 is refused) that fits a signed
                      // 64-bit integer; not bounded by kMaxAmount (an id, not an amount)
  // Flags and times.
  Bool,                      // true or false
  BoolLike,                  // true, false, "true" or "false"
  Time,                      // a value normalize_time_value reads
  NotFutureTime,             // a value time_value_to_millis reads, earlier than now + 10 minutes
  NotFutureTimeWithMessage,  // the same; a later time is refused with kFutureTimeMessage
  // Objects and lists.
  Object,            // any object; at most max_count keys when set
  Address,           // an object whose keys are all address keys (kAddressKeys)
  List,              // a list of at most max_count items (any list when unset)
  TextList,          // a list of at most max_count texts (empty texts too)
  NonEmptyTextList,  // a list of at most max_count non-empty texts, each of at most max_chars
  UuidList,          // a list of at most max_count texts that is_uuid_text takes
  NonEmptyUuidList,  // the same with at least one item
  ObjectList,        // a list of objects
  ObjectOrNullList,  // a list of objects and nulls
};

// One row. A missing key breaks only a required row; null breaks every row
// that is not nullable, whatever its kind. Build positionally
// ({"contactId", FieldKind::Text, true, false}) or with designated
// initializers in member order:
//   {.name = "fullName", .kind = FieldKind::NonEmptyText, .required = true, .max_chars = 255}
struct FieldRule {
  std::string_view name = {};
  FieldKind kind = FieldKind::Text;
  bool required = false;
  bool nullable = false;
  std::optional<std::size_t> max_chars = std::nullopt;  // texts; each item of NonEmptyTextList
  std::optional<std::size_t> max_count = std::nullopt;  // the lists; Object's keys; WholeCount's upper end
  std::span<const double> allowed = {};                 // NumberOneOf
  std::span<const std::string_view> allowed_texts = {};  // TextOneOf
};

inline constexpr std::string_view kAddressKeys[] = {"ward",     "gmap",         "detail",         "province",
                                                    "district", "shortAddress", "twoLevelAddress"};
inline constexpr std::string_view kFutureTimeMessage = "Thời gian không được phép ở tương lai!";

enum class FieldFault {
  Missing,     // a required key is absent (or the body is no object)
  Null,        // null under a row that is not nullable
  WrongKind,   // a value its kind refuses
  FutureTime,  // a NotFutureTimeWithMessage time at or after now + 10 minutes
};

struct BrokenRule {
  const FieldRule* rule;
  FieldFault fault;
};

// The checker: the first row, in table order, that the body breaks, or none.
// A body that is not an object holds no key. Keys no row names are not
// looked at.
std::optional<BrokenRule> first_broken_rule(const Json& body, std::span<const FieldRule> rules);

// The module answer of a broken row: "validate", with kFutureTimeMessage
// for a FutureTime fault and no message otherwise.
ApiError field_refusal(const BrokenRule& broken);

// first_broken_rule answered with field_refusal; the body is not changed.
Status check_fields(const Json& body, std::span<const FieldRule> rules);
// Cuts the body down to the keys a row names, keeping the body's own key
// order (a body that is not an object becomes an empty object), then
// check_fields.
Status trim_and_check_fields(Json& body, std::span<const FieldRule> rules);
// check_fields, then a new object of the named keys the body holds, in row
// order, values copied unchanged.
Result<Json> pick_checked_fields(const Json& body, std::span<const FieldRule> rules);
// pick_checked_fields for a copy that is stored as it is: each picked member
// of a kind that reads numeric texts (Number, NonNegativeNumber,
// WholeNumber, NumberOneOf, WholeCount) that holds a text becomes the number
// read_rule_number reads from it (make_json_number), so " 250000 " is stored
// as 250000: the record store reads number texts strictly, untrimmed.
Result<Json> pick_checked_fields_for_storing(const Json& body, std::span<const FieldRule> rules);

// The number the number kinds read, or none: none for a blank text, a text
// that does not read, and a reading that is not finite or whose magnitude
// is beyond kMaxAmount.
std::optional<double> read_rule_number(const Json& value);

// A phone text: empty; or holding a Vietnamese mobile number (0, one of
// 3 5 7 8 9, eight more digits, not followed by a letter, digit or "_");
// or made only of digits, "+", "(", ")", "." and spaces.
bool is_valid_phone_text(std::string_view text);

// Exactly 36 bytes: "-" at the 9th, 14th, 19th and 24th, hexadecimal digits
// of either case elsewhere. No version or variant is checked.
bool is_uuid_text(std::string_view text);

}  // namespace mirel
