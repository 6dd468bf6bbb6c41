#pragma once
// Amounts as the pay-book messages show them, the Vietnamese way.
#include <string>

namespace mirel {

// "." between groups of three digits of the whole part (beyond the signed
// 64-bit range: its largest value), then, when the fraction (rounded to six
// decimals first) shows at three places, "," and those places without
// trailing zeros; "-" in front of a negative amount. 1234567.5 ->
// "1.234.567,5", 0.25 -> "0,25", 12.0004 -> "12", 7.1234 -> "7,123". A
// fraction that rounds up to a whole unit at three places carries into the
// whole part (1.9996 -> "2").
std::string format_amount_text(double x);

// The digits of the value with "." between groups of three.
std::string group_thousands(unsigned long long value);

}  // namespace mirel
