// Money-source balances and shift lines: the changes of one call grouped per
// source, one shift line per change in the right open shift, refusals before
// any write, and the three cash-book wrappers.
#include <gtest/gtest.h>

#include <limits>

#include "modules/money/cash_book_sources.hpp"
#include "money_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Exercises the code that moves a shop's money-source balances and writes shift lines, on a
// database that the base fixture builds anew for each test. The tests feed in signed changes or
// cash-book rows, then read the outcome back through balances() and lines(). The set-up gives E1
// several shifts, so a line booked in the wrong one shows up. Calls within one test share the same
// books, which makes the expected figures running totals.
class MoneySources : public MoneyBooks {
 protected:
  void SetUp() override {
    // Has to run first: the inserts below need its open connection and its fixed clock.
    MoneyBooks::SetUp();
    // E1 has a closed shift, an older open one and a newer open one; E2 and
    // another shop have open shifts of their own.
    insert("Shifts", Json{{"shiftId", "closed"}, {"shopId", "S"}, {"employeeId", "E1"}, {"isClosed", true}});
    // The test clock stands still by itself, so without the ticks E1's shifts would share one
    // createdAt stamp and none would be the newest.
    tick();
    insert("Shifts", Json{{"shiftId", "older"}, {"shopId", "S"}, {"employeeId", "E1"}, {"isClosed", false}});
    tick();
    // Leaves isClosed out and must still count as open; the lines of E1 in shop "S" are expected
    // here, not in the older open shift.
    insert("Shifts", Json{{"shiftId", "open"}, {"shopId", "S"}, {"employeeId", "E1"}});
    tick();
    // This shift and the next are newer than "open", so a lookup that ignored the employee or the
    // shop would pick one of them.
    insert("Shifts", Json{{"shiftId", "other-employee"}, {"shopId", "S"}, {"employeeId", "E2"}});
    insert("Shifts", Json{{"shiftId", "other-shop"}, {"shopId", "T"}, {"employeeId", "E1"}});
    tick();
  }

  std::vector<std::tuple<std::string, std::string, double, std::string>> lines() {
    std::vector<std::tuple<std::string, std::string, double, std::string>> out;
    for (const Json& r : rows("ShiftLines"))
      out.emplace_back(r["shiftId"], r["typeOfMoneyId"], r["amount"].get<double>(), r["action"]);
    return out;
  }

  // Holds just the fields the wrappers are tested on; in the cases below type 1 adds the amount on
  // creation and type 7 subtracts it.
  Json cash_row(double amount, int type, const char* source = kCash) {
    return Json{{"amount", amount}, {"type", type}, {"typeOfMoneyId", source}};
  }
};

TEST_F(MoneySources, OneMovePerSourceAndOneLinePerChange) {
  // The stored text "100" must be read as a number and the stored object must count as 0: cash
  // ends at 100 + 50 + 25.5 = 175.5, the bank at 0 - 20 = -20.
  ASSERT_TRUE(update_rows(conn, "Shops", Json{{"mapSourceMoney", {{kCash, "100"}, {kBank, {{"x", 1}}}}}},
                          {StoreFilter::Eq("shopId", "S")}));
  // A bank change separates the two cash changes: the balance takes their sum, while the lines
  // stay apart and in this order.
  const std::vector<SourceChange> changes = {{50, kCash}, {-20, kBank}, {25.5, kCash}, {7, "new-source"}};
  ASSERT_TRUE(change_source_money(conn, changes, "S", "E1", "Pay_Order"));
  EXPECT_EQ(balances(), (Json{{kCash, 175.5}, {kBank, -20}, {"new-source", 7}}));
  using L = std::tuple<std::string, std::string, double, std::string>;
  EXPECT_EQ(lines(), (std::vector<L>{{"open", kCash, 50, "Pay_Order"},
                                     {"open", kBank, -20, "Pay_Order"},
                                     {"open", kCash, 25.5, "Pay_Order"},
                                     {"open", "new-source", 7, "Pay_Order"}}));
}

TEST_F(MoneySources, NoLinesWithoutAnEmployeeOrAnOpenShift) {
  const SourceChange change{10, kCash};
  ASSERT_TRUE(change_source_money(conn, {&change, 1}, "S", "", "Pay_Order"));
  ASSERT_TRUE(change_source_money(conn, {&change, 1}, "S", "E9", "Pay_Order"));
  // Both calls above still moved the balance, 10 + 10, although neither left a line.
  EXPECT_EQ(balances()[kCash], 20);
  EXPECT_TRUE(lines().empty());

  // A shop without a row moves no balance and is no error; the employee's
  // open shift in that shop still gets its line.
  insert("Shifts", Json{{"shiftId", "ghost-shift"}, {"shopId", "ghost"}, {"employeeId", "E1"}});
  ASSERT_TRUE(change_source_money(conn, {&change, 1}, "ghost", "E1", "Pay_Order"));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(std::get<0>(lines()[0]), "ghost-shift");
}

TEST_F(MoneySources, BadChangesAreRefusedBeforeAnyWrite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Where a good change of 10 comes first, writing before the whole list was checked would leave
  // 10 in cash.
  const std::vector<std::vector<SourceChange>> cases = {
      {{10, kCash}, {5, nullptr}},
      {{10, kCash}, {5, ""}},
      {{10, kCash}, {5, 12}},
      {{nan, kCash}},
      {{10, kCash}, {std::numeric_limits<double>::infinity(), kBank}},
  };
  for (const auto& changes : cases) {
    auto refused = change_source_money(conn, changes, "S", "E1", "Pay_Order");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "INVALID_DATA: Nguồn tiền hoặc số tiền không hợp lệ.");
  }
  EXPECT_EQ(balances(), (Json{{kCash, 0}, {kBank, 0}}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(MoneySources, CashBookWrappersMoveBySignAndDifference) {
  struct Case {
    const char* what;
    std::function<void()> run;
    Json cash, bank;
  };
  // The order matters, since each case starts from the balances the previous one left. Raising
  // 50000 to 70000 adds only the difference, -3000 + 20000 = 17000; moving to the bank takes the
  // old 50000 from cash and puts the new 70000 on the bank.
  const std::vector<Case> cases = {
      {"receipt created", [&] { apply_cash_book_create_to_sources(conn, cash_row(50000, 1), "S", "E1", "A"); }, 50000,
       0},
      {"receipt deleted", [&] { apply_cash_book_delete_to_sources(conn, cash_row(50000, 1), "S", "E1", "A"); }, 0, 0},
      {"payment (type 7) created", [&] { apply_cash_book_create_to_sources(conn, cash_row(3000, 7), "S", "E1", "A"); },
       -3000, 0},
      {"no row", [&] { apply_cash_book_create_to_sources(conn, std::nullopt, "S", "E1", "A"); }, -3000, 0},
      {"receipt raised on the same source",
       [&] { apply_cash_book_update_to_sources(conn, cash_row(50000, 1), cash_row(70000, 1), "S", "E1", "A"); }, 17000,
       0},
      {"receipt moved to the bank",
       [&] { apply_cash_book_update_to_sources(conn, cash_row(50000, 1), cash_row(70000, 1, kBank), "S", "E1", "A"); },
       -33000, 70000},
      {"text amount against the same number",
       [&] {
         Json old_row = cash_row(0, 1);
         old_row["amount"] = "50000";
         apply_cash_book_update_to_sources(conn, old_row, cash_row(50000, 1), "S", "E1", "A");
       },
       -33000, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This call also runs the case, so it must stay ahead of the balance checks.
    EXPECT_EQ(stderr_of(c.run), "");
    EXPECT_EQ(balances()[kCash], c.cash);
    EXPECT_EQ(balances()[kBank], c.bank);
  }
  EXPECT_EQ(lines().size(), 6u);  // one per change; no row and the no-op update wrote none

  // Without a new source the whole update is refused: the old 50000 is not taken back from cash
  // either, and the refusal is seen in the log.
  Json no_source = cash_row(70000, 1);
  no_source.erase("typeOfMoneyId");
  const std::string log =
      stderr_of([&] { apply_cash_book_update_to_sources(conn, cash_row(50000, 1), no_source, "S", "E1", "A"); });
  EXPECT_EQ(log, "changeValueSourceMoneyWhenUpdateCashBook: INVALID_DATA: Nguồn tiền hoặc số tiền không hợp lệ.\n");
  EXPECT_EQ(balances()[kCash], -33000);
  EXPECT_EQ(lines().size(), 6u);
}

}  // namespace
