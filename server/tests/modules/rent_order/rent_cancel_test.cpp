// PUT /rentOrder/processCancel/{orderId} and /rentOrder/processCancelClean/
// {orderId} on rentals booked, picked up and returned through the routes:
// what each status brings back into stock, the stored fields, the refund and
// the removed books, the refusals in their order with nothing written, and
// the event's payload.
#include <gtest/gtest.h>

#include "event_recorder.hpp"
#include "modules/rent_order/rent_cancel.hpp"
#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Compared in full with the `ms` of a refusal, so the wording is part of what clients receive.
const std::string kPaybookHistory =
    "Đơn này đã có lịch sử trả nợ nên không thể hủy. Vui lòng hủy lịch sử trả nợ của đơn này trước khi thực hiện "
    "Hủy đơn!";
const std::string kReturnItem = "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!";

// Adds to RentMoveShop the two cancel routes, direct debt entries, and rentals brought to a chosen
// status through the routes, so that stock, receipts and cash are moved by the server itself.
struct RentCancelShop : RentMoveShop {
  static TJson cancel_body(double money, const TJson& extra = TJson::object()) {
    TJson body = {{"typeOfMoneyId", kCashMoney}, {"moneyCancel", money}, {"note", "khách đổi ý"}};
    // Keys in `extra` override the defaults, which lets a test send odd values such as a numeric
    // text or a null note.
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }
  TJson cancel(const std::string& id, const TJson& body) { return put("/rentOrder/processCancel/" + id, body); }
  // The clean cancel takes no refund and no money source, so an empty body is valid.
  TJson cancel_clean(const std::string& id, const TJson& body = TJson::object()) {
    return put("/rentOrder/processCancelClean/" + id, body);
  }
  // The shop's cash balance as stored. Tests compare it before and after a call instead of
  // expecting a fixed figure, since earlier rentals have already moved it.
  double cash() { return number_field(field_or_null(shop(), "mapSourceMoney"), kCashMoney); }
  // A live debt entry of the order (type 2: the customer owes the shop).
  void debt_entry(const std::string& id, double paid) {
    // `paid` decides what the entry means for a cancel: above 0 it is payment history and blocks
    // an active customer's order, while 0 lets the cancel through.
    insert("PayBooks", {{"shopId", session.shopId},
                        {"contactId", customer},
                        {"referFromId", id},
                        {"referFromName", "Rent_Order"},
                        {"type", 2},
                        {"aliveStatus", 1},
                        {"amount", 300000},
                        {"paid", paid}});
  }
  std::vector<Json> pay_books_of(const std::string& id) {
    return rows("PayBooks", {StoreFilter::Eq("referFromId", id)});
  }
  // A rental of netAmount 1.000.000 with a deposit of 300.000, moved on to
  // `status` (2 booked; 4 renting and 5 returned, paid 1.000.000 in all).
  std::string rental_in(int status, const std::vector<TJson>& lines) {
    // The deposit of 300.000 and the 700.000 paid at pick-up make two receipts, 1.000.000
    // together. A returned rental passes through pick-up first, and its completion moves no more
    // money.
    const std::string id = rented(booking(lines, 300000))["orderId"];
    if (status >= 4) picked_up(id, 700000);
    if (status == 5) {
      EXPECT_TRUE(ok(complete(id, complete_body(0, 0))));
    }
    return id;
  }
  std::string rental_in(const std::string& product, int status) {
    // One unit at the full 1.000.000, so the single line alone makes up the net amount.
    return rental_in(status, {CreateShop::line(product, 1, 1000000)});
  }
};

TEST(RentCancel, EachStatusBringsBackWhatWasOut) {
  RentCancelShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string bag = shop.product("Túi", 5, 30000);
  struct Case {
    const char* name;
    int status;
    Json dress_flags;      // set on the dress once the rental stands in its status
    double dress, bag;     // stock after the cancel, both 5 before the booking
    int lines = 1;
  };
  // Booked and renting goods are still out, so the cancel brings them back to 5. Plain returned
  // goods came back at completion and gain nothing more. The flags are set after the completion,
  // which therefore already gave the dress back: with reduced value the cancel adds one more per
  // unit, 5 + 1 = 6, or 5 + 2 = 7 for two lines. With a recall the dress also goes to 6 and the
  // recalled bag gives one up, 5 - 1 = 4.
  const Case cases[] = {
      {"booked", 2, Json::object(), 5, 5},
      {"renting", 4, Json::object(), 5, 5},
      {"returned, plain goods", 5, Json::object(), 5, 5},
      {"returned, reduced value", 5, {{"hasReducedValue", true}}, 6, 5},
      // Two lines on one classify key add up: both come back, not the last.
      {"returned, reduced value on two lines", 5, {{"hasReducedValue", true}}, 7, 5, 2},
      {"returned, recall", 5, {{"recallId", bag}}, 6, 4},
  };
  for (const Case& c : cases) {
    // The cases share both products, so stock and flags are reset before each booking; otherwise
    // the 7 of one case would carry into the next.
    shop.set("Products", "productId", dress, {{"noInventory", 5}, {"hasReducedValue", false}, {"recallId", nullptr}});
    shop.set("Products", "productId", bag, {{"noInventory", 5}});
    const std::string id = c.lines == 2 ? shop.rental_in(c.status, {CreateShop::line(dress, 1, 500000),
                                                                     CreateShop::line(dress, 1, 500000)})
                                        : shop.rental_in(dress, c.status);
    if (!c.dress_flags.empty()) shop.set("Products", "productId", dress, c.dress_flags);
    // Taken after the rental's own payments, so the differences below come from the cancel alone.
    const double cash = shop.cash();
    const double pay = number_field(shop.order(id), "moneyPay");
    const std::size_t receipts = shop.receipts_of(id).size();

    const TJson answer = shop.cancel(id, RentCancelShop::cancel_body(200000));
    ASSERT_TRUE(ok(answer)) << c.name << answer.dump();
    EXPECT_EQ(answer["time"], kRentNowText) << c.name;
    EXPECT_EQ(shop.stock_of(dress), c.dress) << c.name;
    EXPECT_EQ(shop.stock_of(bag), c.bag) << c.name;

    const Json order = shop.order(id);
    EXPECT_EQ(order["statusOfOrder"], 6) << c.name;
    EXPECT_EQ(order["cancelTime"], kRentNowText);
    EXPECT_EQ(order["changeStatusTime"], kRentNowText);
    EXPECT_EQ(order["note"], "khách đổi ý");
    EXPECT_EQ(order["trackingTime"]["6"], kRentNowText);
    EXPECT_EQ(order["metaInfo"]["statusActors"]["6"], shop.session.ownerId);
    EXPECT_EQ(number_field(order, "moneyPay"), pay - 200000) << c.name;
    // The refund comes off what the customer had paid by then: 300.000 - 200.000 = 100.000 when
    // only booked, 1.000.000 - 200.000 = 800.000 once picked up.
    EXPECT_EQ(order["moneyFromCustomer"], (c.status == 2 ? 300000 : 1000000) - 200000) << c.name;
    EXPECT_EQ(order["extraInfo"]["moneyCancel"], 200000);
    EXPECT_EQ(order["extraInfo"]["mapTypeOfMoney"]["moneyCancel"], kCashMoney);
    // The lines carry their own copy of the status and its time, so they must move along with the
    // order.
    for (const Json& line : shop.lines_of(id)) {
      EXPECT_EQ(line["orderStatus"], 6) << c.name;
      EXPECT_EQ(line["changeStatusTime"], kRentNowText);
    }
    // The refund is booked by the money listener and leaves the cash.
    const auto books = shop.receipts_of(id);
    ASSERT_EQ(books.size(), receipts + 1) << c.name;
    // Type 2 is money going out; the receipts of the customer's payments are type 1.
    EXPECT_EQ(books.back()["type"], 2);
    EXPECT_EQ(books.back()["amount"], 200000);
    EXPECT_EQ(shop.cash(), cash - 200000) << c.name;

    // The order now stands in status 6, which cannot be cancelled again, so neither goods nor
    // money can come back twice.
    const TJson again = shop.cancel(id, RentCancelShop::cancel_body(0));
    EXPECT_EQ(again["ms"], kBadStatus) << c.name;
  }
}

TEST(RentCancel, RefusalsInOrderWriteNothing) {
  RentCancelShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string booked = shop.rental_in(dress, 2);
  const std::string renting = shop.rental_in(dress, 4);
  const std::string rejected = shop.rental_in(dress, 2);
  // Status 3 is written straight to the row, since the helper only builds rentals in 2, 4 and 5.
  shop.set("SellOrders", "orderId", rejected, {{"statusOfOrder", 3}});
  const std::string sale = shop.created(shop.sale(shop.customer, {CreateShop::line(dress, 1, 150000)}))["orderId"];
  // The sale gets a status in which a rental could be cancelled, so its kind is what gets it
  // refused.
  shop.set("SellOrders", "orderId", sale, {{"statusOfOrder", 2}});
  // The return order a completion with recall leaves, and its rental.
  const std::string recalled = shop.rental_in(dress, 4);
  // The two orders point at each other: this one through `referId`, the rental through
  // `returnOrderId`. The cancel goes by the rental's side, since emptying that key further down
  // lets it pass although this row is still there.
  const std::string ret = shop.insert("SellOrders", {{"shopId", shop.session.shopId},
                                                     {"kindOfOrder", -1},
                                                     {"statusOfOrder", 7},
                                                     {"orderCode", "HT-QWERTY"},
                                                     {"contactId", shop.customer},
                                                     {"netAmount", 50000},
                                                     {"moneyPay", 50000},
                                                     {"extraInfo",
                                                      {{"moneyFromRecall", 50000},
                                                       {"referId", recalled},
                                                       {"referName", "Rent_Order"}}}})["orderId"];
  // The whole `extraInfo` is read and written back with one key added, so the rental's other
  // entries stay.
  Json recalled_extra = shop.order(recalled)["extraInfo"];
  recalled_extra["returnOrderId"] = ret;
  shop.set("SellOrders", "orderId", recalled, {{"extraInfo", recalled_extra}});
  // Part of this debt counts as paid while the customer is still active, which is what makes the
  // history block the cancel.
  const std::string owed = shop.rental_in(dress, 4);
  shop.debt_entry(owed, 100000);
  const std::string gone = shop.rental_in(dress, 2);
  shop.set("SellOrders", "orderId", gone, {{"contactId", "no-such-contact"}});

  // Each row pairs an order with a body that should fail for one reason. The amount row asks for
  // 1.000.001 against 1.000.000 paid, one dong too many. The last three use an order that could be
  // cancelled, so the body is what is refused.
  const RentRefusal cases[] = {
      {"a sale", sale, RentCancelShop::cancel_body(0), kNoOrder},
      {"no such order", "no-such-order", RentCancelShop::cancel_body(0), kNoOrder},
      {"rejected", rejected, RentCancelShop::cancel_body(0), kBadStatus},
      {"above what was paid", renting, RentCancelShop::cancel_body(1000001),
       "Số tiền hủy (1.000.001đ) vượt quá số tiền khách đã trả (1.000.000đ)"},
      {"a return order", recalled, RentCancelShop::cancel_body(0), kReturnItem},
      {"customer gone", gone, RentCancelShop::cancel_body(0), "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
      {"pay-book history", owed, RentCancelShop::cancel_body(0), kPaybookHistory},
      {"negative money", booked, RentCancelShop::cancel_body(-1), "Dữ liệu không hợp lệ"},
      {"no source", booked, [] { TJson b = RentCancelShop::cancel_body(0); b.erase("typeOfMoneyId"); return b; }(),
       "Dữ liệu không hợp lệ"},
      {"no note key", booked, [] { TJson b = RentCancelShop::cancel_body(0); b.erase("note"); return b; }(),
       "Dữ liệu không hợp lệ"},
  };
  // Taken once the setup is complete and compared after the last refusal, so it covers the clean
  // route's refusals as well.
  const auto before = shop.snapshot();
  for (const RentRefusal& c : cases) {
    const TJson answer = shop.cancel(c.id, c.body);
    EXPECT_EQ(answer["error"], "ERROR") << c.name << answer.dump();
    EXPECT_EQ(answer.value("ms", ""), c.ms) << c.name << answer.dump();
  }
  EXPECT_EQ(shop.cancel(recalled, RentCancelShop::cancel_body(0))["errorHelpLink"],
            "https://mirel.vn/huong-dan/video/huy-don-da-co-don-tra-hang");
  // The clean route checks the payment history and the order's kind too, with the same answers.
  EXPECT_EQ(shop.cancel_clean(owed)["errorHelpLink"],
            "https://mirel.vn/huong-dan/video/huy-don-da-co-lich-su-tra-no");
  EXPECT_EQ(shop.cancel_clean(sale)["ms"], kNoOrder);
  EXPECT_EQ(shop.snapshot(), before);

  // The edges that pass: all that was paid, a numeric text, a null note,
  // a falsy returnOrderId, and a paid debt of a customer no longer active.
  EXPECT_TRUE(ok(shop.cancel(renting, RentCancelShop::cancel_body(1000000))));
  // Refunding exactly what was paid is allowed and leaves 0.
  EXPECT_EQ(shop.order(renting)["moneyFromCustomer"], 0);
  EXPECT_TRUE(ok(shop.cancel(booked, RentCancelShop::cancel_body(0, {{"moneyCancel", "2000"}, {"note", nullptr}}))));
  // The text "2000" is stored as a number.
  EXPECT_EQ(shop.order(booked)["extraInfo"]["moneyCancel"], 2000);
  EXPECT_EQ(shop.order(booked)["note"], nullptr);
  // An empty id counts as no return order, so the same rental that was refused above now passes.
  recalled_extra["returnOrderId"] = "";
  shop.set("SellOrders", "orderId", recalled, {{"extraInfo", recalled_extra}});
  EXPECT_TRUE(ok(shop.cancel(recalled, RentCancelShop::cancel_body(0))));
  // The payment history blocks only while the customer is active; the debt entry itself is
  // unchanged.
  shop.set_contact(shop.customer, {{"active", false}});
  EXPECT_TRUE(ok(shop.cancel(owed, RentCancelShop::cancel_body(0))));
}

TEST(RentCancelClean, RemovesTheOrdersBooksUnlessItsDebtShowsAPayment) {
  RentCancelShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  // An open shift of the owner is needed for the undone receipts to be logged as ShiftLines.
  shop.insert("Shifts", {{"shiftId", "SH1"}, {"shopId", shop.session.shopId}, {"employeeId", shop.session.ownerId}});
  const std::string renting = shop.rental_in(dress, 4);  // receipts 300.000 and 700.000 in cash
  // Nothing paid yet, so this debt does not stop the books from being removed.
  shop.debt_entry(renting, 0);
  // A receipt of the order without a usable source, and one of another kind.
  shop.insert("CashBooks", {{"shopId", shop.session.shopId},
                            {"referFromId", renting},
                            {"referFromName", "Rent_Order"},
                            {"type", 1},
                            {"amount", 5000}});
  // It refers to the same order but has another `referFromName`, so it must survive.
  shop.insert("CashBooks", {{"shopId", shop.session.shopId},
                            {"referFromId", renting},
                            {"referFromName", "PayBook"},
                            {"type", 1},
                            {"amount", 7000},
                            {"typeOfMoneyId", kCashMoney}});
  // Read after the extra receipts are in, so the drop measured below is the cancel's own.
  const double cash = shop.cash();

  const TJson answer = shop.cancel_clean(renting, {{"note", ""}});
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(shop.stock_of(dress), 5);
  const auto left = shop.receipts_of(renting);
  // Of four receipts three go: the deposit, the pick-up payment and the one without a source.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["referFromName"], "PayBook");
  EXPECT_TRUE(shop.pay_books_of(renting).empty());
  // 300.000 + 700.000 leave the cash; the 5.000 without a source and the 7.000 that stays do not
  // count.
  EXPECT_EQ(shop.cash(), cash - 1000000);
  std::size_t undo_lines = 0;
  for (const Json& line : shop.rows("ShiftLines", {StoreFilter::Eq("action", "Process_Cancel_Rent_Order")})) {
    EXPECT_EQ(line["shiftId"], "SH1");
    ++undo_lines;
  }
  // One line for each removed receipt that had a source.
  EXPECT_EQ(undo_lines, 2u);
  const Json order = shop.order(renting);
  EXPECT_EQ(order["statusOfOrder"], 6);
  EXPECT_EQ(order["note"], "");
  // Unlike the plain cancel, the clean one leaves the amount paid on the order and records a
  // refund of 0 with no source, because the money is undone through the books.
  EXPECT_EQ(order["moneyFromCustomer"], 1000000);
  EXPECT_EQ(order["extraInfo"]["moneyCancel"], 0);
  EXPECT_EQ(order["extraInfo"]["mapTypeOfMoney"]["moneyCancel"], nullptr);

  // A paid debt of an inactive customer: the cancel passes, the books stay.
  const std::string owed = shop.rental_in(dress, 2);
  // The same paid debt would refuse an active customer's order. Here the order is cancelled, but
  // its deposit receipt, its debt entry and the cash are left alone.
  shop.debt_entry(owed, 100000);
  shop.set_contact(shop.customer, {{"active", false}});
  const double before = shop.cash();
  ASSERT_TRUE(ok(shop.cancel_clean(owed)));
  EXPECT_EQ(shop.receipts_of(owed).size(), 1u);
  EXPECT_EQ(shop.pay_books_of(owed).size(), 1u);
  EXPECT_EQ(shop.cash(), before);
  EXPECT_EQ(shop.order(owed)["statusOfOrder"], 6);
}

TEST(RentCancelEvents, PayloadCarriesItsKeysInOrder) {
  RentCancelShop shop;
  const std::string dress = shop.product("Váy", 5, 40000);
  const std::string bag = shop.product("Túi", 5, 30000);
  const std::string id = shop.rental_in(dress, 5);
  // Set after the completion, so the recall is settled by the cancel and not by the return.
  shop.set("Products", "productId", dress, {{"recallId", bag}});
  const Session session{shop.session.shopId, shop.session.ownerId};
  DbConn conn = open_server_db(*shop.server);
  // The recorder's list is shared, so it is emptied to leave just the event of the call below.
  recorded_events().clear();
  // The function is called directly, without the route, so the test opens the transaction and
  // commits it itself.
  auto tx = Transaction::begin_immediate(conn);
  ASSERT_TRUE(tx.has_value());
  // The recorder is the only listener handed over, so the payload is seen as sent and no listener
  // books money or stock from it.
  auto done = cancel_rent_order_clean(conn, session, RentOrderRequest{id, Json::object()},
                                      std::span<const EventListener>(kRecorder));
  ASSERT_TRUE(done.has_value()) << done.error().text();
  ASSERT_TRUE(tx->commit().has_value());

  ASSERT_EQ(recorded_events().size(), 1u);
  const auto& [name, payload] = recorded_events()[0];
  EXPECT_EQ(name, "Process_Cancel_Rent_Order");
  // The comparison is between ordered lists, so a key that is added, missing or moved fails.
  EXPECT_EQ(payload_keys(payload), (std::vector<std::string>{"inventoryData", "moneyCancel", "order", "contactId", "customer",
                                                     "time", "typeOfMoneyId", "employeeId", "shopId", "shop",
                                                     "mapProducts", "contextData"}));
  // The payload carries the order as it stood before the cancel, hence 5 and not 6.
  EXPECT_EQ(payload["order"]["statusOfOrder"], 5);
  EXPECT_EQ(payload["moneyCancel"], 0);
  EXPECT_EQ(payload["typeOfMoneyId"], nullptr);
  // `skipRefundOnCancel` tells listeners that this cancel pays nothing back.
  EXPECT_EQ(payload["contextData"],
            (Json{{"shopId", session.shopId}, {"employeeId", session.ownerId}, {"skipRefundOnCancel", true}}));
  // The bag is on no line of the rental; it is loaded because the dress names it as its recall
  // product.
  EXPECT_TRUE(payload["mapProducts"].contains(bag));
  // The entries are keyed by classify key. The dress was back at 5 after the return and gains 1,
  // giving 6.
  EXPECT_EQ(payload["inventoryData"]["c-Váy"]["changeQuantity"], 1);
  EXPECT_EQ(payload["inventoryData"]["c-Váy"]["noInventoryAfter"], 6);
  EXPECT_EQ(payload["inventoryData"]["c-Túi"]["changeQuantity"], -1);
  // The change in stock value is the quantity times the bag's cost: -1 × 30.000.
  EXPECT_EQ(payload["inventoryData"]["c-Túi"]["changeMoney"], -30000);
  EXPECT_EQ(payload["inventoryData"]["c-Túi"]["noInventoryAfter"], 4);
}

}  // namespace
