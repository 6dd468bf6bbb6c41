// Sales and returns settled at the counter (excess kept as credit, a counter
// debt offset) and then undone through the real routes: every undo leaves the
// money books as they stood before the document was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

// Later than kEarliest and kEarlier, so each undo is dated after the planted debts.
constexpr const char* kUndoTime = "2024-05-07T02:45:00.000Z";
const std::string kEarliest = "2024-05-05T02:00:00.000Z";
const std::string kEarlier = "2024-05-06T02:00:00.000Z";
constexpr const char* kShopCounters[] = {"debtFromBuyer",    "debtFromSeller",       "noDebtFromBuyer",
                                         "noDebtFromSeller", "totalNoDebtFromBuyer", "totalNoDebtFromSeller"};

// A test plants its debts, takes books() as the baseline, makes a document, undoes it and compares
// books() again. Debts have to be planted before the baseline, or the final comparison would count
// them as a difference.
struct SettledShop : ReturnShop {
  // An open pay-book debt of the customer (type 1 the shop owes, 2 the
  // customer owes), with the shop's and the customer's counters raised to
  // match, as a booking would have left them.
  std::string debt(int type, double amount, const std::string& time) {
    // The entry starts wholly unpaid, with paid 0 and remain equal to amount. An undo that reopens
    // the debt has to bring back exactly these two values.
    const std::string id = insert("PayBooks", {{"shopId", session.shopId},
                                               {"contactId", customer},
                                               {"type", type},
                                               {"amount", amount},
                                               {"paid", 0},
                                               {"remain", amount},
                                               {"aliveStatus", 1},
                                               {"time", time}})
                               .value("payBookId", "");
    const std::string side = type == 1 ? "Seller" : "Buyer";
    // The sums are absolute values built from the row just read, so a second call adds to the
    // first: debts of 100000 and 50000 of type 1 raise debtFromSeller by 150000 and both Seller
    // counts by 2.
    const Json row = shop();
    set("Shops", "shopId", session.shopId,
        {{"debtFrom" + side, number_of(row, ("debtFrom" + side).c_str()) + amount},
         {"noDebtFrom" + side, number_of(row, ("noDebtFrom" + side).c_str()) + 1},
         {"totalNoDebtFrom" + side, number_of(row, ("totalNoDebtFrom" + side).c_str()) + 1}});
    // The contact gets only the amount; the two counts are raised on the shop alone.
    const Json person = contact(customer);
    set_contact(customer, {{"debtFrom" + side, number_of(person, ("debtFrom" + side).c_str()) + amount}});
    return id;
  }

  // What the money books say: the live pay-book entries and every cash-book
  // entry (the columns that carry money), the money sources, the shop's debt
  // counters and the customer's debts.
  Json books() {
    Json pay = Json::array(), cash = Json::array();
    for (const Json& b : rows("PayBooks", {F::Eq("shopId", session.shopId)})) {
      // Entries with aliveStatus 0 are left out, so an undo may retire an entry instead of
      // deleting its row and the books still compare equal.
      if (number_of(b, "aliveStatus") == 0) continue;
      pay.push_back({{"id", b["payBookId"]},
                     {"type", b["type"]},
                     {"contactId", b.value("contactId", Json())},
                     {"amount", number_of(b, "amount")},
                     {"paid", number_of(b, "paid")},
                     {"remain", number_of(b, "remain")}});
    }
    // Cash entries are not filtered: an undo that left the sale's entry in place, or balanced it
    // with an opposite one, would show up as a difference even if the money sources added up.
    for (const Json& c : rows("CashBooks", {F::Eq("shopId", session.shopId)}))
      cash.push_back({{"id", c["cashBookId"]},
                      {"type", c["type"]},
                      {"amount", number_of(c, "amount")},
                      {"typeOfMoneyId", c.value("typeOfMoneyId", Json())}});
    // JSON arrays compare element by element, so both lists are put in id order; otherwise a mere
    // change in row order would look like changed books.
    auto by_id = [](const Json& a, const Json& b) { return a["id"].dump() < b["id"].dump(); };
    std::sort(pay.begin(), pay.end(), by_id);
    std::sort(cash.begin(), cash.end(), by_id);
    const Json row = shop();
    Json counters = Json::object();
    for (const char* key : kShopCounters) counters[key] = number_of(row, key);
    const Json person = contact(customer);
    // Columns not copied here, such as an entry's time, may differ after an undo without failing a
    // comparison.
    return {{"payBooks", pay},
            {"cashBooks", cash},
            {"sources", row.value("mapSourceMoney", Json::object())},
            {"shopCounters", counters},
            {"contactDebts",
             {{"debtFromBuyer", number_of(person, "debtFromBuyer")},
              {"debtFromSeller", number_of(person, "debtFromSeller")}}}};
  }

  // Sends no amount or money source, unlike the /returnOrder/cancel request below: the server has
  // to work out from the order what to take back.
  TJson cancel_clean_sale(const std::string& id) {
    return post("/sellOrder/cancelClean", {{"orderId", id}, {"time", kUndoTime}});
  }
  // Reads the stored row, not the route's answer, so the checks see what was really saved. A row
  // without extraInfo gives an empty object.
  Json extra_of(const std::string& id) { return row("SellOrders", id).value("extraInfo", Json::object()); }
};

// The customer hands over 50000 for a 45000 sale, and the 5000 over is kept as credit instead of
// being given back as change.
TEST(SettlementUndo, KeptExcessSaleCancelCleanRestoresTheBooks) {
  SettledShop shop;
  const std::string tea = shop.product("Trà", 100, 1000);
  const Json before = shop.books();
  const TJson order = shop.created(shop.sale(shop.customer, {CreateShop::line(tea, 1, 45000)},
                                             {{"moneyFromCustomer", 50000},
                                              {"keepExcessAsDebt", true},
                                              {"expectedDebtPaymentAmount", 0},
                                              {"clientRequestId", "e2e-keep"}}));
  ASSERT_EQ(order["extraInfo"]["retainedChange"]["creditAmount"], 5000) << order.dump();
  const std::string id = order["orderId"];
  // Guards the last comparison: if the sale had never touched the books, finding them unchanged
  // after the undo would prove nothing.
  ASSERT_NE(shop.books(), before);

  const TJson answer = shop.cancel_clean_sale(id);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(shop.row("SellOrders", id)["statusOfOrder"], 6);
  EXPECT_EQ(shop.extra_of(id)["retainedChange"]["status"], "canceled");
  EXPECT_EQ(shop.books(), before);
  EXPECT_EQ(shop.stock_of(tea), 100);
}

// The shop owes 100000 and 50000, and 120000 of that pays for part of the sale. The older debt is
// used up first, which leaves 20000 to come from the newer one. With 150000 in money, 270000 of
// the 300000 price is covered.
TEST(SettlementUndo, CounterOffsetSaleCancelCleanReopensTheUsedDebts) {
  SettledShop shop;
  const std::string tea = shop.product("Trà", 100, 1000);
  const std::string older = shop.debt(1, 100000, kEarliest);
  const std::string newer = shop.debt(1, 50000, kEarlier);
  const Json before = shop.books();
  const TJson order = shop.created(shop.sale(shop.customer, {CreateShop::line(tea, 1, 300000)},
                                             {{"moneyPay", 150000},
                                              {"moneyFromCustomer", 150000},
                                              {"debtOffsetAmount", 120000},
                                              {"clientRequestId", "e2e-offset"}}));
  ASSERT_EQ(order["extraInfo"]["moneyFromDebt"], 120000) << order.dump();
  const std::string id = order["orderId"];
  // Shows that the offset really closed the older debt, so the reopening checked below is a real
  // change.
  ASSERT_EQ(number_of(shop.row("PayBooks", older), "remain"), 0);

  const TJson answer = shop.cancel_clean_sale(id);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(shop.row("SellOrders", id)["statusOfOrder"], 6);
  const Json offset = shop.extra_of(id)["posDebtOffset"];
  EXPECT_TRUE(offset["canceledAt"].is_string()) << offset.dump();
  // Each debt is checked by itself before the books as a whole, so a failure names the entry that
  // was not reopened in full.
  for (const auto& [debt, amount] : {std::pair{older, 100000.0}, std::pair{newer, 50000.0}}) {
    const Json entry = shop.row("PayBooks", debt);
    EXPECT_EQ(number_of(entry, "remain"), amount) << entry.dump();
    EXPECT_EQ(number_of(entry, "paid"), 0) << entry.dump();
  }
  EXPECT_EQ(shop.books(), before);
}

TEST(SettlementUndo, ReturnCancelThenDelete) {
  SettledShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000)});
  ASSERT_EQ(sale["statusOfOrder"], 5);
  const std::string sale_id = sale["orderId"];
  // Taken after the sale, so it already holds the sale's money; the refund must lower it by 10000
  // and the cancel must bring it back to this figure.
  const double cash = number_of(shop.shop()["mapSourceMoney"], kCashMoney.c_str());

  const TJson ret =
      shop.returned(ReturnShop::return_body(sale_id, {ReturnShop::give_back(sale["SellLines"][0], 1, 10000)}));
  const std::string id = ret["orderId"];
  // Ten in stock less three sold is 7, and the one given back makes 8.
  EXPECT_EQ(shop.stock_of(tea), 8);
  EXPECT_EQ(number_of(shop.shop()["mapSourceMoney"], kCashMoney.c_str()), cash - 10000);
  EXPECT_EQ(shop.row("SellOrders", sale_id)["returnLevel"], 1);

  // The customer hands the refund back: the goods leave again, the till is whole.
  const TJson canceled =
      shop.post("/returnOrder/cancel",
                {{"orderId", id}, {"moneyPay", 10000}, {"typeOfMoneyId", kCashMoney}, {"time", kUndoTime}});
  ASSERT_TRUE(ok(canceled)) << canceled.dump();
  EXPECT_EQ(shop.row("SellOrders", id)["statusOfOrder"], 8);
  EXPECT_EQ(number_of(shop.row("SellOrders", sale_id), "returnLevel"), 0);
  EXPECT_EQ(shop.stock_of(tea), 7);
  EXPECT_EQ(number_of(shop.shop()["mapSourceMoney"], kCashMoney.c_str()), cash);

  // The baseline is taken after the cancel, not before the return: this part asks only that
  // deleting an already canceled return moves no money and no stock.
  const Json books = shop.books();
  ASSERT_TRUE(ok(shop.del("/returnOrder/delete", {{"orderId", id}})));
  // The delete removes the order row and its lines outright, where the cancel only changed the
  // status to 8.
  EXPECT_TRUE(shop.rows("SellOrders", {F::Eq("orderId", id)}).empty());
  EXPECT_TRUE(shop.lines_of(id).empty());
  EXPECT_EQ(shop.books(), books);
  EXPECT_EQ(shop.stock_of(tea), 7);
  // The sale can be returned again.
  EXPECT_TRUE(ok(shop.return_data(sale_id)));
}

TEST(SettlementUndo, CounterOffsetReturnCancelCleanRestoresTheBooks) {
  SettledShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  TJson sale_body = shop.sale(shop.customer, {CreateShop::line(tea, 3, 10000)});
  sale_body["moneyPay"] = 10000;  // 20000 stays owed to the shop
  const TJson sale = shop.created(sale_body);
  // The offset below needs this debt; without it there would be nothing to take 15000 from.
  ASSERT_EQ(number_of(shop.contact(shop.customer), "debtFromBuyer"), 20000);
  // The baseline includes the 20000 owed, so a correct undo brings that debt back rather than
  // clearing it.
  const Json before = shop.books();

  // Two teas back (20000): 5000 in cash, 15000 taken off what is owed.
  TJson body = ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], 2, 10000)});
  // The two parts must add up to the value given back: 5000 + 15000 = 2 x 10000.
  body["moneyPay"] = 5000;
  body["debtOffsetAmount"] = 15000;
  const TJson ret = shop.returned(body);
  ASSERT_EQ(ret["extraInfo"]["moneyFromDebt"], 15000) << ret.dump();
  const std::string id = ret["orderId"];
  // 20000 owed less the 15000 offset; the 5000 paid out in cash does not lower the debt.
  EXPECT_EQ(number_of(shop.contact(shop.customer), "debtFromBuyer"), 5000);

  const TJson answer = shop.post("/returnOrder/cancelClean", {{"orderId", id}, {"time", kUndoTime}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  const TJson& undone = answer["returnOrder"];
  EXPECT_EQ(undone["orderId"], id) << answer.dump();
  EXPECT_EQ(undone["statusOfOrder"], 8);
  // The answer itself carries the customer's debts as they are after the undo, so they are checked
  // here as well as in the stored books.
  EXPECT_EQ(undone["Contact"]["debtFromBuyer"], 20000);
  EXPECT_EQ(undone["Contact"]["debtFromSeller"], 0);
  EXPECT_EQ(shop.row("SellOrders", id)["statusOfOrder"], 8);
  EXPECT_TRUE(shop.extra_of(id)["posDebtOffset"]["canceledAt"].is_string());
  EXPECT_EQ(shop.books(), before);
  // The two teas taken back leave the stock again: 10 - 3 + 2 - 2 = 7.
  EXPECT_EQ(shop.stock_of(tea), 7);
}

}  // namespace
