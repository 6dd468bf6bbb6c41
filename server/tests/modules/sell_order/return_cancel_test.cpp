// POST /returnOrder/cancel and /returnOrder/cancelClean, DELETE
// /returnOrder/delete over seeded return orders: what each writes, the
// listeners' share (stock, shop counters), and the refusals that leave
// nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "return_cancel_fixture.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Tests seed returns through ReturnCancelShop, snapshot what may change, call a route, then
// compare both the reply and the stored rows. A standing return has status 7 and a cancelled one
// 8. Seeding a return does not raise the stock, which starts at 10, so a cancel takes its goods
// straight off that 10. The plain cancel requires money fields; cancelClean does without them and
// may also remove the return's book entries, depending on the debt entry and the customer.
constexpr const char* kLater = "2024-03-02T00:00:00.000Z";

// Starts from a body the plain cancel accepts and lays extra over it key by key, so an extra key
// with the same name replaces the default. For example, extra {"time": "2999-01-01"} keeps the
// money fields valid and leaves the time as the only reason to refuse.
TJson cancel_body(const std::string& id, const TJson& extra = TJson::object()) {
  TJson body = {{"orderId", id}, {"moneyPay", 2000}, {"typeOfMoneyId", kReturnCash}, {"time", kLater}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

// The time of a reply lies within a minute of now.
void expect_now(const TJson& time) {
  ASSERT_TRUE(time.is_string()) << time.dump();
  const auto millis = time_value_to_millis(Json(time.get<std::string>()));
  ASSERT_TRUE(millis);
  EXPECT_LT(std::abs(*millis - get_now_millis()), 60'000) << time;
}

// Two returns of the same sale are cancelled one after the other, so the sale's return level is
// seen falling to 1 and then to 0. The stock follows the quantities: 10 - 2 = 8, then 8 - 1 = 7.
TEST(ReturnOrderCancel, CancelsAndTakesTheGoodsOutAgain) {
  ReturnCancelShop shop;
  const std::string first = shop.return_order(2);
  const std::string second = shop.return_order(1, {{"orderCode", "HT-2"}});
  // Row counts are taken before the cancel, because the check further down is only that none of
  // them disappear.
  const std::size_t cash_rows = shop.books("CashBooks", first);
  const std::size_t pay_rows = shop.books("PayBooks", first);
  const Json before = shop.shop();

  EXPECT_EQ(shop.post("/returnOrder/cancel", cancel_body(first)), (TJson{{"error", nullptr}, {"time", kLater}}));
  const Json cancelled = shop.order_row(first);
  EXPECT_EQ(cancelled["statusOfOrder"], 8);
  // The status is kept on the order row and again on its lines, so both have to move to 8; the
  // lines also record when it changed.
  for (const Json& line : shop.lines_of(first)) {
    EXPECT_EQ(line["orderStatus"], 8);
    EXPECT_EQ(line["changeStatusTime"], kLater);
  }
  EXPECT_EQ(shop.return_level(), 1);  // the second return still stands
  EXPECT_EQ(shop.stock(), 8);
  // The return's own entries stay; the money books answer the event.
  EXPECT_GE(shop.books("CashBooks", first), cash_rows);
  // Only a lower bound is asserted, since the cancel may add entries of its own for the same
  // return.
  EXPECT_EQ(shop.books("PayBooks", first) >= pay_rows, true);
  const Json after = shop.shop();
  EXPECT_EQ(number_of(after, "noQuantityWareHouse") - number_of(before, "noQuantityWareHouse"), -2);
  // Two shirts at a cost of 1000 leave the warehouse, so the value falls by 2000 while the count
  // falls by 2.
  EXPECT_EQ(number_of(after, "costWareHouse") - number_of(before, "costWareHouse"), -2000);

  // Without a time (or with time null) the cancel happens now; a type of
  // money sent as a number is taken.
  const TJson now = shop.post("/returnOrder/cancel",
                              {{"orderId", second}, {"moneyPay", "1000"}, {"typeOfMoneyId", 3}, {"time", nullptr}});
  ASSERT_TRUE(ok(now)) << now.dump();
  expect_now(now["time"]);
  EXPECT_EQ(shop.return_level(), 0);
  EXPECT_EQ(shop.stock(), 7);
}

// Bodies that fail on shape get the one kValidate answer, whereas a well-formed time in the future
// gets a message of its own.
TEST(ReturnOrderCancel, BodyRefusals) {
  ReturnCancelShop shop;
  const std::string id = shop.return_order(2);
  // Apart from the empty body, a body here breaks one rule: a missing orderId, typeOfMoneyId or
  // moneyPay, a negative or non-numeric amount, an orderId that is a number, or a time that does
  // not parse. An amount sent as numeric text is fine, as "1000" in the test above shows.
  const std::vector<TJson> bodies = {
      TJson::object(),
      {{"moneyPay", 1}, {"typeOfMoneyId", "cash"}},
      {{"orderId", id}, {"moneyPay", 1}},
      {{"orderId", id}, {"typeOfMoneyId", "cash"}},
      {{"orderId", id}, {"typeOfMoneyId", "cash"}, {"moneyPay", -1}},
      {{"orderId", id}, {"typeOfMoneyId", "cash"}, {"moneyPay", "much"}},
      {{"orderId", 5}, {"typeOfMoneyId", "cash"}, {"moneyPay", 1}},
      {{"orderId", id}, {"typeOfMoneyId", "cash"}, {"moneyPay", 1}, {"time", "soon"}},
  };
  for (const TJson& body : bodies) EXPECT_EQ(shop.post("/returnOrder/cancel", body), kValidate) << body.dump();
  EXPECT_EQ(shop.post("/returnOrder/cancel", cancel_body(id, {{"time", "2999-01-01"}})),
            refusal("Thời gian không được phép ở tương lai!"));
  // The orderId is the only key cancelClean insists on; the time may be left out, but is checked
  // when sent.
  EXPECT_EQ(shop.post("/returnOrder/cancelClean", {{"time", kLater}}), kValidate);
  EXPECT_EQ(shop.post("/returnOrder/cancelClean", {{"orderId", id}, {"time", "2999-01-01"}}),
            refusal("Thời gian không được phép ở tương lai!"));
  EXPECT_EQ(shop.del("/returnOrder/delete", TJson::object()), kValidate);
  // Read once at the end: a single accepted body among those above would have moved the status off
  // 7.
  EXPECT_EQ(shop.order_row(id)["statusOfOrder"], 7);
}

// The check's refusals, for both cancels; each leaves the return, the stock
// and the shop as they were.
TEST(ReturnOrderCancel, CheckRefusals) {
  ReturnCancelShop shop;
  const TJson not_return = refusal("Không tồn tại đơn hàng");
  const TJson live_offset = refusal("Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại.");
  const TJson in_use = refusal(
      "Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng khác. Hãy hủy chứng từ sử dụng "
      "khoản nợ trước.");

  // One return with the answers expected from the two routes. A null clean falls back to plain, so
  // a case spells out the second answer only where the routes differ.
  struct Case {
    std::string order;
    TJson plain;
    TJson clean;  // null: the same as plain
  };
  std::vector<Case> cases;
  cases.push_back({"nothing", not_return, nullptr});
  // The sold order does exist, yet it is answered like an unknown id because it is not a return.
  cases.push_back({shop.sold, not_return, nullptr});
  cases.push_back(
      {shop.return_order(1, {{"statusOfOrder", 8}}), refusal("Đơn trả hàng phải ở trạng thái Đã trả"), nullptr});
  // The return carries the same time as the cancel. Equal is not later, so the bound is strict.
  cases.push_back({shop.return_order(1, {{"time", kLater}}),
                   refusal("Thời gian chuyển trạng thái đơn cần muộn hơn thời gian của trạng thái hiện tại"), nullptr});
  cases.push_back({shop.return_order(1, {{"contactId", "gone"}}),
                   refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"), nullptr});
  {
    const std::string paid = shop.return_order(1);
    // The customer is still active here, and that matters: with an inactive customer the same paid
    // entry does not stop a cancel.
    shop.set("PayBooks", "referFromId", paid, {{"paid", 500}});
    cases.push_back({paid, kPaidDebtRefusal, nullptr});
  }
  {
    // A debt this return took money from, used by another order's offset.
    const std::string used = shop.return_order(1, {{"extraInfo", {{"moneyFromDebt", "1000"}}}});
    // The debt entry is found through the return it refers to; its id is then listed in the
    // payForIds of an entry belonging to the sold order, which is what marks the debt as used.
    const std::string debt = shop.rows("PayBooks", {StoreFilter::Eq("referFromId", used)})[0]["payBookId"];
    shop.insert("PayBooks", {{"shopId", shop.session.shopId},
                             {"type", 44},
                             {"aliveStatus", 1},
                             {"orderId", shop.sold},
                             {"payForIds", {debt}}});
    cases.push_back({used, in_use, nullptr});
  }
  // A canceled offset no longer stands in the way of a plain cancel.
  cases.push_back(
      {shop.return_order(1, {{"extraInfo", {{"posDebtOffset", {{"version", 2}}}}}}), live_offset, TJson("ok")});
  {
    // Cancelling would take 11 out of a stock of 10. The expected value is a marker the loop
    // recognises, not a literal reply.
    const std::string short_stock = shop.return_order(11);
    cases.push_back({short_stock, TJson("PRODUCT_OUT_OF_STOCK"), nullptr});
  }

  for (const Case& c : cases) {
    // The id "nothing" has no row to compare, so the sold order is watched in its place.
    const Json order_before = shop.order_row(c.order == "nothing" ? shop.sold : c.order);
    const Json shop_before = shop.shop();
    const double stock_before = shop.stock();
    // Both routes run against the same snapshots. A refusal that wrote something would show up at
    // once, and would also spoil the second route's starting state.
    for (const bool clean : {false, true}) {
      const TJson want = clean && !c.clean.is_null() ? c.clean : c.plain;
      // An "ok" marks a route that this loop does not post to, because a success would change the
      // rows the snapshots are compared with.
      if (want == "ok") continue;
      const TJson answer = clean ? shop.post("/returnOrder/cancelClean", {{"orderId", c.order}, {"time", kLater}})
                                 : shop.post("/returnOrder/cancel", cancel_body(c.order));
      if (want == "PRODUCT_OUT_OF_STOCK") {
        // The message is matched in part and the list by size, as this refusal carries
        // inventoryData next to its text.
        EXPECT_NE(answer.value("ms", "").find("Áo hết hàng"), std::string::npos) << answer.dump();
        EXPECT_EQ(answer["inventoryData"].size(), 1u) << answer.dump();
      } else {
        EXPECT_EQ(answer, want) << c.order << " clean " << clean;
      }
      EXPECT_EQ(shop.order_row(c.order == "nothing" ? shop.sold : c.order), order_before);
      EXPECT_EQ(shop.shop(), shop_before);
      EXPECT_EQ(shop.stock(), stock_before);
    }
  }
}

// Deactivating the customer after the paid entry is set shows that the two conditions are read
// together: the cancel goes through although 500 is marked as paid.
TEST(ReturnOrderCancel, ContactAndProductRefusals) {
  ReturnCancelShop shop;
  const std::string paid = shop.return_order(1);
  shop.set("PayBooks", "referFromId", paid, {{"paid", 500}});
  shop.set_contact(shop.customer, {{"active", false}});
  // An inactive customer passes, and so does the paid debt entry.
  EXPECT_TRUE(ok(shop.post("/returnOrder/cancel", cancel_body(paid))));

  const std::string gone = shop.return_order(1);
  shop.set("Products", "productId", shop.shirt, {{"active", false}});
  // The customer is still inactive at this point, so a missing customer does not hide the product
  // check, which names the product in its answer.
  EXPECT_EQ(shop.post("/returnOrder/cancel", cancel_body(gone)), refusal("Áo đã bị xóa"));
  EXPECT_EQ(shop.order_row(gone)["statusOfOrder"], 7);
}

// A second return of the same sale stands by as a control: its cash entry must survive when the
// first one's entries are removed.
TEST(ReturnOrderCancelClean, RemovesTheReturnBooksWithTheirMoney) {
  ReturnCancelShop shop;
  const std::string id = shop.return_order(2);
  const std::string other = shop.return_order(1);
  const double cash = shop.money_in(kReturnCash);

  EXPECT_EQ(shop.post("/returnOrder/cancelClean", {{"orderId", id}, {"time", kLater}}),
            (TJson{{"error", nullptr}, {"time", kLater}}));
  EXPECT_EQ(shop.order_row(id)["statusOfOrder"], 8);
  EXPECT_EQ(shop.books("CashBooks", id), 0u);
  EXPECT_EQ(shop.books("PayBooks", id), 0u);
  EXPECT_EQ(shop.books("CashBooks", other), 1u);
  // The refund for two shirts was 2000 paid out, so removing its cash entry raises the balance by
  // 2000.
  EXPECT_EQ(shop.money_in(kReturnCash) - cash, 2000);  // the refund paid out comes back
  EXPECT_EQ(shop.stock(), 8);
  EXPECT_EQ(shop.return_level(), 1);

  const TJson now = shop.post("/returnOrder/cancelClean", {{"orderId", other}});
  ASSERT_TRUE(ok(now)) << now.dump();
  expect_now(now["time"]);
  EXPECT_EQ(shop.return_level(), 0);
}

// Here cancelClean succeeds but behaves like a plain cancel towards the books. The inactive
// customer lets the paid entry pass the check, and the paid 500 then keeps both entries, so the
// cash balance must not move.
TEST(ReturnOrderCancelClean, BooksStayWhenTheDebtShowsAPayment) {
  ReturnCancelShop shop;
  const std::string id = shop.return_order(2);
  shop.set("PayBooks", "referFromId", id, {{"paid", 500}});
  shop.set_contact(shop.customer, {{"active", false}});
  const double cash = shop.money_in(kReturnCash);
  ASSERT_TRUE(ok(shop.post("/returnOrder/cancelClean", {{"orderId", id}, {"time", kLater}})));
  EXPECT_EQ(shop.order_row(id)["statusOfOrder"], 8);
  EXPECT_EQ(shop.books("CashBooks", id), 1u);
  EXPECT_EQ(shop.books("PayBooks", id), 1u);
  EXPECT_EQ(shop.money_in(kReturnCash), cash);
}

// The deletable return is seeded directly at status 8, so no cancel has run and its cash entry,
// the shop row and the stock are still as seeded.
TEST(ReturnOrderDelete, OnlyCancelledReturnsGo) {
  ReturnCancelShop shop;
  const std::string standing = shop.return_order(1);
  const std::string cancelled = shop.return_order(2, {{"statusOfOrder", 8}});
  const Json before = shop.shop();

  const TJson refused = refusal("Chỉ có thể xóa đơn trả hàng đã ở trạng thái Hủy trả hàng");
  EXPECT_EQ(shop.del("/returnOrder/delete", {{"orderId", standing}}), refused);
  // Unlike the cancels, delete answers a sold order with the status refusal; only an id with no
  // row is reported as not existing.
  EXPECT_EQ(shop.del("/returnOrder/delete", {{"orderId", shop.sold}}), refused);
  EXPECT_EQ(shop.del("/returnOrder/delete", {{"orderId", "nothing"}}), refusal("Không tồn tại đơn hàng"));
  // The refused delete must leave the lines too, not just the order row.
  EXPECT_EQ(shop.lines_of(standing).size(), 1u);

  EXPECT_EQ(shop.del("/returnOrder/delete", {{"orderId", cancelled}}), kOk);
  EXPECT_TRUE(shop.rows("SellOrders", {StoreFilter::Eq("orderId", cancelled)}).empty());
  EXPECT_TRUE(shop.lines_of(cancelled).empty());
  EXPECT_EQ(shop.books("CashBooks", cancelled), 1u);  // the books are not touched
  EXPECT_EQ(shop.shop(), before);                     // and no event moved a counter
  EXPECT_EQ(shop.stock(), 10);
}

}  // namespace
