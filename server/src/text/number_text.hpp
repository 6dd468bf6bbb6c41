#pragma once
// The one place where a number becomes text. Each rule is one function named
// for what sets it apart; a caller picks the rule its text must follow, and a
// new rule gets a row here rather than a private formatter in a module.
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
#include <string>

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

}  // namespace mirel
