// The share rule of the debt entries: what a share paid or given back
// leaves, rounded to six decimals, and when an entry counts as settled.
#include <gtest/gtest.h>

#include "modules/money/order_books.hpp"

using namespace mirel;

namespace {

TEST(DebtShares, RemainAndPaidMoveByTheShareRoundedToSixDecimals) {
  struct Case {
    const char* name;
    Json debt;
    double share;
    double remain;
    double paid;
    bool settled;
  };
  const Case cases[] = {
      {"part paid", {{"remain", 300}, {"paid", 0}}, 120, 180, 120, false},
      {"paid off", {{"remain", 0.3}, {"paid", 0.1}}, 0.1 + 0.2, 0, 0.4, true},
      {"noise below six decimals", {{"remain", 100}, {"paid", 0}}, 99.9999996, 0, 100, true},
      {"given back", {{"remain", 0}, {"paid", 50}}, -50, 50, 0, false},
      {"texts and missing values", {{"remain", "75.5"}}, 25.5, 50, 25.5, false},
  };
  for (const Case& c : cases) {
    const DebtAfterShare after = debt_after_share(c.debt, c.share);
    EXPECT_EQ(after.remain, c.remain) << c.name;
    EXPECT_EQ(after.paid, c.paid) << c.name;
    EXPECT_EQ(after.settled(), c.settled) << c.name;
  }
}

TEST(DebtShares, AShareGivenBackRestoresTheEntry) {
  const Json debt = {{"remain", 1234.567891}, {"paid", 0.000001}};
  const DebtAfterShare paid = debt_after_share(debt, 1000.123456);
  const DebtAfterShare back =
      debt_after_share(Json{{"remain", paid.remain}, {"paid", paid.paid}}, -1000.123456);
  EXPECT_EQ(back.remain, 1234.567891);
  EXPECT_EQ(back.paid, 0.000001);
}

}  // namespace
