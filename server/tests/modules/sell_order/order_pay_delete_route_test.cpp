// DELETE /orderPay/delete through a real server: only the newest payment,
// the refusals with nothing written, the payment undone on the order (its
// cash entry, money source and a new or raised debt entry with the shop's
// counters) or through the pay-book payment that made it.
#include <gtest/gtest.h>

#include "pay_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using F = StoreFilter;

const std::string kNotNewest =
    "Chỉ có thể xóa giao dịch thanh toán mới nhất của đơn. Giao dịch này không phải mới nhất.";
// Two of these hold amounts of debt; the other four count entries or are totals of such counts. A
// deletion must move them together.
const char* const kCounters[] = {"debtFromBuyer",   "debtFromSeller",       "noDebtFromSeller",
                                 "noDebtFromBuyer", "totalNoDebtFromBuyer", "totalNoDebtFromSeller"};


// The six debt counters of the shop, as numbers.
Json counters(PayShop& shop) {
  const Json row = shop.shop_row();
  // Built from a fresh read on each call, so a value taken before a request can be compared with
  // one taken after it.
  Json out = Json::object();
  for (const char* key : kCounters) out[key] = number_field(row, key);
  return out;
}
// Works on its own copy of the counters. Those not named in the deltas keep their old value, so
// comparing the whole result also proves that nothing else moved. A delta may only name a counter
// that is present, because reading a missing one as a number throws.
Json plus(Json base, const Json& deltas) {
  for (auto it = deltas.begin(); it != deltas.end(); ++it)
    base[it.key()] = base[it.key()].get<double>() + it->get<double>();
  return base;
}

TEST(OrderPayDeleteRoute, OnlyTheNewestPaymentEqualTimesByInsertion) {
  PayShop shop;
  const std::string sale = shop.seed_sale({{"moneyPay", 30}});
  // Two payments share this exact time, so only the order of insertion can tell which of them is
  // newer.
  const std::string at = time_from_now(-30);
  const Json first = shop.seed_pay(sale, {{"amount", 10}, {"time", at}, {"payType", 1}});
  const Json second = shop.seed_pay(sale, {{"amount", 10}, {"time", at}, {"payType", 1}, {"typeOfMoneyId", "bank"}});
  // Inserted last but ten units earlier in time: time decides first, and insertion order only
  // breaks a tie.
  const Json older = shop.seed_pay(sale, {{"amount", 10}, {"time", time_from_now(-40)}, {"payType", 1}});
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.delete_pay(older["orderPayId"]), refusal(kNotNewest));
  EXPECT_EQ(shop.delete_pay(first["orderPayId"]), refusal(kNotNewest));
  EXPECT_EQ(shop.snapshot(), before);

  // Deleted from newest to oldest, each payment becomes the newest once the one after it is gone.
  // The three steps of 10 bring moneyPay from 30 to 0.
  EXPECT_EQ(shop.delete_pay(second["orderPayId"]), (TJson{{"error", nullptr}}));
  EXPECT_EQ(shop.delete_pay(first["orderPayId"]), (TJson{{"error", nullptr}}));
  EXPECT_EQ(shop.delete_pay(older["orderPayId"]), (TJson{{"error", nullptr}}));
  EXPECT_TRUE(shop.pays_of(sale).empty());
  EXPECT_EQ(shop.sale(sale)["moneyPay"], 0);
  // With no payment left, the order must not go on listing money types that nothing was paid with.
  EXPECT_EQ(shop.sale(sale)["typeOfMoneyIds"], Json::array());
}

TEST(OrderPayDeleteRoute, RefusalsInTheirOrderWriteNothing) {
  PayShop shop;
  const std::string at = time_from_now(-30);
  // Seeds a payment that has the usual values, on a sale that has them too, and applies the
  // overrides last. Each case below therefore differs only in the fields it names, and its refusal
  // can be traced to them.
  auto sale_with_pay = [&](const Json& order_fields, const Json& pay_fields = Json::object()) {
    const std::string order = shop.seed_sale(order_fields);
    Json fields = {{"amount", 10}, {"time", at}, {"payType", 1}, {"referName", "Sell_Order"}};
    for (auto it = pay_fields.begin(); it != pay_fields.end(); ++it) fields[it.key()] = it.value();
    return shop.seed_pay(order, fields)["orderPayId"].get<std::string>();
  };
  // Adds a debt entry of 100 for the sale behind a payment. The order id is read back from the
  // payment row, since the helper above returns only the payment's id.
  auto debt_of = [&](const std::string& pay_id, const Json& fields = Json::object()) {
    const Json pay = shop.rows("OrderPays", {F::Eq("orderPayId", pay_id)}).at(0);
    Json row = {{"shopId", shop.session.shopId}, {"contactId", shop.customer},    {"type", 2},
                {"referFromId", pay["orderId"]}, {"referFromName", "Sell_Order"}, {"amount", 100}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return shop.insert("PayBooks", row)["payBookId"].get<std::string>();
  };
  // Adds a payment of the given debt with the same amount and time as the order payment, so by
  // default the two match. Overrides then break the match in one way each.
  auto payment_of = [&](const std::string& debt, const Json& fields) {
    Json row = {{"shopId", shop.session.shopId},
                {"contactId", shop.customer},
                {"type", 22},
                {"amount", 10},
                {"time", at},
                {"payForIds", {debt}}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    shop.insert("PayBooks", row);
  };
  // Marks an order as having a counter offset. The same pay-book situation gets another message
  // with this mark than without it.
  const Json offset = {{"extraInfo", {{"posDebtOffset", {{"version", 1}}}}}};

  // The amount is 0, yet the field being there at all is enough to count as refund data.
  const std::string refunded = sale_with_pay({}, {{"originAmount", 0}});
  const std::string rent = sale_with_pay({}, {{"referName", "Rent_Order"}});
  // The payment is real, but no order with this id was seeded.
  const std::string no_order = shop.seed_pay("none", {{"amount", 1}, {"referName", "Sell_Order"}})["orderPayId"];
  const std::string waiting = sale_with_pay({{"statusOfOrder", 1}});
  // The payment calls its order a return while the order was seeded as a sale, so it gets the same
  // answer as an order that does not exist.
  const std::string not_return = sale_with_pay({{"statusOfOrder", 7}}, {{"referName", "Return_Order"}});
  const std::string import_id = shop.make_import(100);
  // Status 3 is outside the two the message allows for imports, just as status 1 is outside the
  // allowed ones for sales above.
  shop.set_order(import_id, {{"status", 3}});
  const std::string import_pay =
      shop.seed_pay(import_id, {{"amount", 1}, {"time", at}, {"referName", "Import_Order"}})["orderPayId"];
  const std::string retained = sale_with_pay({{"extraInfo", {{"retainedChange", {{"status", "complete"}}}}}});
  const std::string young = sale_with_pay({});
  const std::string young_debt = debt_of(young);
  payment_of(young_debt, {{"payForIds", {young_debt, "y"}}});  // it paid another debt too
  const std::string cleared_plain = sale_with_pay({});
  // A debt settled by a type 44 entry. Here the sale has no offset, so the general message about a
  // later payment applies; the next pair differs only in the offset mark and gets the advice to
  // cancel the order.
  payment_of(debt_of(cleared_plain), {{"type", 44}});
  const std::string cleared_offset = sale_with_pay(offset);
  payment_of(debt_of(cleared_offset), {{"type", 44}});
  // The offset mark is there but no debt entry exists for the sale, so the books no longer agree
  // with what the offset left behind.
  const std::string offset_changed = sale_with_pay(offset);
  const std::string gone_customer = sale_with_pay({{"contactId", "nobody"}});
  const std::string mismatch = sale_with_pay({});
  // The entry lists the debt in payForIds, but its amounts are mapped to a different id, so the
  // payment cannot be matched to this debt.
  payment_of(debt_of(mismatch), {{"mapAmount", {{"other", 10}}}});

  struct Case {
    TJson body;
    TJson answer;
  };
  // A missing id and an id of the wrong type both stop at body validation. An unknown id passes
  // that and fails on the lookup.
  const Case cases[] = {
      {TJson::object(), refusal(kValidateMessage)},
      {{{"orderPayId", 5}}, refusal(kValidateMessage)},
      {{{"orderPayId", "none"}}, refusal("Giao dịch thanh toán không tồn tại")},
      {{{"orderPayId", refunded}}, refusal("Không thể xóa khoản thanh toán có dữ liệu hoàn tiền")},
      {{{"orderPayId", rent}}, refusal("Loại đơn không hợp lệ để xóa thanh toán")},
      {{{"orderPayId", no_order}}, refusal("Không tồn tại đơn hàng")},
      {{{"orderPayId", not_return}}, refusal("Không tồn tại đơn hàng")},
      {{{"orderPayId", waiting}},
       refusal("Chỉ xóa được thanh toán khi đơn bán ở trạng thái Chờ hàng / Đang giao / Đã nhận")},
      {{{"orderPayId", import_pay}},
       refusal("Chỉ xóa được thanh toán khi đơn nhập hàng ở trạng thái Đang xử lý / Hoàn thành")},
      {{{"orderPayId", retained}},
       refusal("Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui lòng hủy đơn để xử "
               "lý toàn bộ khoản thu.")},
      {{{"orderPayId", young}}, refusal("Không thể xóa thanh toán này vì đang còn thanh toán khác sau nó")},
      {{{"orderPayId", cleared_plain}}, refusal("Không thể xóa thanh toán này vì đang còn thanh toán khác sau nó")},
      {{{"orderPayId", cleared_offset}},
       refusal("Khoản tiền này phát sinh cùng lúc với cấn trừ công nợ nên không xóa riêng được. Vui lòng hủy đơn để "
               "hoàn lại toàn bộ giao dịch.")},
      {{{"orderPayId", offset_changed}},
       refusal("Khoản nợ của đơn có cấn trừ công nợ đã thay đổi nên không xóa được thanh toán này. Vui lòng đối "
               "soát sổ nợ của khách trước.")},
      {{{"orderPayId", gone_customer}}, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {{{"orderPayId", mismatch}},
       refusal("Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch.")},
  };
  // Taken after all seeding and compared once after the last case, so a write by any of the
  // refused requests would show. Keep new seed rows above this line.
  const auto before = shop.snapshot();
  for (const Case& c : cases) EXPECT_EQ(shop.del("/orderPay/delete", c.body), c.answer) << c.body.dump();
  EXPECT_EQ(shop.snapshot(), before);
}

TEST(OrderPayDeleteRoute, CompletedSaleOwesAgainAsANewDebtEntry) {
  PayShop shop;
  const std::string sale = shop.seed_sale({{"netAmount", 100000}, {"optionOrderCode", "DH-9"}});
  // Paid through the route while the sale is not yet completed, so the money is booked on the
  // order itself and not against a debt.
  TJson paid = shop.pay(pay_body(sale, 100000));
  ASSERT_TRUE(ok(paid)) << paid.dump();
  // Completed by a direct row change. From here on, money taken off the sale becomes a debt of the
  // customer.
  shop.update("SellOrders", {{"statusOfOrder", 5}}, {F::Eq("orderId", sale)});
  ASSERT_EQ(shop.books_of("CashBooks", sale).size(), 1u);
  // Confirms that the payment reached the cash balance, so the 0 expected after the deletion is a
  // real move back.
  ASSERT_EQ(shop.shop_row()["mapSourceMoney"]["cash"], 100000);
  const Json before = counters(shop);

  EXPECT_EQ(shop.delete_pay(paid["orderPay"]["orderPayId"]), (TJson{{"error", nullptr}}));
  EXPECT_TRUE(shop.pays_of(sale).empty());
  EXPECT_EQ(shop.sale(sale)["moneyPay"], 0);
  EXPECT_TRUE(shop.books_of("CashBooks", sale).empty());
  EXPECT_EQ(shop.shop_row()["mapSourceMoney"]["cash"], 0);
  const auto debts = shop.books_of("PayBooks", sale);
  // Taking back the full 100000 leaves the completed sale unpaid, and there was no entry to raise,
  // so exactly one new one appears for the whole amount.
  ASSERT_EQ(debts.size(), 1u);
  // The note carries the order's optionOrderCode, set when the sale was seeded.
  EXPECT_EQ(debts[0]["note"], "Ghi nợ cho đơn DH-9");
  EXPECT_EQ(debts[0]["type"], 2);
  EXPECT_EQ(debts[0]["amount"], 100000);
  EXPECT_EQ(debts[0]["remain"], 100000);
  EXPECT_EQ(debts[0]["paid"], 0);
  EXPECT_EQ(debts[0]["referFromName"], "Sell_Order");
  EXPECT_EQ(debts[0]["debtAmount"], 100000);
  // A new entry moves the amount by 100000 and each of the two entry counters by 1; the seller
  // side must stay still.
  EXPECT_EQ(counters(shop),
            plus(before, {{"debtFromBuyer", 100000}, {"noDebtFromBuyer", 1}, {"totalNoDebtFromBuyer", 1}}));
  EXPECT_EQ(shop.contact_row()["debtFromBuyer"], 100000);
}

TEST(OrderPayDeleteRoute, ImportOrderPaymentsOnTheOrder) {
  PayShop shop;
  // Ordered (status 2): a prepayment goes without a debt entry.
  const std::string ordered = shop.make_import(300);
  TJson paid = shop.pay(pay_body(ordered, 300, "Import_Order"));
  ASSERT_TRUE(ok(paid)) << paid.dump();
  // Taken after the payment, so it isolates the effect of the deletion. It is used again in the
  // second half, which holds because the first deletion moves no counter.
  Json before = counters(shop);
  EXPECT_EQ(shop.delete_pay(paid["orderPay"]["orderPayId"]), (TJson{{"error", nullptr}}));
  EXPECT_EQ(shop.order_row(ordered)["moneyPay"], 0);
  EXPECT_TRUE(shop.books_of("PayBooks", ordered).empty());
  EXPECT_TRUE(shop.books_of("CashBooks", ordered).empty());
  EXPECT_EQ(counters(shop), before);

  // Received (status 1) and paid in full before: the shop owes the supplier again.
  const std::string received = shop.make_import(200);
  paid = shop.pay(pay_body(received, 200, "Import_Order"));
  ASSERT_TRUE(ok(paid)) << paid.dump();
  // The status changes only after the payment, so the payment was made as a prepayment and only
  // its deletion sees a received order.
  shop.set_order(received, {{"status", 1}});
  EXPECT_EQ(shop.delete_pay(paid["orderPay"]["orderPayId"]), (TJson{{"error", nullptr}}));
  const auto debts = shop.books_of("PayBooks", received);
  ASSERT_EQ(debts.size(), 1u);
  EXPECT_EQ(debts[0]["note"],
            "Ghi nợ cho đơn nhập hàng " + shop.order_row(received)["warehouseCode"].get<std::string>());
  // The import side mirrors a sale: the entry has type 1 and the seller counters move, because
  // here the shop is the one that owes.
  EXPECT_EQ(debts[0]["type"], 1);
  EXPECT_EQ(debts[0]["amount"], 200);
  EXPECT_EQ(counters(shop),
            plus(before, {{"debtFromSeller", 200}, {"noDebtFromSeller", 1}, {"totalNoDebtFromSeller", 1}}));
  EXPECT_EQ(shop.contact_row()["debtFromSeller"], 200);
}

TEST(OrderPayDeleteRoute, RaisesTheDebtEntryOfASaleThatStillOwes) {
  PayShop shop;
  // 30000 of 100000 is paid, so the sale's debt entry below stands at 70000, of which 10000 has
  // been paid since.
  const std::string sale = shop.seed_sale({{"statusOfOrder", 5}, {"netAmount", 100000}, {"moneyPay", 30000}});
  const Json pay = shop.seed_pay(
      sale, {{"amount", 30000}, {"time", time_from_now(-50)}, {"payType", 2}, {"referName", "Sell_Order"}});
  const Json debt = shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                                             {"contactId", shop.customer},
                                             {"type", 2},
                                             {"referFromId", sale},
                                             {"referFromName", "Sell_Order"},
                                             {"amount", 70000},
                                             {"remain", 60000},
                                             {"paid", 10000},
                                             {"note", "Nợ đơn HD7"},
                                             {"time", time_from_now(-50)}});
  const Json before = counters(shop);
  EXPECT_EQ(shop.delete_pay(pay["orderPayId"]), (TJson{{"error", nullptr}}));
  const Json raised = shop.rows("PayBooks", {F::Eq("payBookId", debt["payBookId"])}).at(0);
  // The deleted 30000 is added to the amount, 70000 to 100000, and to the remainder, 60000 to
  // 90000. What was already paid on the debt stays 10000.
  EXPECT_EQ(raised["amount"], 100000);
  EXPECT_EQ(raised["remain"], 90000);
  EXPECT_EQ(raised["paid"], 10000);
  // The search text contains the amount, so it must be rebuilt when the amount changes.
  EXPECT_EQ(raised["textSearch"], "khach lan 0911000001 no don hd7 100000");
  EXPECT_EQ(shop.books_of("PayBooks", sale).size(), 1u);
  // No entry is added, so only the amount moves and the entry counters stay, unlike in the case
  // where a new debt is written.
  EXPECT_EQ(counters(shop), plus(before, {{"debtFromBuyer", 30000}}));
  EXPECT_EQ(shop.contact_row()["debtFromBuyer"], 100000);
  EXPECT_EQ(shop.sale(sale)["moneyPay"], 0);
}

TEST(OrderPayDeleteRoute, UndoesAPaymentMadeThroughThePayBook) {
  PayShop shop;
  const std::string sale = shop.seed_sale({{"statusOfOrder", 5}, {"netAmount", 100000}});
  const Json debt = shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                                             {"contactId", shop.customer},
                                             {"type", 2},
                                             {"referFromId", sale},
                                             {"referFromName", "Sell_Order"},
                                             {"amount", 100000},
                                             {"remain", 100000},
                                             {"paid", 0},
                                             {"debtAmount", 100000},
                                             {"time", time_from_now(-50)}});
  // The debt entry was inserted as a bare row, so the customer's balance is set by hand to agree
  // with it before the payment lowers it.
  shop.update("Contacts", {{"debtFromBuyer", 100000}}, {F::Eq("contactId", shop.customer)});
  // A payment after completion: the money books settle the debt with a pay-book payment.
  TJson paid = shop.pay(pay_body(sale, 40000));
  ASSERT_TRUE(ok(paid)) << paid.dump();
  // The debt and the payment that settles part of it. The order payment now has a pay-book entry
  // behind it, which is the other way a deletion can go.
  ASSERT_EQ(shop.rows("PayBooks", {F::Eq("contactId", shop.customer)}).size(), 2u);
  // 100000 - 40000 = 60000, on the entry and on the customer alike. The deletion must bring both
  // back to 100000.
  ASSERT_EQ(shop.rows("PayBooks", {F::Eq("payBookId", debt["payBookId"])}).at(0)["remain"], 60000);
  ASSERT_EQ(shop.contact_row()["debtFromBuyer"], 60000);

  // The order payment itself is the sell-order listener's to remove.
  EXPECT_EQ(shop.delete_pay(paid["orderPay"]["orderPayId"]), (TJson{{"error", nullptr}}));
  const auto books = shop.rows("PayBooks", {F::Eq("contactId", shop.customer)});
  ASSERT_EQ(books.size(), 1u);  // the pay-book payment is gone
  EXPECT_EQ(books[0]["remain"], 100000);
  EXPECT_EQ(books[0]["paid"], 0);
  EXPECT_EQ(shop.contact_row()["debtFromBuyer"], 100000);
  // The cash entry goes with the pay-book payment (kCancelPayData in the money books).
  EXPECT_TRUE(shop.books_of("CashBooks", sale).empty());
  EXPECT_EQ(shop.shop_row()["mapSourceMoney"]["cash"], 0);
}

// A sale paid 10 directly, with the cash entry of that payment in `source`;
// gives {orderId, orderPayId}.
std::pair<std::string, std::string> paid_with_cash_entry(PayShop& shop, const Json& source) {
  const std::string sale = shop.seed_sale({{"moneyPay", 10}});
  // The payment and its cash entry share one time and one amount, so they describe the same money.
  // Both are inserted as rows, without going through the payment route.
  const std::string at = time_from_now(-30);
  const Json pay = shop.seed_pay(sale, {{"amount", 10}, {"time", at}, {"payType", 1}});
  shop.insert("CashBooks", {{"shopId", shop.session.shopId},
                            {"referFromId", sale},
                            {"referFromName", "Sell_Order"},
                            {"time", at},
                            {"type", 1},
                            {"amount", 10},
                            {"typeOfMoneyId", source}});
  return {sale, pay["orderPayId"]};
}

TEST(OrderPayDeleteRoute, CashEntryWithoutAUsableSourceIsPassedOver) {
  PayShop shop;
  // With a null money source there is no balance to take the 10 from. The deletion must still
  // succeed and remove the cash entry.
  const auto [sale, pay] = paid_with_cash_entry(shop, nullptr);
  // Read before the request, since the point is that no balance changes, not that it ends at a
  // particular value.
  const Json balances = shop.shop_row()["mapSourceMoney"];
  EXPECT_EQ(shop.delete_pay(pay), (TJson{{"error", nullptr}}));
  EXPECT_TRUE(shop.pays_of(sale).empty());
  EXPECT_TRUE(shop.books_of("CashBooks", sale).empty());
  EXPECT_EQ(shop.shop_row()["mapSourceMoney"], balances);
}

TEST(OrderPayDeleteRoute, AFailingMoneySourceMoveRollsTheDeletionBack) {
  PayShop shop;
  // A real source this time, so the deletion has a balance to move and depends on the shop row.
  const auto [sale, pay] = paid_with_cash_entry(shop, "cash");
  // Without its shop row the balances cannot move: the whole request is undone.
  {
    // The connection lives only inside this block, so it is gone before the server handles the
    // request.
    DbConn conn = shop.db();
    ASSERT_TRUE(delete_rows(conn, "Shops", {F::Eq("shopId", shop.session.shopId)}));
  }
  EXPECT_EQ(shop.delete_pay(pay), (TJson{{"error", "not auth"}}));
  // The payment, its cash entry and the order's moneyPay must all be as before: the request either
  // takes full effect or none.
  EXPECT_EQ(shop.pays_of(sale).size(), 1u);
  EXPECT_EQ(shop.books_of("CashBooks", sale).size(), 1u);
  EXPECT_EQ(shop.sale(sale)["moneyPay"], 10);
}

}  // namespace
