// The shop's counts of open debts over HTTP: after every road into and out of
// a debt (a sale, its edit and cancel, a payment at the order or in the pay
// book and its undoing, a return and its cancel, a hand-made debt, its edit
// and deletion, a contact deleted or merged) noDebtFromBuyer and
// noDebtFromSeller, as the overview answers them, equal a recount of the live
// debts with something left, and debtFromBuyer and debtFromSeller the sum of
// what is left of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "paybook_fixture.hpp"
#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace shop_debt_roads_test {

// Payments are made at the first time; cancels and a second payment on the same debt use the
// second, twenty minutes on, so that they follow what they act on.
constexpr const char* kPayTime = "2024-05-07T02:20:00.000Z";
constexpr const char* kLaterTime = "2024-05-07T02:40:00.000Z";
// The colons are percent-encoded because the times travel in the query string.
const std::string kOverview =
    "/notify/shop/overview?startTime=2024-05-01T00%3A00%3A00.000Z&endTime=2024-05-31T23%3A59%3A59.999Z";

// A figure of each side: the buyer side (what contacts owe the shop) and the
// seller side (what the shop owes them).
struct Sides {
  double buyer = 0;
  double seller = 0;
  // The comparison is exact. That works here because the counts are whole and the roads use whole
  // amounts, which a double holds without rounding.
  bool operator==(const Sides&) const = default;
};
// Lets gtest print both sides by name when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Sides& c) {
  return os << "{buyer " << c.buyer << ", seller " << c.seller << "}";
}

// A shop with the steps that roads are made of, and two views of its debts: the figures the shop
// keeps, and a recount from the entries that doesn't look at those figures. Most steps check their
// own answer, so a road that breaks halfway is reported at the failing step and not only as a
// wrong count.
struct DebtRoads : ReturnShop {
  std::string tea = product("Trà", 100, 4000);

  // The counts the shop keeps, as the overview answers them.
  Sides kept() {
    // The fallback of -99 can't be mistaken for a count: with 0, a field missing from the overview
    // would pass on roads that expect no open debt.
    const TJson o = get(kOverview)["overview"];
    return {o.value("noDebtFromBuyer", -99.0), o.value("noDebtFromSeller", -99.0)};
  }
  // The sums are read from the shop's stored row, not through the overview.
  Sides kept_owed() {
    const Json row = shop();
    return {number_of(row, "debtFromBuyer"), number_of(row, "debtFromSeller")};
  }
  // The live debts (types 2 and 1) counted again: those with something left,
  // and what is left of them all.
  struct Recount {
    Sides open;
    Sides owed;
  };
  // Works from the pay-book entries alone, so an error in the kept figures can't carry over into
  // the value they are compared with.
  Recount recount() {
    Recount r;
    // Closed entries are filtered out here, so a deleted or cancelled debt counts on neither side,
    // whatever its remain says.
    for (const Json& d :
         rows("PayBooks", {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("aliveStatus", 1)})) {
      const int type = d.value("type", 0);
      // Payments and offsets sit in the same table and must not be taken for debts.
      if (type != kContactOwesShop && type != kShopOwesContact) continue;
      const double remain = number_of(d, "remain");
      (type == kContactOwesShop ? r.owed.buyer : r.owed.seller) += remain;
      // A remain below a millionth counts as paid off, yet it is still part of the sum above. A
      // debt paid to zero stays live and adds nothing to either.
      if (remain >= 0.000001) (type == kContactOwesShop ? r.open.buyer : r.open.seller) += 1;
    }
    return r;
  }

  // A completed sale of `quantity` teas at 10,000 paid `paid`; its id.
  std::string sale_owing(double quantity, double paid, const std::string& who) {
    // What is left unpaid becomes the debt: 3 teas at 10,000 with 10,000 paid leave 20,000. Both
    // money fields get the same value, so the sale has no change to give back.
    TJson body = sale(who, {line(tea, quantity, 10000)});
    body["moneyPay"] = paid;
    body["moneyFromCustomer"] = paid;
    return created(body).value("orderId", "");
  }
  // A completed sale of `quantity` teas at 10,000 with the fields given.
  void sale_with(double quantity, const TJson& extra) { created(sale(customer, {line(tea, quantity, 10000)}, extra)); }
  // The order's newest debt entry.
  Json debt_of(const std::string& order) {
    // Entries are tied to their order by referFromId. The last row is taken as the newest, so this
    // depends on rows giving entries in the order they were written.
    std::vector<Json> found = rows("PayBooks", {StoreFilter::Eq("referFromId", order)});
    EXPECT_FALSE(found.empty()) << order;
    // EXPECT_FALSE doesn't stop the test, and back() on an empty vector is undefined, so an empty
    // object stands in and debt_id then gives an empty id.
    return found.empty() ? Json::object() : found.back();
  }
  std::string debt_id(const std::string& order) { return debt_of(order).value("payBookId", ""); }

  void expect_ok(const TJson& answer, const std::string& what) {
    EXPECT_TRUE(ok(answer)) << what << " " << answer.dump();
  }

  // Pays one debt through the pay book. The single share equals the amount, because payV2 refuses
  // a split that doesn't add up to it.
  void pay_debt(const std::string& who, const std::string& debt, double amount) {
    expect_ok(post("/paybook/payV2", {{"contactId", who},
                                      {"amount", amount},
                                      {"time", kPayTime},
                                      {"typeOfMoneyId", kCashMoney},
                                      {"mapAmount", {{debt, amount}}}}),
              "payV2");
  }
  // Pays through the order instead of the pay book, the other way to bring the same debt down.
  void pay_at_order(const std::string& order, double amount, const char* time) {
    expect_ok(post("/orderPay/pay", {{"orderId", order},
                                     {"orderName", "Sell_Order"},
                                     {"moneyPay", amount},
                                     {"time", time},
                                     {"typeOfMoneyId", kCashMoney}}),
              "orderPay");
  }
  // A payment made with the sale is an order payment too, so after a later pay_at_order there are
  // two, and the sort by createdAt finds the later one. The values are compared as text.
  std::string newest_order_pay(const std::string& order) {
    std::vector<Json> found = rows("OrderPays", {StoreFilter::Eq("orderId", order)});
    std::sort(found.begin(), found.end(),
              [](const Json& a, const Json& b) { return a.value("createdAt", "") < b.value("createdAt", ""); });
    return found.empty() ? "" : found.back().value("orderPayId", "");
  }
  // Looks for payments of either direction and takes the last row; an empty id means there was
  // none.
  std::string last_payment() {
    std::vector<Json> found = rows("PayBooks", {StoreFilter::In("type", {kContactPaysShop, kShopPaysContact})});
    return found.empty() ? "" : found.back().value("payBookId", "");
  }
  // Returns the raw answer because one road expects a refusal; cancel_sale is the form that
  // insists on success.
  TJson cancel(const std::string& order) {
    return post("/sellOrder/updateStatus", {{"orderId", order}, {"statusOfOrder", 6}, {"time", kLaterTime}});
  }
  void cancel_sale(const std::string& order) { expect_ok(cancel(order), "cancel"); }
  // The sale's lines replaced by `quantity` teas at 10,000, nothing more paid.
  void edit_lines(const std::string& order, double quantity) {
    expect_ok(put("/sellOrder/update", edit_body(order, customer, {line(tea, quantity, 10000)})), "edit");
  }
  // A return of one tea of the sale, nothing paid back yet; its id.
  std::string return_unpaid(const std::string& order) {
    // The return is built from the line as stored, so it refers to the real sold line. With
    // moneyPay 0 the 10,000 for the tea stays owed by the shop.
    const TJson sold_line = to_tjson(lines_of(order).front());
    return returned(return_body(order, {give_back(sold_line, 1, 10000)}, {{"moneyPay", 0}})).value("orderId", "");
  }
  void delete_contact(const std::string& who) {
    expect_ok(del("/contact/delete", {{"contactId", who}}), "delete contact");
  }
};

// Each road runs in a shop of its own and ends in one comparison of three: expected counts,
// recount and kept figures.
TEST(ShopDebtRoads, CountsAndTotalsEqualARecountAfterEveryRoad) {
  struct Road {
    const char* what;
    std::function<void(DebtRoads&)> run;
    // Numbers of open debts, not amounts: buyer side first, then seller side.
    Sides expected;
  };
  const std::vector<Road> roads = {
      {"a sale on credit", [](DebtRoads& s) { s.sale_owing(3, 10000, s.customer); }, {1, 0}},
      {"a sale paid in full leaves no debt", [](DebtRoads& s) { s.sale_owing(3, 30000, s.customer); }, {0, 0}},
      {"a sale's debt paid off in the pay book",
       [](DebtRoads& s) {
         // The sale leaves 20,000 and the pay book pays exactly that, so the debt stays on record
         // with nothing left.
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
       },
       {0, 0}},
      {"paid off in the pay book, customer deleted, sale cancelled",
       [](DebtRoads& s) {
         // The debt has already left the count when it is paid off. Neither deleting the customer
         // nor cancelling the sale may take it out a second time, which would push the count below
         // zero.
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
         s.delete_contact(s.customer);
         s.cancel_sale(order);
       },
       {0, 0}},
      {"paid in part in the pay book: the cancel is refused",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 5000);
         // The refused cancel must change nothing: the debt stays open with 15,000 left.
         EXPECT_FALSE(ok(s.cancel(order)));
       },
       {1, 0}},
      {"an open debt's sale cancelled: the money paid is owed back",
       [](DebtRoads& s) { s.cancel_sale(s.sale_owing(3, 10000, s.customer)); },
       {0, 1}},
      {"a pay-book payment undone reopens the debt",
       [](DebtRoads& s) {
         // The count goes from 1 to 0 with the payment and must come back to 1 when it is undone.
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 20000);
         s.expect_ok(s.del("/paybook/cancelPayData", {{"payBookId", s.last_payment()}}), "cancelPayData");
       },
       {1, 0}},
      {"a sale's debt paid at the order",
       [](DebtRoads& s) {
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_at_order(order, 20000, kPayTime);
       },
       {0, 0}},
      {"a sale's only payment deleted: the whole total is owed",
       [](DebtRoads& s) {
         // No debt is open before the deletion, so this road makes one appear for the full 30,000
         // rather than reopening one.
         const std::string order = s.sale_owing(3, 30000, s.customer);
         s.expect_ok(s.del("/orderPay/delete", {{"orderPayId", s.newest_order_pay(order)}}), "orderPay delete");
       },
       {1, 0}},
      {"a debt paid off at the order, then that payment deleted",
       [](DebtRoads& s) {
         // Only the second payment is deleted. The 10,000 paid with the sale stays, so 20,000 is
         // owed again.
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_at_order(order, 20000, kPayTime);
         s.expect_ok(s.del("/orderPay/delete", {{"orderPayId", s.newest_order_pay(order)}}), "orderPay delete");
       },
       {1, 0}},
      {"a return not paid back: the shop owes it",
       [](DebtRoads& s) { s.return_unpaid(s.sale_owing(3, 30000, s.customer)); },
       {0, 1}},
      {"that return cancelled",
       [](DebtRoads& s) {
         const std::string ret = s.return_unpaid(s.sale_owing(3, 30000, s.customer));
         s.expect_ok(s.post("/returnOrder/cancel",
                            {{"orderId", ret}, {"moneyPay", 0}, {"typeOfMoneyId", kCashMoney}, {"time", kLaterTime}}),
                     "return cancel");
       },
       {0, 0}},
      {"debts of both sides cleared against each other",
       [](DebtRoads& s) {
         // The shop owes 30,000 and the customer 20,000. Clearing takes 20,000 off both, which
         // settles the buyer side and leaves 10,000 open on the seller side.
         post_debt(s, s.customer, kShopOwesContact, 30000, kSaleTime);
         s.sale_owing(3, 10000, s.customer);
         s.expect_ok(s.post("/paybook/clearingDebt", {{"contactId", s.customer}}), "clearing");
       },
       {0, 1}},
      {"that clearing undone",
       [](DebtRoads& s) {
         post_debt(s, s.customer, kShopOwesContact, 30000, kSaleTime);
         s.sale_owing(3, 10000, s.customer);
         s.expect_ok(s.post("/paybook/clearingDebt", {{"contactId", s.customer}}), "clearing");
         // The clearing is undone through its shop-side entry alone, and both debts must come
         // back. at(0) throws if the clearing wrote no such entry, so the road fails there.
         const std::string shop_side = s.rows("PayBooks", {StoreFilter::Eq("type", kSellerOffset)}).at(0)["payBookId"];
         s.expect_ok(s.del("/paybook/cancelClearingDebt", {{"payBookId", shop_side}}), "cancel clearing");
       },
       {1, 1}},
      {"a contact made with an opening debt",
       [](DebtRoads& s) {
         // The opening debt's type 1 lands on the buyer side, unlike a pay-book entry of type 1,
         // which is a debt of the shop.
         s.create_contact({{"fullName", "Bà Lan"}, {"oldDebtType", 1}, {"oldDebtAmount", 150000}});
       },
       {1, 0}},
      {"the change of a later sale kept to pay the debt off",
       [](DebtRoads& s) {
         // The first sale leaves 20,000 owed. The second costs 10,000 and the customer hands over
         // 30,000, so the excess of 20,000 pays the first debt off exactly.
         s.sale_owing(3, 10000, s.customer);
         s.sale_with(1, {{"moneyFromCustomer", 30000},
                         {"keepExcessAsDebt", true},
                         {"expectedDebtPaymentAmount", 20000},
                         {"clientRequestId", "keep-1"}});
       },
       {0, 0}},
      {"a sale offset against part of what the shop owes",
       [](DebtRoads& s) {
         // The sale of 30,000 uses 20,000 of the 30,000 the shop owes. That leaves 10,000 open on
         // each side, so both counts are 1.
         post_debt(s, s.customer, kShopOwesContact, 30000, kSaleTime);
         s.sale_with(
             3,
             {{"moneyPay", 0}, {"moneyFromCustomer", 0}, {"debtOffsetAmount", 20000}, {"clientRequestId", "offset-1"}});
       },
       {1, 1}},
      {"a hand-made debt deleted while open",
       [](DebtRoads& s) {
         const std::string debt = post_debt(s, s.customer, kContactOwesShop, 50000, kSaleTime);
         s.expect_ok(s.del("/paybook/delete", {{"payBookId", debt}}), "paybook delete");
       },
       {0, 0}},
      {"a hand-made debt of the shop's, its amount changed",
       [](DebtRoads& s) {
         // The count stays at 1 through the edit; it is the sum, going from 50,000 to 70,000, that
         // shows whether the change reached the shop's figures.
         const std::string debt = post_debt(s, s.customer, kShopOwesContact, 50000, kSaleTime);
         s.expect_ok(s.put("/paybook/update", {{"payBookId", debt}, {"amount", 70000}}), "paybook update");
       },
       {0, 1}},
      {"a sale on credit edited to a larger total",
       [](DebtRoads& s) { s.edit_lines(s.sale_owing(3, 10000, s.customer), 5); },
       {1, 0}},
      {"a sale on credit edited down to what was paid",
       [](DebtRoads& s) { s.edit_lines(s.sale_owing(3, 10000, s.customer), 1); },
       {0, 0}},
      {"paid in part in the pay book, rest at the order",
       [](DebtRoads& s) {
         // The 20,000 is paid in two places, 5,000 in the pay book and 15,000 at the order, and
         // both must reduce the same debt for it to close.
         const std::string order = s.sale_owing(3, 10000, s.customer);
         s.pay_debt(s.customer, s.debt_id(order), 5000);
         s.pay_at_order(order, 15000, kLaterTime);
       },
       {0, 0}},
      {"a customer with an open debt merged into another",
       [](DebtRoads& s) {
         // The merge moves the debt without joining it to the other: 20,000 and 10,000 remain two
         // open entries under one contact.
         const std::string other = s.create_contact({{"fullName", "Anh Tú"}, {"phone", "0911111111"}});
         s.sale_owing(3, 10000, s.customer);
         s.sale_owing(1, 0, other);
         s.expect_ok(s.post("/contact/merge", {{"fromId", s.customer}, {"toId", other}}), "merge");
       },
       {2, 0}},
  };
  for (const Road& road : roads) {
    // Puts the road's name on every failure below, including those raised inside its steps.
    SCOPED_TRACE(road.what);
    DebtRoads shop;
    road.run(shop);
    const DebtRoads::Recount recounted = shop.recount();
    // The recount is held against the written expectation first. Without this, a road that wrongly
    // left no debt at all would still pass, since the recount and the kept figures would agree on
    // zero.
    EXPECT_EQ(recounted.open, road.expected);
    EXPECT_EQ(shop.kept(), recounted.open);
    EXPECT_EQ(shop.kept_owed(), recounted.owed);
  }
}

}  // namespace shop_debt_roads_test
