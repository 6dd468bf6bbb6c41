#pragma once
// Loosely typed JSON values from requests and records, read one way
// everywhere: as text, as numbers, as truth values; new record ids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The one strict reader of decimal number text: the whole text must be an
// optional sign followed either by digits with an optional point and fraction
// (at least one digit in all: "5.", ".5" and "5" read, "." does not) and an
// optional exponent (e or E, optional sign, digits), or by one of the words
// inf, infinity, nan in any letter case. No white space, no hexadecimal, no
// thousands separators, no locale. Values beyond the double range give
// infinities, values below it zero.
std::optional<double> parse_decimal_number(std::string_view text);
// True when parse_decimal_number reads the whole text.
inline bool is_number_like(std::string_view text) { return parse_decimal_number(text).has_value(); }

// The text without Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);
// True when the text is empty or only white space (as trim_unicode_whitespace).
inline bool is_blank_text(std::string_view text) { return trim_unicode_whitespace(text).empty(); }
// Every piece of the text between any of the (single-byte) separators, in
// order, empty pieces included: "a,,b" at "," gives "a", "", "b"; the empty
// text gives one empty piece.
std::vector<std::string_view> split_at_any(std::string_view text, std::string_view separators);

// Values as text: text/json_fields.hpp (one table of every rule).

// Nothing or null: false; booleans: themselves; numbers: not zero; strings:
// not empty; arrays and objects: true, also when empty.
bool is_json_truthy(const Json* value);
inline bool is_value_truthy(const Json& value) { return is_json_truthy(&value); }

// A number's value; a string trimmed of white space and read by
// parse_decimal_number (0 when it does not read); true 1, false 0; null,
// arrays and objects 0.
double read_json_f64(const Json& value);

// The largest magnitude of an amount, price or quantity taken from outside
// (a body, a stock count): far beyond any shop's figures, and small enough
// that a double holds every whole value up to it exactly and that sums of
// such values stay finite. Beyond it a body is refused.
inline constexpr double kMaxAmount = 1e15;
// True for a finite value of magnitude at most kMaxAmount (NaN false).
bool is_within_amount_bound(double value);
// True when a JSON number anywhere in the value (its members and items, at
// any depth) is not finite or beyond `max_magnitude` in magnitude; with an
// infinite bound, only non-finite numbers count.
bool holds_number_beyond(const Json& value, double max_magnitude);

// A whole value below 9e15 in magnitude becomes a JSON integer (-0.0 gives
// 0); any other finite value a JSON float; NaN and infinities null.
Json make_json_number(double value);
// make_json_number for a finite value; a value that is not finite stays a
// JSON float, which the record store refuses to write. For running totals
// (a contact's debt, a stock after a move) that must never be stored as null.
Json make_json_total(double value);
// A finite value as a JSON float (a whole value too); NaN and infinities null.
Json finite_or_null(double value);

// Money worked out step by step (offsets, kept excess, order payments): a
// value that is not whole is rounded to six decimals, halves away from zero;
// a whole value (and an infinity) stays as it is, NaN stays NaN.
double round6(double value);
// Two such amounts agree when both are finite and differ by at most 0.000001.
bool amounts_agree(double a, double b);

// Quantities (of stock, of a line, of a unit) worked out on the decimals
// they are written with (the fewest that read back as each), so that goods
// that go out and come back in parts leave the stock as it was.
//
// quantity_sum gives the double nearest the exact decimal sum: 0.1 and 0.2
// make 0.3 (never 0.30000000000000004), and 9.7 with 0.1 and then 0.2 makes
// 10. Whole quantities add as doubles do. When either is not finite, or has
// more decimals than a double holds on its scale (beyond kMaxAmount units of
// the last decimal), the plain sum.
double quantity_sum(double a, double b);
// What is left of the quantity `had` once `taken` is taken: quantity_sum of
// `had` and -`taken`, so 0.3 less 0.1 is 0.2 (never 0.19999999999999998) and
// the rest of a line, taken in turn, leaves exactly 0; a negative answer
// means more was taken than there was.
double quantity_left(double had, double taken);
// The product of a quantity and a factor (a unit's ratio to its base unit, a
// component's quantity per unit of its line) on their decimals: the double
// nearest the exact product, which has at most the decimals of both
// together, so 0.1 x 3 is 0.3 (never 0.30000000000000004). When either is
// not finite, or the exact product does not fit a double's whole units
// (more than 2^53 units of its last decimal), the plain product.
double quantity_times(double quantity, double factor);

// A unit's ratio to its base unit as a divisor and factor: a ratio that is
// zero, negative or not finite reads as 1, so stock is never divided by 0 and
// no quantity or cost turns infinite or null.
double usable_unit_ratio(double ratio);
// The member "ratioToBaseUnit" of a product row read as read_json_f64
// (missing: 0), then by usable_unit_ratio.
double unit_ratio_of(const Json& row);

// A double cut toward zero to a signed 64-bit integer, saturating at the
// range's ends; NaN gives 0.
std::int64_t saturating_trunc_to_i64(double value);

// The value of a signed 64-bit decimal integer text ("+5", "-12", "7": an
// optional sign, then digits only), or none (also when out of range).
std::optional<std::int64_t> parse_signed_integer_text(std::string_view text);

// The row offset of a list page, clamped to [0, int64 max] so that no page
// number overflows: index x size for a 0-based index (below 0 gives 0), and
// (number - 1) x size for a 1-based page number (below 1 gives 0). Every
// paged list takes its offset from one of these.
std::int64_t saturating_page_offset(std::int64_t page_index, std::int64_t page_size);
std::int64_t saturating_page_number_offset(std::int64_t page_number, std::int64_t page_size);

// A new version 4 UUID: 36 characters, lower-case hexadecimal in groups of
// 8-4-4-4-12, from a cryptographically strong per-thread generator.
std::string generate_uuid();

// The digits with the separator before every digit that has a multiple of
// three digits after it: ("1234567", '.') -> "1.234.567".
std::string group_digits(std::string_view digits, char separator);

}  // namespace mirel
