// store/exact_sum: values taken apart exactly, exact sums rounded to the
// nearest double (ties to even), and the answer of SQLite's SUM given only
// when it is certain.
#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>

#include "db_fixture.hpp"
#include "store/exact_sum.hpp"
#include "store/json_rows.hpp"

using namespace mirel;
using mirel::test::SyncedDb;

namespace mirel {
// An answer as the failures print it.
void PrintTo(const SumAnswer& a, std::ostream* os) {
  if (a.state == SumAnswer::State::Null)
    *os << "null";
  else if (a.state == SumAnswer::State::NotCertain)
    *os << "not certain";
  else
    *os << std::hexfloat << a.value << std::defaultfloat;
}
}  // namespace mirel

namespace exact_sum_test {

constexpr __int128 kOne = static_cast<__int128>(1) << 64;  // 1.0 in units of 2^-64

__int128 units_of(double v) { return static_cast<__int128>(std::ldexp(v, 64)); }

TEST(ExactSum, RoundsTheExactSumToTheNearestDoubleTiesToEven) {
  const __int128 half_ulp_of_one = kOne >> 53;  // 2^-53
  const struct {
    __int128 units;
    double want;
  } cases[] = {
      {0, 0.0},
      {1, 0x1p-64},
      {kOne, 1.0},
      {-kOne, -1.0},
      {kOne + half_ulp_of_one, 1.0},                // halfway: to the even 1.0
      {kOne + 3 * half_ulp_of_one, 1.0 + 0x1p-51},  // halfway: to the even 1 + 2^-51
      {kOne + half_ulp_of_one + 1, 1.0 + 0x1p-52},  // just past halfway
      {-(kOne + half_ulp_of_one), -1.0},            // negative halfway
      {-(kOne + half_ulp_of_one + 1), -1.0 - 0x1p-52},
      {(static_cast<__int128>(1) << 53) + 1, 0x1p-11},            // 53 bits and a half: even below
      {(static_cast<__int128>(1) << 53) + 3, 0x1p-11 + 0x1p-62},  // even above
      {units_of(0x1p40) - 1, 0x1p40},                             // just below 2^40 rounds up to it
      {units_of(0x1p40 - 0x1p-12), 0x1p40 - 0x1p-12},             // exact near 2^40
      {units_of(0x1p-12) + 1, 0x1p-12 + 0x1p-64},                 // exact near 2^-12
      {static_cast<__int128>(1) << 120, 0x1p56},
      {(static_cast<__int128>(1) << 120) + (static_cast<__int128>(1) << 67), 0x1p56},  // halfway to even
      {(static_cast<__int128>(1) << 120) + (static_cast<__int128>(3) << 67), 0x1p56 + 0x1p5},
  };
  for (const auto& c : cases) {
    const double got = round_units(c.units);
    EXPECT_EQ(got, c.want) << static_cast<double>(c.units);
    EXPECT_FALSE(std::signbit(got) && c.want == 0);
  }
  // Random sums of every length: the nearest double, the even one of two.
  std::mt19937_64 random{11};
  for (int i = 0; i < 20000; ++i) {
    const int bits = 1 + i % 120;
    __int128 u = (static_cast<__int128>(random()) << 64 | random()) & ((static_cast<__int128>(1) << bits) - 1);
    if (i % 2) u = -u;
    const double v = round_units(u);
    const __int128 at = units_of(v), below = units_of(std::nextafter(v, -1e300)),
                   above = units_of(std::nextafter(v, 1e300));
    const auto gap = [&](__int128 w) { return u > w ? u - w : w - u; };
    ASSERT_LE(gap(at), gap(below)) << i;
    ASSERT_LE(gap(at), gap(above)) << i;
    if (gap(at) == gap(below) || gap(at) == gap(above)) {
      int exponent = 0;
      ASSERT_EQ(std::fmod(std::ldexp(std::frexp(v, &exponent), 53), 2.0), 0.0) << i << " a tie goes to the even";
    }
  }
}

TEST(ExactSum, ValuesAreTakenApartExactlyAndSumsAnswerOnlyWhenCertain) {
  for (double x : {0.1, -0.1, 1.0 / 3, -2.0 / 3 * 1e5, 0x1p-12, -0x1p-12, 0x1p40 - 0x1p-12, 12345.678, 0.0, -0.0}) {
    const std::optional<ExactSum> e = exact_value(x);
    ASSERT_TRUE(e) << x;
    EXPECT_EQ(e->units, units_of(x)) << x;
    EXPECT_EQ(e->magnitude, static_cast<std::int64_t>(std::fabs(x) * 4096)) << x;
  }
  for (double x : {0x1p-13, 1e-300, 0x1p40, -0x1p40, 1e300, HUGE_VAL, std::nan("")}) EXPECT_FALSE(exact_value(x)) << x;

  const auto sum_of = [](std::initializer_list<double> values) {
    ExactSum s;
    for (double x : values) s.add_scaled(*exact_value(x), 1);
    return s;
  };
  EXPECT_EQ(exact_sum_result(ExactSum{}), SumAnswer::null());  // no value: null
  const SumAnswer zero = exact_sum_result(sum_of({0.1, -0.1, 0.25, -0.25}));
  ASSERT_EQ(zero, SumAnswer::of(0.0));
  EXPECT_FALSE(std::signbit(zero.value));
  EXPECT_EQ(exact_sum_result(sum_of({0.1, 0.2})), SumAnswer::of(0.30000000000000004));
  // 2^39 + 2^-14 lies on the midpoint of two doubles: three values hold
  // their errors exactly (the tie goes to the even 2^39, as the summation's
  // last addition rounds it); nineteen do not, and a hair off the midpoint
  // is still within their error.
  EXPECT_EQ(exact_sum_result(sum_of({0x1p39, 0x1p-12 + 0x1p-14, -0x1p-12})), SumAnswer::of(0x1p39));
  const auto many = [&](double small) {
    ExactSum s = sum_of({0x1p39, small, -0x1p-12});
    for (int i = 0; i < 8; ++i) s.add_scaled(sum_of({1.0, -1.0}), 1);
    return exact_sum_result(s);
  };
  EXPECT_EQ(many(0x1p-12 + 0x1p-14), SumAnswer::not_certain());
  EXPECT_EQ(many(0x1p-12 + 0x1p-14 + 0x1p-64), SumAnswer::not_certain());
  EXPECT_EQ(many(0x1p-12 + 0x1p-15), SumAnswer::of(0x1p39));
  EXPECT_EQ(many(0x1p-12 + 0x1p-13 + 0x1p-15), SumAnswer::of(0x1p39 + 0x1p-13));
  // A factor 0 counts its values (0.0, not null); sums past 2^40 stay
  // exact; a magnitude that ran past the integers is not certain.
  ExactSum scaled;
  scaled.add_scaled(sum_of({5.5}), 0);
  EXPECT_EQ(exact_sum_result(scaled), SumAnswer::of(0.0));
  EXPECT_EQ(exact_sum_result(sum_of({0x1p40 - 1, 0x1p40 - 1, 0.5, 0x1p40 - 1})), SumAnswer::of(3 * (0x1p40 - 1) + 0.5));
  ExactSum huge = sum_of({1.0});
  huge.add_scaled(ExactSum{0, 1, std::numeric_limits<std::int64_t>::max()}, 1);
  EXPECT_EQ(exact_sum_result(huge), SumAnswer::not_certain());
}

// The whole units are the rule's special case: a whole number of 2^-12 up
// to 2^40 is carried by them as by the five parts (but for 2^40 itself),
// their integer is the five parts' Whole and the rest is 0; a value of
// finer parts, or out of range, is carried by the five parts alone or by
// neither; an INTEGER only by the whole units that take integers.
TEST(ExactSum, TheWholeUnitsAreTheFivePartsWithNoRest) {
  SyncedDb db;
  const std::vector<std::string> parts = exact_parts_sql("?1");
  const auto columns = [&](WholeUnitTypes types) {
    return fmt::format("SELECT {} AS carried, {} AS units, {} AS five, {} AS whole, {} AS high, {} AS low",
                       whole_units_carried_sql("?1", types), whole_units_sql("?1", types), exact_carried_sql("?1"),
                       parts[1], parts[2], parts[3]);
  };
  const struct {
    SqlValue value;
    int whole_units, five_parts;  // carried (REAL whole units), carried (five parts)
  } cases[] = {
      {0.0, 1, 1},
      {1.0, 1, 1},
      {-2.5, 1, 1},
      {0x1p-12, 1, 1},
      {-(0x1p40 - 0x1p-12), 1, 1},
      {12345.75, 1, 1},
      {0x1p40, 1, 0},
      {0.1, 0, 1},
      {1.0 / 3, 0, 1},
      {0x1p-13, 0, 0},
      {0x1p40 + 1, 0, 0},
      {std::int64_t{5}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::holds_alternative<double>(c.value) ? fmt::format("{:a}", std::get<double>(c.value)) : "5");
    auto rows = query_json_rows(db.conn, columns(WholeUnitTypes::Real), {c.value});
    ASSERT_TRUE(rows && rows->size() == 1);
    const Json& row = (*rows)[0];
    EXPECT_EQ(row["carried"], c.whole_units);
    EXPECT_EQ(row["five"], c.five_parts);
    if (c.whole_units == 1 && c.five_parts == 1) {
      EXPECT_EQ(row["units"], row["whole"]);
      EXPECT_EQ(row["high"], 0);
      EXPECT_EQ(row["low"], 0);
    }
    if (c.whole_units == 0) {
      EXPECT_EQ(row["units"], 0);
    }
  }
  auto integer = query_json_rows(db.conn, columns(WholeUnitTypes::IntegerOrReal), {SqlValue{std::int64_t{5}}});
  ASSERT_TRUE(integer && integer->size() == 1);
  EXPECT_EQ((*integer)[0]["carried"], 1);
  EXPECT_EQ((*integer)[0]["units"], 5 * kWholeUnitsPerOne);
}

}  // namespace exact_sum_test
