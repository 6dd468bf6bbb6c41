// The shop's debt totals: for each event of the "Shop" step table, the
// payload's move of the six counters, and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "modules/money/shop_debt.hpp"
#include "money_fixture.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Deltas = std::map<std::string, double>;

// These are the only counters the tests look at. A move of any other member of the shop record
// passes unnoticed, so a new counter has to be added here before a case can expect it.
const char* const kCounters[] = {"debtFromBuyer",   "debtFromSeller",       "noDebtFromSeller",
                                 "noDebtFromBuyer", "totalNoDebtFromBuyer", "totalNoDebtFromSeller"};

class ShopDebt : public MoneyBooks {
 protected:
  // Returns how far each counter moved, taken as the difference between the shop record read
  // before and after the steps ran. A counter that did not move is left out, so an empty map means
  // that none of the six moved. Because only differences count, the shop may start from any
  // values, and several calls may follow each other within one test.
  Deltas run_event(std::string_view event, const Json& payload, PayBookChanges changes = {}) {
    const Json before = shop();
    run_money_steps_for(shop_debt_steps(), conn, session, event, payload, changes);
    const Json after = shop();
    Deltas out;
    for (const char* key : kCounters) {
      // Both records are const, so operator[] cannot add a missing key: all six counters must
      // already stand in the shop record as numbers.
      const double moved = after[key].get<double>() - before[key].get<double>();
      // The zero test comes before the rounding. Rounding to six decimals clears floating-point
      // noise from real moves so that they equal the whole numbers expected, but a stray move of
      // 1e-7 would still enter the map, as 0, and fail the comparison.
      if (moved != 0) out[key] = std::round(moved * 1e6) / 1e6;
    }
    return out;
  }
};

// All cases run against the same shop, one after the other, so each starts from the counters the
// one before it left behind. Since run_event compares before with after, their order does not
// change the expected moves.
TEST_F(ShopDebt, EveryEventMovesItsCounters) {
  struct Case {
    const char* what;
    std::string_view event;
    // Kept as JSON text so that a case can show the exact types that arrive, such as a status of 5
    // in one payload and "5" in another.
    const char* payload;
    // Lists only the counters that move; {} claims that the event changes none of them.
    Deltas expected;
  };
  // An edit moves the money by new minus old: 400000 - 500000 = -100000. A payment lowers the
  // counts only if it covers the need: 250000 of 250000 does, 100000 of 250000 does not. Undoing
  // the payment of 90000 reopens two debts: a and b have nothing remaining, given as 0 or "0",
  // while c with its amount of 0 and the id 7 add nothing. Clearing lowers the open counts but not
  // the totals; undoing it raises both, for s and b only, since "open" still has 5 remaining and
  // "missing" has no pay book.
  const std::vector<Case> cases = {
      {"new buyer debt",
       kCreatePayBook,
       R"({"payBook": {"shopId": "S", "type": 2, "amount": 300000}})",
       {{"debtFromBuyer", 300000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}},
      {"deleted buyer debt",
       kDeletePayBook,
       R"({"payBook": {"shopId": "S", "type": 2, "remain": 300000}, "listPayInfo": []})",
       {{"debtFromBuyer", -300000}, {"noDebtFromBuyer", -1}, {"totalNoDebtFromBuyer", -1}}},
      {"seller debt changed from 500000 to 400000",
       kUpdatePayBook,
       R"({"payBook": {"shopId": "S", "type": 1, "amount": 500000, "remain": 500000}, "body": {"amount": 400000}})",
       {{"debtFromSeller", -100000}}},
      {"edit without an amount",
       kUpdatePayBook,
       R"({"payBook": {"shopId": "S", "type": 1, "remain": 5}, "body": {"amount": 0, "note": "x"}})",
       {}},
      {"sale paid in full",
       kPayOrder,
       R"({"payBook": {"payBookId": "d"}, "orderName": "Sell_Order", "order": {"statusOfOrder": 5},
           "moneyPay": 250000, "moneyNeedPay": 250000})",
       {{"debtFromBuyer", -250000}, {"noDebtFromBuyer", -1}, {"totalNoDebtFromBuyer", -1}}},
      {"sale paid in part",
       kPayOrder,
       R"({"payBook": {"payBookId": "d"}, "orderName": "Sell_Order", "order": {"statusOfOrder": "5"},
           "moneyPay": 100000, "moneyNeedPay": 250000})",
       {{"debtFromBuyer", -100000}}},
      {"import order not yet received",
       kPayOrder,
       R"({"payBook": {"payBookId": "d"}, "orderName": "Import_Order", "order": {"status": 2},
           "moneyPay": 10, "moneyNeedPay": 10})",
       {}},
      {"return whatever its status",
       kPayOrder,
       R"({"payBook": {"payBookId": "d"}, "orderName": "Return_Order", "order": {"statusOfOrder": 1},
           "moneyPay": 10, "moneyNeedPay": 10})",
       {{"debtFromSeller", -10}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"payment without a debt",
       kPayOrder,
       R"({"payBook": null, "orderName": "Sell_Order", "order": {"statusOfOrder": 5}, "moneyPay": 9})",
       {}},
      {"cash-back on a completed rental",
       kCashbackCreate,
       R"({"payBook": {"payBookId": "d"}, "order": {"statusOfOrder": 5}, "moneyPay": 70, "moneyNeedPay": 70})",
       {{"debtFromSeller", -70}, {"noDebtFromSeller", -1}, {"totalNoDebtFromSeller", -1}}},
      {"supplier paid on two debts",
       kPayPayBookV2,
       R"({"type": 11, "amount": 90000, "countCompleted": 2})",
       {{"debtFromSeller", -90000}, {"noDebtFromSeller", -2}, {"totalNoDebtFromSeller", -2}}},
      {"that payment undone",
       kCancelPayData,
       R"({"payBook": {"shopId": "S", "type": 11, "amount": 90000, "payForIds": ["a", "b", "c", 7],
                       "mapAmount": {"a": 50000, "b": 40000, "c": 0}},
           "mapRelatePayBook": {"a": {"remain": 0}, "b": {"remain": "0"}, "c": {"remain": 0}}})",
       {{"debtFromSeller", 90000}, {"noDebtFromSeller", 2}, {"totalNoDebtFromSeller", 2}}},
      {"debts cleared against each other",
       kClearingDebt,
       R"({"totalAmount": 100000, "countFromSellerCompleted": 1, "countFromBuyerCompleted": 1})",
       {{"debtFromBuyer", -100000}, {"debtFromSeller", -100000}, {"noDebtFromSeller", -1}, {"noDebtFromBuyer", -1}}},
      {"clearing undone",
       kCancelClearingDebt,
       R"({"amount": 100000, "mapPayBooks": {"s": {"remain": 0}, "b": {"remain": null}, "open": {"remain": 5}},
           "mapSellerAmount": {"s": 100000, "open": 1}, "mapBuyerAmount": {"b": 100000, "missing": 3}})",
       {{"debtFromBuyer", 100000},
        {"debtFromSeller", 100000},
        {"noDebtFromSeller", 1},
        {"noDebtFromBuyer", 1},
        {"totalNoDebtFromBuyer", 1},
        {"totalNoDebtFromSeller", 1}}},
      {"an event the table does not know", "Create_Customer", R"({"payBook": {"shopId": "S", "amount": 1}})", {}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message. The check below it is an EXPECT, so the remaining cases
    // still run after a failure.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_event(c.event, Json::parse(c.payload)), c.expected);
  }
}

// For these events the payload is an empty object and every move comes from the collected changes
// instead.
TEST_F(ShopDebt, DocumentEventsApplyTheirCollectedChanges) {
  PayBookChanges changes;
  changes.created = {Json{{"shopId", "S"}, {"type", 2}, {"amount", 40}},
                     Json{{"shopId", "S"}, {"type", 1}, {"amount", 7}}};
  // A deleted entry wraps its pay book in a "payBook" member, unlike the created and closed
  // entries, which are the pay book itself. Type 2 moves the buyer's counters and type 1 the
  // seller's.
  changes.deleted = {Json{{"payBook", {{"shopId", "S"}, {"type", 2}, {"remain", 15}}}}};
  // The second entry has type 22 and must add nothing: its 99 shows up in neither debt below.
  changes.closed = {Json{{"type", 1}, {"remain", 3}, {"contactId", "C1"}, {"shopId", "S"}},
                    Json{{"type", 22}, {"remain", 99}, {"contactId", "C1"}, {"shopId", "S"}}};
  // Buyer: 40 created - 15 deleted = 25. Seller: 7 created - 3 closed = 4. On each side one debt
  // comes and one goes, so the counts end where they began and are missing from the map.
  EXPECT_EQ(run_event(kChangeStatusSellOrder, Json::object(), changes),
            (Deltas{{"debtFromBuyer", 25}, {"debtFromSeller", 4}}));
  EXPECT_EQ(run_event(kCancelReturnImport, Json::object(), PayBookChanges{}), Deltas{});

  // Debts paid off left the open counts with their last payment: taken out,
  // only the total counts move.
  PayBookChanges paid_off;
  // With nothing remaining there is no money to take back, so the debt sums must stay still as
  // well.
  paid_off.deleted = {Json{{"payBook", {{"shopId", "S"}, {"type", 2}, {"remain", 0}}}}};
  paid_off.closed = {Json{{"type", 1}, {"remain", 0}, {"contactId", "C1"}, {"shopId", "S"}}};
  EXPECT_EQ(run_event(kChangeStatusSellOrder, Json::object(), paid_off),
            (Deltas{{"totalNoDebtFromBuyer", -1}, {"totalNoDebtFromSeller", -1}}));
}

}  // namespace
