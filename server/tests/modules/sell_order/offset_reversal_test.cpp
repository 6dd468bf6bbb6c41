// Undoing a counter offset: the worked sale and a return booked and undone
// leave the pay book, the source orders and the shop's counters as they
// were; every change since the booking is refused before anything is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/sell_order/pos_offset.hpp"
#include "offset_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Passed in rather than taken from the clock, so the stored canceledAt can be compared exactly.
constexpr const char* kCancelTime = "2025-02-05T01:02:03.004Z";

// Runs both halves of a reversal: prepare checks and builds the plan, apply writes it. A refusal
// from prepare is handed on unchanged, so callers see one error whichever half failed. The order
// is taken by reference because apply also updates it in memory.
Result<ContactDebtTotals> reverse(OffsetDb& t, Json& order) {
  auto plan = prepare_pos_debt_offset_reversal(t.conn, order);
  if (!plan) return fail(plan.error());
  return apply_pos_debt_offset_reversal(t.conn, order, kCancelTime, *plan);
}

TEST_F(OffsetDb, SaleReversalGivesEverythingBack) {
  WorkedSale w = book_worked_sale();
  Json order = row("SellOrders", w.sale);
  // Copied before the apply step, which stamps the record inside this same order object; the entry
  // ids in it are still needed for the checks afterwards.
  const Json record = order["extraInfo"]["posDebtOffset"];
  auto plan = prepare_pos_debt_offset_reversal(conn, order);
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan->root["payBookId"], record["rootId"]);
  // Fatal on purpose: the next line indexes the list, which would be undefined on an empty one.
  ASSERT_EQ(plan->usedDebts.size(), 2u);
  EXPECT_EQ(plan->usedDebts[0]["payBookId"], w.debtA);
  auto totals = apply_pos_debt_offset_reversal(conn, order, kCancelTime, *plan);
  ASSERT_TRUE(totals) << totals.error().text();
  // Reopening both debts in full gives 100 + 50 = 150 on the seller side, and nothing is left on
  // the buyer side.
  EXPECT_EQ(totals->debtFromBuyer, 0);
  EXPECT_EQ(totals->debtFromSeller, 150);

  // Both used debts are open again with their full amounts. The offset took only 20 of debtB's 50,
  // so its remain of 50 shows that exactly that share came back.
  for (const auto& [id, remain] : {std::pair{w.debtA, 100}, std::pair{w.debtB, 50}}) {
    EXPECT_EQ(row("PayBooks", id)["paid"], 0);
    EXPECT_EQ(row("PayBooks", id)["remain"], remain);
    EXPECT_EQ(row("PayBooks", id)["aliveStatus"], 1);
  }
  // The three entries the booking itself wrote are retired through aliveStatus, not deleted, so
  // their rows can still be read by id here.
  for (const char* own : {"rootId", "sellerId", "buyerId"}) EXPECT_EQ(row("PayBooks", record[own])["aliveStatus"], 0);
  // The two debts come from different tables, one from a sell order and one from an import order,
  // so the write to the source must pick its table per debt.
  for (const Json& source : {row("SellOrders", w.sourceA), row("ImportOrders", w.sourceB)}) {
    EXPECT_EQ(source["moneyPay"], 0);
    EXPECT_EQ(source["extraInfo"]["moneyFromDebt"], 0);
  }
  const Json stored = row("SellOrders", w.sale);
  // Only the part settled by debt is taken off the sale: moneyFromDebt falls to 0 while the 150
  // paid in money stays in moneyPay.
  EXPECT_EQ(stored["moneyPay"], 150);
  EXPECT_EQ(stored["extraInfo"]["moneyFromDebt"], 0);
  // An unrelated key in extraInfo must survive, so the reversal has to change the stored object
  // and not replace it.
  EXPECT_EQ(stored["extraInfo"]["note"], "x");
  // The record stays on the order with its ids and gains a cancel time, which keeps the history of
  // the offset readable.
  EXPECT_EQ(stored["extraInfo"]["posDebtOffset"]["canceledAt"], kCancelTime);
  EXPECT_EQ(stored["extraInfo"]["posDebtOffset"]["rootId"], record["rootId"]);
  // The caller's object must match the stored row after the apply step, since later code may go on
  // working with it, as the second prepare below does.
  EXPECT_EQ(order["extraInfo"], stored["extraInfo"]);
  EXPECT_EQ(order["moneyPay"], 150);
  // Measured from the shop row held in the worked sale, so booking and reversal together must
  // leave all six counters unmoved.
  EXPECT_EQ(counter_moves(w.shopBefore), (std::vector<double>{0, 0, 0, 0, 0, 0}));

  // A second reversal gets the same message as an order without any offset record, so the debts
  // cannot be given back twice.
  auto again = prepare_pos_debt_offset_reversal(conn, order);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "Cấn trừ của đơn không còn hiệu lực.");
}

// Mirror of the sale case: a return is set against type 2 entries where a sale uses type 1, so the
// reopened amount shows up on the buyer side of the totals.
TEST_F(OffsetDb, ReturnReversalUsesTheSellerEntryAndReturnCash) {
  const std::string old = debt(2, 50, "2025-02-01T00:00:00.000Z");
  const std::string ret = order("SellOrders", {{"kindOfOrder", -1},
                                               {"statusOfOrder", 7},
                                               {"orderCode", "HT1"},
                                               {"netAmount", 100},
                                               {"moneyPay", 30},
                                               {"typeOfMoneyId", "cash"},
                                               {"time", kOrderTime}});
  // A standing return of a return does not block it: only a sale checks.
  order("SellOrders", {{"kindOfOrder", -1}, {"statusOfOrder", 7}, {"parentId", ret}});
  const Json before = shop();
  // Of the return's 100, 30 is already paid, which leaves 70 due. The offset of 50 fits in that
  // and uses up the whole old debt.
  auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 30, 50, true);
  ASSERT_TRUE(plan);
  // The plan needs the shop row before it is applied, and the test sets it by hand between the two
  // calls. It is the same snapshot the counters are compared with at the end.
  plan->shop = before;
  Json order_object = row("SellOrders", ret);
  ASSERT_TRUE(apply_pos_debt_offset(conn, order_object, contact(), 30, *plan, kOrderTime, "E1"));
  // Proves the offset really consumed the debt; without this the checks after the reversal could
  // pass on a booking that did nothing.
  EXPECT_EQ(row("PayBooks", old)["remain"], 0);

  // Read again from the store, so the reversal works from what the booking saved and not from the
  // object it was given.
  Json stored = row("SellOrders", ret);
  auto totals = reverse(*this, stored);
  ASSERT_TRUE(totals) << totals.error().text();
  EXPECT_EQ(row("PayBooks", old)["remain"], 50);
  EXPECT_EQ(row("PayBooks", old)["paid"], 0);
  // The 30 paid in money is not part of the offset and stays on the return.
  EXPECT_EQ(row("SellOrders", ret)["moneyPay"], 30);
  EXPECT_EQ(counter_moves(before), (std::vector<double>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(totals->debtFromBuyer, 50);
}

// Each change since the booking, made on a freshly booked worked sale.
TEST(OffsetReversalRefusals, EveryChangeSinceTheBookingIsRefused) {
  // Several cases share one of these messages, which is why the assertions below also print the
  // case name.
  const std::string root_moved =
      "Đơn đã có thanh toán hoặc cấn trừ khác sau khi tạo. Vui lòng hủy các giao dịch đó trước khi hủy đơn.";
  const std::string cash_off = "Phiếu thu/chi không khớp số tiền đã trả. Vui lòng đối soát trước khi hủy đơn.";
  const std::string debt_moved = "Khoản nợ nguồn đã thay đổi, không thể hoàn cấn trừ.";
  using Change = std::function<void(OffsetDb&, const OffsetDb::WorkedSale&, Json& order)>;
  // Changes one row by key and insists that exactly one was hit. A change that matched nothing
  // would leave the booking intact, and the case would then fail for a misleading reason. A fatal
  // assertion here leaves only the lambda, not the test.
  const auto set = [](OffsetDb& t, const char* table, const char* key, const std::string& id, const Json& changes) {
    auto n = update_rows(t.conn, table, changes, {StoreFilter::Eq(key, id)});
    ASSERT_TRUE(n && *n == 1) << table << " " << id;
  };
  // The booking creates these ids, so they can only be read from the record on the order, while
  // that record is still there.
  const auto root_of = [](const Json& order, const char* member) {
    return order["extraInfo"]["posDebtOffset"][member].get<std::string>();
  };
  // One change made after the booking and the message it must lead to. The change may touch the
  // database, the order object in memory, or both.
  struct Case {
    const char* name;
    Change change;
    std::string message;
  };
  // Limits to keep in mind: debtB gave 20 to the offset, so a paid value of 19 no longer covers
  // its share and is refused.
  const std::vector<Case> cases = {
      {"no record", [](OffsetDb&, const auto&, Json& o) { o["extraInfo"].erase("posDebtOffset"); },
       "Cấn trừ của đơn không còn hiệu lực."},
      {"standing return",
       [](OffsetDb& t, const auto& w, Json&) {
         // A return in status 7 that names this sale as its parent is enough to block it; the
         // sale's own row is unchanged.
         t.order("SellOrders", {{"kindOfOrder", -1}, {"statusOfOrder", 7}, {"parentId", w.sale}});
       },
       "Đơn hàng đã có phiếu trả hàng. Vui lòng hủy các phiếu trả hàng trước khi hủy đơn này."},
      {"root paid more",
       [&](OffsetDb& t, const auto&, Json& o) {
         set(t, "PayBooks", "payBookId", root_of(o, "rootId"), {{"paid", 130}});
       },
       root_moved},
      {"second payment of the root",
       [&](OffsetDb& t, const auto&, Json& o) {
         // The extra payment names the root in payForIds while the root's own row keeps its
         // values, so the check has to look at other entries as well.
         t.debt(22, 10, kOrderTime, {{"payForIds", Json::array({root_of(o, "rootId")})}});
       },
       root_moved},
      {"root retired",
       [&](OffsetDb& t, const auto&, Json& o) {
         set(t, "PayBooks", "payBookId", root_of(o, "rootId"), {{"aliveStatus", 0}});
       },
       root_moved},
      {"moneyPay below the offset", [](OffsetDb&, const auto&, Json& o) { o["moneyPay"] = 100; }, cash_off},
      {"cash receipt of amount 0",
       [](OffsetDb& t, const auto& w, Json&) {
         // An amount of 0 leaves the sum of the receipts as it was, so comparing totals alone
         // would let this row through.
         t.insert("CashBooks", {{"shopId", kShop},
                                {"referFromId", w.sale},
                                {"referFromName", "Sell_Order"},
                                {"type", 1},
                                {"amount", 0},
                                {"typeOfMoneyId", "cash"}});
       },
       cash_off},
      {"cash receipt without money type",
       [&](OffsetDb& t, const auto& w, Json&) {
         set(t, "CashBooks", "referFromId", w.sale, {{"typeOfMoneyId", nullptr}});
       },
       cash_off},
      {"used debt paid back elsewhere",
       [&](OffsetDb& t, const auto& w, Json&) {
         set(t, "PayBooks", "payBookId", w.debtB, {{"paid", 19}});
       },
       debt_moved},
      {"used debt retired",
       [&](OffsetDb& t, const auto& w, Json&) {
         set(t, "PayBooks", "payBookId", w.debtA, {{"aliveStatus", 0}});
       },
       debt_moved},
      {"source order gone",
       [](OffsetDb& t, const auto& w, Json&) {
         // The debt entry itself is still in place; only the order it came from has gone, which
         // gives its own message.
         ASSERT_TRUE(delete_rows(t.conn, "ImportOrders", {StoreFilter::Eq("orderId", w.sourceB)}));
       },
       "Không tìm thấy đơn nguồn của khoản nợ cấn trừ."},
  };
  for (const Case& c : cases) {
    // Every case needs an untouched booking, but the test framework builds one fixture per test.
    // The fixture is therefore created by hand: TestBody is overridden because it is pure virtual
    // in the base class, and SetUp is called directly because only the test runner would do it
    // otherwise.
    struct Fresh : OffsetDb {
      void TestBody() override {}
    } t;
    t.SetUp();
    const OffsetDb::WorkedSale w = t.book_worked_sale();
    // Loaded before the change is made, so the cases that edit the order in memory have an object
    // to work on.
    Json order = t.row("SellOrders", w.sale);
    c.change(t, w, order);
    // Only the prepare half runs: each refusal must come from there, before the writing half is
    // reached.
    auto plan = prepare_pos_debt_offset_reversal(t.conn, order);
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(plan.error().message(), c.message) << c.name;
  }
}

// A used debt paid down further by another payment keeps at least its share
// and can still be given back.
TEST_F(OffsetDb, UsedDebtPaidFurtherStillReverses) {
  WorkedSale w = book_worked_sale();
  // Starts from the 20 the offset paid on this debt of 50 and adds 25 from elsewhere: paid 45,
  // remain 5.
  ASSERT_TRUE(
      update_rows(conn, "PayBooks", Json{{"paid", 45}, {"remain", 5}}, {StoreFilter::Eq("payBookId", w.debtB)}));
  Json order = row("SellOrders", w.sale);
  ASSERT_TRUE(reverse(*this, order));
  // Only the offset's own share moves back: 45 - 20 = 25 paid and 5 + 20 = 25 remaining. The other
  // payment's 25 is kept.
  EXPECT_EQ(row("PayBooks", w.debtB)["paid"], 25);
  EXPECT_EQ(row("PayBooks", w.debtB)["remain"], 25);
}

}  // namespace
