#pragma once
// The one place where a number becomes text, and where a number typed by a
// person (a sheet cell, a phone) is read back. Each rule is one function
// named for what sets it apart; a caller picks the rule its text must
// follow, and a new rule gets a row here rather than a private formatter or
// reader in a module. (JSON members are read by text/json_fields.hpp; the
// strict decimal reader under all of these is parse_decimal_number,
// text/values.hpp.)
//
// Plain numbers (no grouping):
//
//   rule                            2.0   2.5    1e19                   1e21        1e-7         -0   NaN    inf
//   number_text_saturating(d)       "2"   "2.5"  "9223372036854775807"  "1" 21x"0"  "0.0000001"  "0"  "NaN"  "inf"
//   number_text_exact(d)            "2"   "2.5"  "1" 19x"0"             "1" 21x"0"  "0.0000001"  "0"  "NaN"  "inf"
//   number_text_whole_as_integer(d) "2"   "2.5"  "9223372036854775807"  saturates   "1e-07"      "0"  "null" "null"
//
// JSON numbers, where an integer and a float of the same value may differ:
//
//   json_number_text_integers_kept(n)  an integer its own digits (one beyond
//                                      the signed range as number_text_exact),
//                                      a float as number_text_exact
//   json_number_text_for_display(n)    an integer its digits (saturating at the
//                                      signed maximum), a float as
//                                      number_text_saturating but for
//                                      "Infinity" / "-Infinity"
//
// Amounts with digit groups (the Vietnamese form unless said otherwise):
//
//   rule                              1234567.5      1234.5678    1.9996   -0.0004  decimals
//   money_text(d)                     "1.234.567,5"  "1.234,5678" "1,9996" "-0,0004" all, over number_text_saturating
//   money_text_three_places(d)        "1.234.567,5"  "1.234,568"  "2"      "0"     rounded to 3, halves away from 0
//   money_text_two_places(d)          "1.234.567,5"  "1.234,57"   "2"      "0"     rounded to 2, halves away from 0
//   money_text_six_then_three(d)      "1.234.567,5"  "1.234,568"  "2"      "-0"    rounded to 6, then shown at 3
//   money_text_balance(d)             "1.234.567,5"  "1.234,568"  "1,1"    "-0"    thousandths of the fraction
//   grouped_amount_text(d)            "1,234,567.5"  "1,234.5678" "1.9996" "-0.0004" all; "," groups, "." decimals
//   quantity_text_three_places(d)     "1234567.5"    "1234.568"   "2"      "-0"    rounded to 3, no groups
//
// Typed texts read back (white space as trim_unicode_whitespace):
//
//   rule                             " 5 "  "1.500"  "1.234,5"  "1,234.5"  "12,5"  "5e3"  "inf"  "5 đ"
//   read_finite_decimal_text(t)      5      1.5      none       none       none    5000   none   none
//   read_grouped_number_text(t)      5      1500     1234.5     1234.5     12.5    53     none   5      (letters dropped)
//   read_integer_prefix(t)           5      1        1          1          12      5      none   5      (int64, none beyond)
//
//   is_plain_decimal_text(t)         [sign] digits [. digits], untrimmed: "-5.25" yes, "5." and ".5" no
//   is_digits_text(t)                one or more ASCII digits, nothing else
//   is_grouped_number_text(t,g,d)    digits grouped by g in threes, optional d and digits
//   is_exact_integer_value(v)        whole and at most 2^53 - 1 in magnitude
//
// Phones typed into a cell or a field:
//
//   split_phone_numbers(t)           pieces at line feeds , ; without white space and ( ) - .;
//                                    "+84..." and 11-character "84..." become "0...", nine digits get a 0
//   phone_digits_10_to_15(t)         the digits of t when there are 10 to 15 of them, else ""
//   split_phone_digits_10_to_15(t)   nine characters without a leading 0 get it; pieces at line feeds , ;
//                                    as phone_digits_10_to_15, empty ones dropped
//   phone_text_without_whitespace(t) t without white space; a masked "..." phone as it is
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// ---- plain numbers ----

// A finite whole value below 1e21 in magnitude gives its 64-bit integer
// digits (saturating at the signed range's ends; -0 gives "0"); any other
// finite value the shortest positional decimal that reads back the same (no
// exponent); "NaN", "inf", "-inf" for the others.
std::string number_text_saturating(double value);

// As number_text_saturating, except that a whole value below 1e21 gives the
// exact digits of that integer, never saturating (1e19 -> "1" and 19 zeros).
std::string number_text_exact(double value);

// A finite whole value gives its 64-bit integer digits (saturating, any
// magnitude); any other value the text the JSON writer gives (2.5 -> "2.5",
// 1e-7 -> "1e-07", NaN and infinities "null").
std::string number_text_whole_as_integer(double value);

// ---- JSON numbers ----

// A JSON integer its own digits; an unsigned integer beyond the signed range
// and every float as number_text_exact of its double.
std::string json_number_text_integers_kept(const Json& number);

// A JSON integer its digits, an unsigned one beyond the signed range the
// signed maximum; a float as number_text_saturating, except that the
// infinities are "Infinity" and "-Infinity".
std::string json_number_text_for_display(const Json& number);

// ---- amounts ----

// number_text_saturating with "." between groups of three digits of the
// whole part and "," before the decimals (every decimal kept).
std::string money_text(double value);

// The amount rounded to three decimals (halves away from zero): the whole
// part grouped with "." (saturating at the unsigned 64-bit maximum), then
// "," and the decimals without trailing zeros; "-" only when the rounded
// amount is not zero. 1500000 -> "1.500.000", 999.9996 -> "1.000". A value
// that is not finite is written by number_text_exact.
std::string money_text_three_places(double value);
// The amount rounded to two decimals (halves away from zero): the whole part
// grouped with "." (saturating), then "," and the cents without trailing
// zeros unless they are 0; "-" only when the rounded amount is not zero.
// 1000.05 -> "1.000,05", -12.1 -> "-12,1", -0.001 -> "0"; NaN gives "0".
std::string money_text_two_places(double value);

// The whole part grouped with "." (beyond the signed 64-bit range, and for
// NaN and infinities, its largest value), then, when the fraction rounded to
// six decimals shows at three places, "," and those places without trailing
// zeros; "-" in front of any negative amount. A fraction that rounds up to a
// whole unit at three places carries into the whole part (1.9996 -> "2").
std::string money_text_six_then_three(double value);

// The whole part grouped with "." (saturating at the unsigned 64-bit
// maximum), then "," and the thousandths of the fraction (rounded, written
// with three digits, trailing zeros dropped) unless they are 0; "-" in front
// of any negative amount. Thousandths that round up to 1000 are written
// "1" (1.9996 -> "1,1").
std::string money_text_balance(double value);

// A whole value below 9.2e18 in magnitude its integer digits, any other the
// shortest fixed decimal; then "," between groups of three digits of the
// whole part and "." before the decimals.
std::string grouped_amount_text(double value);

// A whole value below 9.2e18 in magnitude its integer digits; any other
// rounded to three decimals, trailing zeros and a bare "." dropped.
std::string quantity_text_three_places(double value);

// ---- JSON numbers from doubles ----

// A whole value below 2^53 in magnitude as a JSON integer, any other finite
// value a JSON float, NaN and infinities null: every exact integer stays an
// integer (make_json_number of text/values.hpp stops at 9e15).
Json json_number_integers_below_2_53(double value);

// ---- typed texts read back ----

// The text trimmed of white space as a decimal number: an optional sign,
// digits with an optional fraction or a fraction alone, an optional
// exponent; finite. None for anything else (words, "inf", groups, units).
std::optional<double> read_finite_decimal_text(std::string_view text);

// Whole and at most 2^53 - 1 in magnitude: an integer a double holds exactly.
bool is_exact_integer_value(double value);

// Untrimmed: an optional sign, digits, and optionally "." and digits.
bool is_plain_decimal_text(std::string_view text);

// One or more ASCII digits and nothing else.
bool is_digits_text(std::string_view text);

// True when `text` (one leading '-' dropped) is digits grouped by `group` in
// threes after a first group of one to three, optionally followed by
// `decimal` and one or more digits.
bool is_grouped_number_text(std::string_view text, char group, char decimal);

// A number written with Vietnamese or English digit grouping: the text
// without white space, reduced to digits , - . and read with "1.500" /
// "1.234,5" (Vietnamese) or "1,234" / "1,234.5" (English) grouping, a lone
// "," being a decimal comma ("12,5"), else "," dropped. None when nothing
// readable is left or the value is not finite.
std::optional<double> read_grouped_number_text(std::string_view text);

// Leading white space, an optional sign and the longest run of ASCII digits
// after it, as a signed 64-bit integer; none without a digit or beyond the
// range ("2kg" 2, " -3]" -3, "2.5" 2).
std::optional<std::int64_t> read_integer_prefix(std::string_view text);

// The phone numbers of one typed text (see the table above); pieces without
// a digit are dropped.
std::vector<std::string> split_phone_numbers(std::string_view text);

// The text without any Unicode white space, except that a text starting
// with "..." (a masked phone) stays as it is.
std::string phone_text_without_whitespace(std::string_view text);

// The ASCII digits of the text when there are 10 to 15 of them, else the
// empty text.
std::string phone_digits_10_to_15(std::string_view text);

// The phones of a contact cell: a text of nine characters not starting
// with "0" gets its "0" back first; then the pieces at line feeds, "," and
// ";" as phone_digits_10_to_15, empty results dropped.
std::vector<std::string> split_phone_digits_10_to_15(std::string_view text);

}  // namespace mirel
