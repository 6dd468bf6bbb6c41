#pragma once
// Exact sums of REAL values, for the tables that keep sums of rows (kept by
// triggers in the writer's transaction) and must still answer the very
// double SQLite's SUM over the rows would give.
//
// A REAL x with 2^-12 <= |x| < 2^40, or 0, is exactly A * 2^-12 + R * 2^-64
// with A = trunc(x * 4096) and R = trunc((x * 4096 - A) * 2^52), |A| < 2^52,
// |R| < 2^52 (every step exact in doubles). A kept row holds, per amount,
// the count of non-null values and the sums of A ("Whole"), of R / 2^26
// ("High"), of R % 2^26 ("Low") and of |A| ("Magnitude"); any other
// non-null value is not carried and marks its row odd. A row whose
// magnitude reaches 2^53 is not read, so the integer sums stay exact.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// An exact sum of REAL values: `units` in 2^-64, `count` values added and
// `magnitude` the sum of their |A| (units of 2^-12, saturating at the
// int64 maximum). Nothing here rounds.
struct ExactSum {
  __int128 units = 0;
  std::int64_t count = 0;
  std::int64_t magnitude = 0;

  // Adds `factor` (1, -1 or 0) times `other`; a factor 0 still counts the
  // values (a SUM of zeros is 0.0, not null).
  void add_scaled(const ExactSum& other, std::int64_t factor);
};

// The exact parts of one value as a one-value sum; std::nullopt when the
// value is not carried (outside 2^-12 <= |x| < 2^40 and not 0, or not
// finite).
std::optional<ExactSum> exact_value(double x);

// `units` (units of 2^-64) rounded to the nearest double, ties to even,
// from the integer itself (no intermediate rounding); 0 gives +0.0.
double round_units(__int128 units);

// What SQLite's SUM (Kahan-Babuska-Neumaier in any order) gives over the
// values of `sum`: null for no value; the exact sum rounded (half to even)
// when the step errors are few enough for the compensation to hold them
// exactly, or else when the exact sum lies farther than the summation's
// error bound 1.01 * n^2 * 2^-106 * sum|x| from every rounding midpoint;
// std::nullopt otherwise (not certain), and when the magnitude ran past
// 2^63 (add_scaled saturates it there) or count * 2^-53 > 0.01. No bound on
// the sum's size: every partial sum and error of the summation stays a
// multiple of 2^-64, however large.
std::optional<std::optional<double>> exact_sum_result(const ExactSum& sum);

// The SQL test that the value expression `v` is carried (a REAL in range, or
// 0), and the five parts it adds to a kept row, in kExactSumParts' order.
inline constexpr std::array<std::string_view, 5> kExactSumParts = {"Count", "Whole", "High", "Low", "Magnitude"};
std::string exact_carried_sql(const std::string& v);
std::vector<std::string> exact_parts_sql(const std::string& v);
// The quoted column names of those parts for each of `amounts` (the amount's
// name, then the part's), amount after amount.
std::vector<std::string> exact_part_names(std::span<const std::string_view> amounts);

// A kept row's five parts as the sum they hold; std::nullopt when the
// magnitude is outside [0, 2^53) (the integer sums may then have rounded).
std::optional<ExactSum> exact_sum_of_parts(std::int64_t count, std::int64_t whole, std::int64_t high,
                                           std::int64_t low, std::int64_t magnitude);

}  // namespace mirel
