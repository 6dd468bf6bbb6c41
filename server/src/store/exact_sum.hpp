#pragma once
// Exact sums of REAL values, for the tables that keep sums of rows (kept by
// triggers in the writer's transaction, store/kept_table.hpp) and must still
// answer the very double SQLite's SUM (or TOTAL) over the rows would give.
// Every kept sum keeps to the one rule below, in one of its two forms.
//
// The rule. A REAL x with 2^-12 <= |x| < 2^40, or 0, is exactly
// A * 2^-12 + R * 2^-64 with A = trunc(x * 4096) and R = trunc((x * 4096 -
// A) * 2^52), |A| < 2^52, |R| < 2^52 (every step exact in doubles). Any
// other non-null value is not carried and marks its kept row odd; a reader
// that meets an odd row sums the rows instead. A kept row's sums of these
// integers are exact while its magnitude, the sum of |A|, stays below 2^53.
// A read adds the parts of its rows (ExactSum, in units of 2^-64) and
// rounds once; exact_sum_result says when that double is SUM's for certain.
//
// The five parts (the kept order, line and revenue sums): per amount the
// count of non-null values and the sums of A ("Whole"), of R / 2^26
// ("High"), of R % 2^26 ("Low") and of |A| ("Magnitude"), in
// kExactSumParts' order; a row whose magnitude reaches 2^53 is not read.
//
// The whole units, the rule's special case for sums whose triggers keep
// one integer per amount (the day totals, store/day_totals.hpp, and the
// kept totals, store/kept_counts.hpp): a value that is a whole number of
// 2^-12 with |x| <= 2^40 has R = 0, so its A alone holds it, and a row
// keeps the sum of A per amount and one magnitude over its amounts
// (whole_units_sql, whole_units_odd_sql, whole_units_magnitude_sql). While
// the rows a read takes hold no odd row and their magnitudes add up to less
// than 2^52 units (whole_units_exact), every partial sum of their values,
// in any order, is a multiple of 2^-12 below 2^40 and so a double: the
// summation makes no error, and the sum of A, divided by 4096 once, is the
// very double SUM and TOTAL give, with no rounding to decide. (The five
// parts would hold these values too; this form stays for its cheaper
// triggers: one integer per amount, no fractions.) Otherwise the reader
// sums the rows.
#include <array>
#include <cstdint>
#include <limits>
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

// What an exact sum tells of SQLite's SUM over its values: that SUM is null
// (no value), that it is `value` for certain, or that it cannot tell (the
// reader then sums the rows).
struct SumAnswer {
  enum class State { Null, Value, NotCertain };
  State state = State::NotCertain;
  double value = 0;  // when Value

  static SumAnswer null() { return {State::Null, 0}; }
  static SumAnswer of(double v) { return {State::Value, v}; }
  static SumAnswer not_certain() { return {State::NotCertain, 0}; }
  bool certain() const { return state != State::NotCertain; }
  // SUM's cell: null or the value. Only for a certain answer.
  std::optional<double> sum() const { return state == State::Value ? std::optional(value) : std::nullopt; }
  friend bool operator==(const SumAnswer&, const SumAnswer&) = default;
};

// What SQLite's SUM (Kahan-Babuska-Neumaier in any order) gives over the
// values of `sum`: null for no value; the exact sum rounded (half to even)
// when the step errors are few enough for the compensation to hold them
// exactly, or else when the exact sum lies farther than the summation's
// error bound 1.01 * n^2 * 2^-106 * sum|x| from every rounding midpoint;
// not certain otherwise, and when the magnitude ran past 2^63 (add_scaled
// saturates it there) or count * 2^-53 > 0.01. No bound on the sum's size:
// every partial sum and error of the summation stays a multiple of 2^-64,
// however large.
SumAnswer exact_sum_result(const ExactSum& sum);

// The SQL test that the value expression `v` is carried (a REAL in range, or
// 0); `v` is odd: not null and not carried; and the five parts it adds to a
// kept row, in kExactSumParts' order.
inline constexpr std::array<std::string_view, 5> kExactSumParts = {"Count", "Whole", "High", "Low", "Magnitude"};
std::string exact_carried_sql(const std::string& v);
std::string exact_odd_sql(const std::string& v);
std::vector<std::string> exact_parts_sql(const std::string& v);
// The five parts exact_parts_sql gives a carried REAL value, computed as
// its SQL computes them (so that code adding rows' parts writes the very
// integers a fill statement's sums of them write); std::nullopt for a value
// that is not carried (whose parts are a count of 1 and zeros, and which is
// odd).
std::optional<std::array<std::int64_t, 5>> exact_value_parts(double x);
// Adds `parts` (five integers a value or a row, amount after amount) to
// `into` as a fill statement's TOTAL of them adds them while it is exact:
// each sum wraps and each magnitude saturates at the int64 maximum, so that
// a sum past the integers is never taken for an exact one
// (exact_parts_total).
inline void add_exact_parts(std::span<std::int64_t> into, std::span<const std::int64_t> parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i % kExactSumParts.size() != kExactSumParts.size() - 1) {
      into[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(into[i]) + static_cast<std::uint64_t>(parts[i]));
    } else if (__builtin_add_overflow(into[i], parts[i], &into[i])) {
      into[i] = std::numeric_limits<std::int64_t>::max();
    }
  }
}
// Whether a fill statement's TOTAL over `rows` rows gives the integer sums
// `parts` (five a amount, amount after amount, added by add_exact_parts)
// exactly: the magnitudes, which bound every partial sum of the wholes, add
// up to less than 2^53, and fewer than 2^26 rows keep the high and low
// parts' sums (each below 2^26 a row) below 2^52. Code that fills a kept
// table in integers writes the statement's rows only then; otherwise it
// runs the statement.
inline constexpr std::int64_t kExactTotalMagnitude = std::int64_t{1} << 53;
inline constexpr std::int64_t kExactTotalRows = std::int64_t{1} << 26;
bool exact_parts_total(std::span<const std::int64_t> parts, std::int64_t rows);
// The quoted column names of those parts for each of `amounts` (the amount's
// name, then the part's), amount after amount.
std::vector<std::string> exact_part_names(std::span<const std::string_view> amounts);

// A kept row's five parts as the sum they hold; std::nullopt when the
// magnitude is outside [0, 2^53) (the integer sums may then have rounded).
std::optional<ExactSum> exact_sum_of_parts(std::int64_t count, std::int64_t whole, std::int64_t high,
                                           std::int64_t low, std::int64_t magnitude);

// The whole units: 4096 to one, so a kept sum of A reads as SUM(A) / 4096.
inline constexpr int kWholeUnitsPerOne = 4096;
// The types a whole-units sum carries: REAL values only (the day totals,
// which answer SUM, whose integer mode an INTEGER would start), or INTEGER
// ones too (the kept totals, which answer TOTAL).
enum class WholeUnitTypes { Real, IntegerOrReal };
// The SQL test that `v` is carried (of `types`, |v| <= 2^40, a whole number
// of 2^-12: scaling by a power of two is exact), and A: the carried value
// in whole units as an INTEGER, 0 when it is not carried.
std::string whole_units_carried_sql(const std::string& v, WholeUnitTypes types);
std::string whole_units_sql(const std::string& v, WholeUnitTypes types);
// A row's odd flag over its value expressions `values` (1 when one is not
// null and not carried, else 0), and its magnitude (the carried values'
// |A| added).
std::string whole_units_odd_sql(const std::vector<std::string>& values, WholeUnitTypes types);
std::string whole_units_magnitude_sql(const std::vector<std::string>& values, WholeUnitTypes types);
// Whether a read whose rows hold no odd row and whose magnitudes add up to
// `magnitude` (in whole units, as the REAL the reader summed them into)
// gives SUM's double: below 2^52 units.
bool whole_units_exact(double magnitude);

}  // namespace mirel
