// Deposit and pickup payments of a rental through a real server: the answer,
// the receipt, the money source and the shift line of a payment; the
// refusals with nothing written; taking the newest payment back.
#include <gtest/gtest.h>

#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// One path serves both directions: POST adds a payment of that kind and DELETE takes the newest
// one back.
std::string deposit_path(const std::string& id) { return "/rentOrder/depositHoldDatePay/" + id; }
std::string pickup_path(const std::string& id) { return "/rentOrder/pickupPay/" + id; }

// Follows one deposit into the four places it must reach: the order, a receipt, the balance of its
// money source and a line of the open shift. A second deposit then goes past the price of the
// order.
TEST(RentPayments, DepositAnswerReceiptSourceAndShiftLine) {
  RentShop shop;
  shop.open_shift();
  const std::string id = shop.seed_rent();
  // The amount is sent as text and must come back as a number; the paymentId sent by the client
  // must be replaced by one of the server's own.
  const TJson first = shop.post(deposit_path(id), {{"moneyPay", "300000"}, {"typeOfMoneyId", "cash"},
                                                   {"time", time_from_now(-30)}, {"paymentId", "mine"}});
  ASSERT_TRUE(ok(first)) << first.dump();
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"error", "extraInfo", "moneyFromCustomer", "moneyPay",
                                                      "typeOfMoneyIds", "payment"}));
  const TJson& payment = first["payment"];
  EXPECT_NE(payment["paymentId"], "mine");
  EXPECT_EQ(payment["moneyPay"], 300000);
  EXPECT_EQ(payment["employeeId"], shop.session.ownerId);
  const auto receipts = shop.receipts(id);
  ASSERT_EQ(receipts.size(), 1u);
  // The payment names its receipt, and this link is what a later delete goes by.
  EXPECT_EQ(payment["cashBookId"], receipts[0]["cashBookId"]);
  EXPECT_EQ(receipts[0]["type"], 1);
  EXPECT_EQ(receipts[0]["amount"], 300000);
  EXPECT_EQ(receipts[0]["referFromName"], "Rent_Order");
  EXPECT_EQ(receipts[0]["note"], "Cọc giữ ngày đơn thuê CT-ABCDEF của Khách Lan");
  EXPECT_EQ(receipts[0]["classifyId"], "6ef12397-0278-52f5-9e08-c12eb8086068");
  EXPECT_EQ(shop.balance("cash"), 300000);
  const auto lines = shop.shift_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["action"], "Create_Rent_Order");
  EXPECT_EQ(lines[0]["shiftId"], "SH1");
  EXPECT_EQ(lines[0]["amount"], 300000);

  // A second deposit beyond what the order costs: paid is capped, the rest held.
  const TJson second = shop.post(deposit_path(id), {{"moneyPay", 300000}, {"typeOfMoneyId", "bank"}});
  // The two deposits make 600000 against an order of 500000: moneyPay stops at 500000,
  // moneyFromCustomer keeps the full 600000, and the 100000 between them becomes depositWarrant.
  ASSERT_TRUE(ok(second)) << second.dump();
  EXPECT_EQ(second["moneyPay"], 500000);
  EXPECT_EQ(second["moneyFromCustomer"], 600000);
  EXPECT_EQ(second["typeOfMoneyIds"], (TJson{"cash", "bank"}));
  EXPECT_EQ(second["extraInfo"]["depositWarrant"], 100000);
  // typeOfMoneyIds gathers the sources in order of use, while moneyCreate in this map holds just
  // the source of the latest deposit.
  EXPECT_EQ(second["extraInfo"]["mapTypeOfMoney"], (TJson{{"moneyCreate", "bank"}}));
  // Read back from the database, so the figures are shown to be stored and not merely answered.
  // The cap applies to moneyPay alone; both deposit sums in extraInfo stay at 600000.
  const Json stored = shop.order(id);
  EXPECT_EQ(stored["moneyPay"], 500000);
  EXPECT_EQ(stored["extraInfo"]["depositHoldDatePays"].size(), 2u);
  EXPECT_EQ(stored["extraInfo"]["moneyCreate"], 600000);
  EXPECT_EQ(stored["extraInfo"]["depositHoldDate"], 600000);
}

// No shift is opened here, so the payment must still give a receipt and move the balance but leave
// no shift line. The empty employeeId falls back to the owner of the session.
TEST(RentPayments, PickupWithoutOpenShiftMovesOnlyTheBalance) {
  RentShop shop;
  const std::string id =
      shop.seed_rent({{"statusOfOrder", 4}, {"trackingTime", {{"4", time_from_now(-20)}}}, {"orderCode", "CT-PICKUP"}});
  const TJson reply = shop.post(pickup_path(id), {{"moneyPay", 200000}, {"typeOfMoneyId", "cash"}, {"employeeId", ""}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["extraInfo"]["moneyPickup"], 200000);
  EXPECT_EQ(reply["payment"]["employeeId"], shop.session.ownerId);
  const auto receipts = shop.receipts(id);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0]["note"], "Thu tiền khi khách nhận đồ thuê của đơn CT-PICKUP của Khách Lan");
  EXPECT_EQ(shop.balance("cash"), 200000);
  EXPECT_TRUE(shop.shift_lines().empty());
}

// Each case breaks one rule on an otherwise acceptable request, and the whole answer is compared,
// so a refusal for a different reason fails too.
TEST(RentPayments, RefusalsWriteNothing) {
  RentShop shop;
  const std::string at = time_from_now(-30);
  // Its stored deposit carries the time `at`. A new one at exactly that time is refused below, so
  // payment times must strictly rise.
  const std::string held = shop.seed_rent(
      {{"extraInfo", {{"depositHoldDatePays", {{{"paymentId", "p1"}, {"moneyPay", 100}, {"time", at}}}}}}});
  // No pickup payment is seeded here; the time the order reached status 4 is the bound a first
  // pickup payment must be later than.
  const std::string renting = shop.seed_rent({{"statusOfOrder", 4}, {"trackingTime", {{"4", at}}}});
  const std::string no_customer = shop.seed_rent({{"contactId", "nobody"}});
  // A sale in status 2, the status in which a rental takes deposits, so it is refused for being a
  // sale and not for its status.
  const std::string sale = shop.seed_sale(2);
  // Seeds a new order at each call. The calls sit in the table below, so their rows exist before
  // the snapshot is taken.
  auto with_status = [&](int status) { return shop.seed_rent({{"statusOfOrder", status}}); };
  const TJson pay = {{"moneyPay", 1000}, {"typeOfMoneyId", "cash"}};
  auto paid_at = [&](const std::string& time) { return TJson{{"moneyPay", 1000}, {"typeOfMoneyId", "cash"}, {"time", time}}; };
  struct Case {
    std::string path;
    TJson body;
    TJson answer;
  };
  const Case cases[] = {
      {deposit_path(held), {{"moneyPay", 0}, {"typeOfMoneyId", "cash"}}, refusal(kValidateMessage)},
      {deposit_path(held), {{"moneyPay", 10}}, refusal(kValidateMessage)},
      {deposit_path(held), {{"moneyPay", 10}, {"typeOfMoneyId", "cash"}, {"time", nullptr}}, refusal(kValidateMessage)},
      {deposit_path(held), paid_at(time_from_now(11)), refusal("Thời gian không được phép ở tương lai!")},
      {deposit_path(held), paid_at(at), refusal("Thời gian cần muộn hơn khoản thanh toán gần nhất")},
      {pickup_path(renting), paid_at(at), refusal("Thời gian cần muộn hơn khoản thanh toán gần nhất")},
      {deposit_path(renting), pay, refusal(kBadStatus)},
      {pickup_path(held), pay, refusal(kBadStatus)},
      {deposit_path(with_status(1)), pay, refusal(kBadStatus)},
      {pickup_path(with_status(5)), pay, refusal(kBadStatus)},
      {deposit_path(with_status(6)), pay, refusal(kBadStatus)},
      {deposit_path(sale), pay, refusal(kNoOrder)},
      {deposit_path("none"), pay, refusal(kNoOrder)},
      {deposit_path(no_customer), pay, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
  };
  // Must come after the table, whose entries seed orders. One comparison after the loop covers all
  // cases, since a write by any of them would show.
  const auto before = shop.snapshot();
  for (const Case& c : cases) EXPECT_EQ(shop.post(c.path, c.body), c.answer) << c.path << " " << c.body.dump();
  EXPECT_EQ(shop.snapshot(), before);
}

// Payments come off in reverse order: the older of two is refused, the newest goes, and only then
// can the first follow.
TEST(RentPayments, DeleteTakesOnlyTheNewestBackWithItsReceiptAndMoney) {
  RentShop shop;
  shop.open_shift();
  const std::string id = shop.seed_rent();
  // Set in the past so that the second deposit, sent without a time, counts as later.
  const TJson first = shop.post(deposit_path(id), {{"moneyPay", 100000}, {"typeOfMoneyId", "cash"}, {"time", time_from_now(-30)}});
  const TJson second = shop.post(deposit_path(id), {{"moneyPay", 50000}, {"typeOfMoneyId", "cash"}});
  ASSERT_TRUE(ok(first) && ok(second));
  EXPECT_EQ(shop.balance("cash"), 150000);

  // Covers two refusals: naming the older deposit, and using the pickup route on an order that is
  // not yet in the pickup's status.
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.del(deposit_path(id), {{"paymentId", first["payment"]["paymentId"]}}),
            refusal("Chỉ có thể xóa giao dịch cọc giữ ngày mới nhất."));
  EXPECT_EQ(shop.del(pickup_path(id), TJson::object()), refusal(kBadStatus));
  EXPECT_EQ(shop.snapshot(), before);

  const TJson undone = shop.del(deposit_path(id), {{"paymentId", second["payment"]["paymentId"]}});
  ASSERT_TRUE(ok(undone)) << undone.dump();
  EXPECT_EQ(keys_of(undone),
            (std::vector<std::string>{"error", "extraInfo", "moneyFromCustomer", "moneyPay", "typeOfMoneyIds"}));
  EXPECT_EQ(undone["moneyPay"], 100000);
  EXPECT_EQ(shop.receipts(id).size(), 1u);
  EXPECT_EQ(shop.balance("cash"), 100000);
  // The shift records the return as a line of its own with a negative amount, -50000, matching the
  // fall of the balance from 150000 to 100000.
  const Json last_line = shop.shift_lines().back();
  EXPECT_EQ(last_line["action"], "Cancel_Pay_Data");
  EXPECT_EQ(last_line["amount"], -50000);

  // No body at all (no content type) takes the newest, now the first.
  auto reply = shop.server->client().Delete(deposit_path(id), shop.server->headers(shop.token()));
  // An ASSERT, because the reply is dereferenced next and is empty when the request itself failed.
  ASSERT_TRUE(reply);
  EXPECT_TRUE(ok(TJson::parse(reply->body))) << reply->body;
  EXPECT_TRUE(shop.receipts(id).empty());
  EXPECT_EQ(shop.balance("cash"), 0);
  // Nothing is left to take back, and the empty paymentId leads to that answer rather than to one
  // about a wrong payment.
  EXPECT_EQ(shop.del(deposit_path(id), {{"paymentId", ""}}), refusal("Không có giao dịch cọc giữ ngày để xóa."));
}

// A payment stored without a cashBookId has its receipt looked up by matching fields. Two equal
// matches must be refused, since deleting either would be a guess.
TEST(RentPayments, DeleteFindsAnUnnamedReceiptOnlyWhenItIsOne) {
  RentShop shop;
  const std::string at = time_from_now(-30);
  // Has no cashBookId, which is what forces the lookup by fields.
  const Json entry = {{"paymentId", "p1"}, {"moneyPay", 70000}, {"typeOfMoneyId", "cash"}, {"time", at}};
  const std::string id = shop.seed_rent({{"extraInfo", {{"depositHoldDatePays", {entry}}}}});
  const Json receipt = {{"shopId", shop.session.shopId}, {"referFromId", id}, {"referFromName", "Rent_Order"},
                        {"type", 1}, {"amount", "70000"}, {"typeOfMoneyId", "cash"}, {"time", at}};
  // Inserted twice on purpose, so that the lookup finds two receipts it cannot tell apart.
  shop.insert("CashBooks", receipt);
  shop.insert("CashBooks", receipt);
  const auto before = shop.snapshot();
  EXPECT_EQ(shop.del(deposit_path(id), TJson::object()),
            refusal("Không xác định được phiếu thu tương ứng giao dịch cần xóa."));
  EXPECT_EQ(shop.snapshot(), before);

  // With its amount changed to 1, this receipt no longer matches the payment of 70000 and the
  // other becomes the single match. The changed one must survive the delete.
  shop.update("CashBooks", {{"amount", 1}}, {StoreFilter::Eq("cashBookId", shop.receipts(id)[0]["cashBookId"])});
  ASSERT_TRUE(ok(shop.del(deposit_path(id), TJson::object())));
  ASSERT_EQ(shop.receipts(id).size(), 1u);
  EXPECT_EQ(shop.receipts(id)[0]["amount"], 1);
  // The receipts were inserted straight into the table and never raised the balance, so taking
  // 70000 back brings it from 0 to -70000.
  EXPECT_EQ(shop.balance("cash"), -70000);

  // A named receipt of another order is refused.
  const std::string named = shop.seed_rent(
      {{"extraInfo", {{"depositHoldDatePays", {{{"moneyPay", 5}, {"cashBookId", shop.receipts(id)[0]["cashBookId"]}}}}}}});
  // The named receipt exists but belongs to the first order, so the id alone is not enough: the
  // receipt must also refer to the order being changed.
  EXPECT_EQ(shop.del(deposit_path(named), TJson::object()),
            refusal("Không tìm thấy phiếu thu tương ứng giao dịch cần xóa."));
}

}  // namespace
