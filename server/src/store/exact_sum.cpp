/*
 * Splits REAL amounts into integers that add up without rounding, and rounds such sums back to one
 * double. The split exists as SQL text and as C++ (whole_and_rest), and the two must keep the same
 * steps or their integers would differ. On the way back the parts become an ExactSum, add_scaled
 * merges sums, and exact_sum_result decides whether the rounded sum is certain. The whole_units
 * functions are a separate path with one integer per amount.
 */
#include "store/exact_sum.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

constexpr double kSmallest = 0.000244140625;         // 2^-12
constexpr double kLargest = 1099511627776.0;         // 2^40
constexpr double kWholeUnitsBound = 4503599627370496.0;  // 2^52 units: 2^40
constexpr double kFractionScale = 4503599627370496.0;  // 2^52
constexpr std::int64_t kHighUnit = 67108864;         // 2^26

// For a NULL typeof gives 'null', so the test is 0 and not NULL, and the NOT in exact_odd_sql can
// rely on it.
std::string carried_sql(const std::string& v) {
  return fmt::format("(typeof({0}) = 'real' AND ({0} = 0 OR (abs({0}) >= {1} AND abs({0}) < {2})))", v, kSmallest,
                     kLargest);
}
// A, the whole units of 2^-12, and R, the rest in units of 2^-64.
std::string whole_sql(const std::string& v) {
  return fmt::format("(CASE WHEN {} THEN CAST({} * 4096 AS INTEGER) ELSE 0 END)", carried_sql(v), v);
}
// For a carried value other than 0, |v * 4096| is at least 1, so its last bit is worth 2^-52 or
// more and the fraction times 2^52 is whole: the CAST loses nothing. 0.1 gives 409.6, so A is 409
// and R about 0.6 * 2^52; for -0.1 both are negative.
std::string rest_sql(const std::string& v) {
  return fmt::format("(CASE WHEN {0} THEN CAST(({1} * 4096 - CAST({1} * 4096 AS INTEGER)) * {2:.1f} AS INTEGER) "
                     "ELSE 0 END)",
                     carried_sql(v), v, kFractionScale);
}

unsigned __int128 magnitude_of(__int128 v) {
  return v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
}

// Zero is split off because __builtin_clzll is undefined for it. 2^64 has high = 1, so 128 - 63 =
// 65 bits.
int bit_length(unsigned __int128 m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  const auto low = static_cast<std::uint64_t>(m);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

}  // namespace

std::string exact_carried_sql(const std::string& v) { return carried_sql(v); }

std::string exact_odd_sql(const std::string& v) {
  return fmt::format("({} IS NOT NULL AND NOT {})", v, carried_sql(v));
}

// High and low keep the sign of R, so high * 2^26 + low gives R back: -(2^26 + 5) splits into -1
// and -5.
std::vector<std::string> exact_parts_sql(const std::string& v) {
  return {"(" + v + " IS NOT NULL)", whole_sql(v), fmt::format("({} / {})", rest_sql(v), kHighUnit),
          fmt::format("({} % {})", rest_sql(v), kHighUnit), "abs(" + whole_sql(v) + ")"};
}

std::vector<std::string> exact_part_names(std::span<const std::string_view> amounts) {
  std::vector<std::string> out;
  for (std::string_view a : amounts)
    for (std::string_view part : kExactSumParts) out.push_back(quote_identifier(std::string(a) + std::string(part)));
  return out;
}

std::optional<ExactSum> exact_sum_of_parts(std::int64_t count, std::int64_t whole, std::int64_t high,
                                           std::int64_t low, std::int64_t magnitude) {
  // The fill's TOTAL is exact below 2^53 (the triggers' integers turn REAL
  // past 2^63, which the readers' type test refuses).
  if (magnitude < 0 || magnitude >= (std::int64_t{1} << 53)) return std::nullopt;
  // The factor 2^52 takes A from units of 2^-12 to units of 2^-64, in 128 bits because the product
  // can pass 64: 1.5 has A = 6144, and 6144 * 2^52 is 1.5 * 2^64.
  return ExactSum{static_cast<__int128>(whole) * (static_cast<__int128>(1) << 52) +
                      static_cast<__int128>(high) * kHighUnit + low,
                  count, magnitude};
}

// The magnitude grows for a subtraction too, since it bounds the summation's errors and not the
// sum: adding a value and then taking it away leaves units 0, count 2 and twice its magnitude.
void ExactSum::add_scaled(const ExactSum& other, std::int64_t factor) {
  units += factor * other.units;
  count += other.count;
  if (factor == 0) return;
  if (__builtin_add_overflow(magnitude, other.magnitude, &magnitude))
    magnitude = std::numeric_limits<std::int64_t>::max();
}

namespace {

// A and R of a carried value, as whole_sql and rest_sql compute them.
struct WholeAndRest {
  std::int64_t whole, rest;
};
std::optional<WholeAndRest> whole_and_rest(double x) {
  // A negated test, so that NaN, which fails each comparison here, is refused along with the
  // infinities.
  if (!(x == 0 || (std::fabs(x) >= kSmallest && std::fabs(x) < kLargest))) return std::nullopt;
  const double scaled = x * 4096;
  const auto whole = static_cast<std::int64_t>(scaled);
  return WholeAndRest{whole, static_cast<std::int64_t>((scaled - static_cast<double>(whole)) * kFractionScale)};
}

}  // namespace

std::optional<ExactSum> exact_value(double x) {
  const auto v = whole_and_rest(x);
  if (!v) return std::nullopt;
  return ExactSum{static_cast<__int128>(v->whole) * (static_cast<__int128>(1) << 52) + v->rest, 1,
                  v->whole < 0 ? -v->whole : v->whole};
}

std::optional<std::array<std::int64_t, 5>> exact_value_parts(double x) {
  const auto v = whole_and_rest(x);
  if (!v) return std::nullopt;
  // SQL's integer / and % truncate toward zero, as C++'s do.
  return std::array<std::int64_t, 5>{1, v->whole, v->rest / kHighUnit, v->rest % kHighUnit,
                                     v->whole < 0 ? -v->whole : v->whole};
}

bool exact_parts_total(std::span<const std::int64_t> parts, std::int64_t rows) {
  std::int64_t magnitude = 0;
  // Starts at the fifth part and steps by five (4, 9, 14), so the magnitudes of all amounts share
  // one bound.
  for (std::size_t i = kExactSumParts.size() - 1; i < parts.size(); i += kExactSumParts.size())
    if (__builtin_add_overflow(magnitude, parts[i], &magnitude)) return false;
  return magnitude >= 0 && magnitude < kExactTotalMagnitude && rows < kExactTotalRows;
}

double round_units(__int128 units) {
  if (units == 0) return 0.0;
  unsigned __int128 m = magnitude_of(units);
  const int bits = bit_length(m);
  int exponent = -64;
  if (bits > 53) {
    const int shift = bits - 53;
    const unsigned __int128 one = 1;
    // The bits cut off decide the rounding. 2^53 + 1 leaves m = 2^52 and a tie, and the even m
    // stays; 2^53 + 3 leaves the odd 2^52 + 1 and a tie, and goes up to 2^53 + 4.
    const unsigned __int128 rest = m & ((one << shift) - 1), half = one << (shift - 1);
    m >>= shift;
    if (rest > half || (rest == half && (m & 1) != 0)) ++m;  // m may reach 2^53: still exact
    exponent += shift;
  }
  const double v = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(m)), exponent);
  return units < 0 ? -v : v;
}

SumAnswer exact_sum_result(const ExactSum& sum) {
  if (sum.count == 0) return SumAnswer::null();
  const auto n = static_cast<double>(sum.count);
  // A magnitude that ran past the integers no longer bounds the errors.
  if (sum.magnitude == std::numeric_limits<std::int64_t>::max() || n * 0x1p-53 > 0.01) return SumAnswer::not_certain();
  const double at = round_units(sum.units);
  // Every partial sum and step error is a multiple of 2^-64, and the step
  // errors add up to at most 1.01 * n * 2^-53 * sum|x| (sum|x| < (magnitude
  // + n) * 2^-12). Below 2^-11 the compensation holds them exactly, and the
  // last addition rounds the exact sum itself.
  const double errors = 0.505 * n * (static_cast<double>(sum.magnitude) + n);  // units of 2^-64
  // The 0.505 is 1.01 * 2^-53 * 2^-12 told in units of 2^-64, and 2^53 such units make 2^-11. A
  // thousand values of 100.0 have magnitude 409600000 and errors near 2.1e11, far below 9e15, so
  // they end here.
  if (errors < 0x1p53 * (1 - 0x1p-20)) return SumAnswer::of(at);
  // Else the compensation errs by at most 1.01 * n^2 * 2^-106 * sum|x|, in
  // units of 2^-64, rounded up with room for this line's own roundings.
  const double bound = 1.01 * n * n * (static_cast<double>(sum.magnitude) + n) * 0x1p-54;
  const auto margin = static_cast<__int128>(std::ceil(bound * (1 + 0x1p-40))) + 1;
  // round_units never falls as its input grows, so the same double at both ends settles the whole
  // range. A million values of 100.0 get a margin near 2.3e7 units, while the nearest midpoint
  // lies 2^37 units away.
  if (round_units(sum.units - margin) != at || round_units(sum.units + margin) != at) return SumAnswer::not_certain();
  return SumAnswer::of(at);
}

// The last comparison finds the whole numbers of units: 2.5 gives 10240 and is carried, 0.1 gives
// 409.6 against 409 and is not.
std::string whole_units_carried_sql(const std::string& v, WholeUnitTypes types) {
  const std::string_view typed =
      types == WholeUnitTypes::Real ? "typeof({0}) = 'real'" : "typeof({0}) IN ('integer', 'real')";
  return fmt::format(fmt::runtime("(" + std::string(typed) +
                                  " AND abs({0}) <= 1099511627776 AND {0} * {1} = CAST({0} * {1} AS INTEGER))"),
                     v, kWholeUnitsPerOne);
}

std::string whole_units_sql(const std::string& v, WholeUnitTypes types) {
  return fmt::format("(CASE WHEN {} THEN CAST({} * {} AS INTEGER) ELSE 0 END)", whole_units_carried_sql(v, types), v,
                     kWholeUnitsPerOne);
}

// Needs at least one expression: with none the CASE would have no condition.
std::string whole_units_odd_sql(const std::vector<std::string>& values, WholeUnitTypes types) {
  std::string any;
  for (const std::string& v : values)
    any +=
        fmt::format("{}({} IS NOT NULL AND NOT {})", any.empty() ? "" : " OR ", v, whole_units_carried_sql(v, types));
  return "(CASE WHEN " + any + " THEN 1 ELSE 0 END)";
}

std::string whole_units_magnitude_sql(const std::vector<std::string>& values, WholeUnitTypes types) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "abs(" : " + abs(") + whole_units_sql(v, types) + ")";
  return out;
}

bool whole_units_exact(double magnitude) { return magnitude < kWholeUnitsBound; }

}  // namespace mirel
